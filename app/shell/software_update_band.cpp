/*
 * Drives the shared library's update check from a band that slides up from the host's bottom edge.
 * The constructor builds a main region (message with Yes/No/Details or Restart) and a details
 * region (change log). When autopatch is on outside the development environment, it begins the
 * check and polls every two seconds. Each poll that sees a new check state picks a mode through
 * SetMode, which sets the message and buttons and, through SetMainShown and ApplyRegionHeights, a
 * target height in twips. AnimationStep then moves visibleHeight toward that target on a 5 ms
 * timer, emitting MoveRequested so the host moves the band.
 */
#include "app/shell/software_update_band.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "app/core/branding.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_paths.h"
#include "app/core/twips.h"
#include "app/qvlib/qvlib.h"
#include "app/shell/qv_options.h"
#include "app/shell/registry_key.h"
#include "app/shell/startup.h"
#include "platform/strings/bstr.h"

namespace {

// Designed sizes, twips.
constexpr int kRegionWidth = 9375;
constexpr int kMainRegionHeight = 435;
constexpr int kDetailsRegionHeight = 1455;
constexpr int kNotifyLabelWidth = 9255;
constexpr int kNotifyLabelHeight = 255;
constexpr int kButtonHeight = 315;
constexpr int kYesNoWidth = 2535;
constexpr int kRestartWidth = 855;
constexpr int kMargin = 60;
constexpr int kChangeLogInset = 120;

// Polling runs every 2 s, the downloading message hides itself after 15 s, and slide steps run
// every 5 ms.
constexpr int kPollIntervalMs = 2000;
constexpr int kDownloadHideMs = 15000;
constexpr int kAnimationIntervalMs = 5;
// The change log shown is cut to this many characters.
constexpr int kChangeLogLimit = 32000;
// The slide moves 100 pixels a second.
constexpr float kSlidePixelsPerSecond = 100.0f;

// The update-check exports; a library that cannot be bound counts as a failed check.
int32_t CheckState() {
    // A binding error becomes -1, the state that Poll treats as a failed check.
    try {
        return QVLib::UC_GetState();
    } catch (const QVLib::BindingError& error) {
        QVDebug::DebugWriteLine(QString::fromStdString(error.what()));
        return -1;
    }
}

template <typename Call>
void CallCheck(Call call) {
    // Binding errors are logged and swallowed, so a library that cannot be bound never stops the
    // band from changing mode.
    try {
        call();
    } catch (const QVLib::BindingError& error) {
        QVDebug::DebugWriteLine(QString::fromStdString(error.what()));
    }
}

QString CheckChangeLog() {
    qvstr::OwnedBstr text;
    CallCheck([&] { QVLib::UC_GetChangeLog(text.address()); });
    return QString::fromStdU16String(text.units());
}

// Notes that an update waits to be installed; false when the settings key cannot be opened.
bool RecordUpdateDownloaded() {
    // Stores Update = 1 in the settings key, creating the key when needed.
    std::unique_ptr<RegistryKey> key = QVRegistry::CreateSettingsKey();
    if (!key) {
        return false;
    }
    key->SetIntegers("Update", 1);
    key->CloseKey();
    return true;
}

// A 2-pixel sunken line as wide as the parent at creation; the region's layout stretches it on
// every resize.
QFrame* DividerLine(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, 0, parent->width(), 2);
    return line;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int left, int width) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(Twips::ToPixels(left), 0, Twips::ToPixels(width), Twips::ToPixels(kButtonHeight));
    return button;
}

QTimer* Timer(QObject* parent, const char* name, int intervalMs) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    return timer;
}

}  // namespace

SoftwareUpdateBand::SoftwareUpdateBand(QWidget* parent) : UpdateBand(parent) {
    setObjectName("SoftwareUpdateBand");

    mainRegion = new QWidget(this);
    mainRegion->setObjectName("MainRegion");
    mainRegion->setGeometry(0, 0, Twips::ToPixels(kRegionWidth), Twips::ToPixels(kMainRegionHeight));
    mainRegionDividerLine = DividerLine(mainRegion, "MainRegionDividerLine");
    notifyLabel = new QLabel(mainRegion);
    notifyLabel->setObjectName("NotifyLabel");
    notifyLabel->setTextFormat(Qt::PlainText);
    notifyLabel->resize(Twips::ToPixels(kNotifyLabelWidth), Twips::ToPixels(kNotifyLabelHeight));
    yesNoButtons = new QWidget(mainRegion);
    yesNoButtons->setObjectName("YesNoButtons");
    yesNoButtons->resize(Twips::ToPixels(kYesNoWidth), Twips::ToPixels(kButtonHeight));
    yesNoButtons->hide();
    // Offsets are twips inside yesNoButtons: Yes at 0 (615 wide), No at 720, Details at 1560 (975
    // wide), ending at 2535, the group's width kYesNoWidth.
    yesButton = Button(yesNoButtons, "YesButton", "Yes", 0, 615);
    noButton = Button(yesNoButtons, "NoButton", "No", 720, 615);
    detailsButton = Button(yesNoButtons, "DetailsButton", "Details >>", 1560, 975);
    // Restart sits where the Yes/No group sits; every mode that shows the band shows at most one
    // of the two.
    restartButton = Button(mainRegion, "RestartButton", "Restart", 0, kRestartWidth);
    restartButton->hide();

    detailsRegion = new QWidget(this);
    detailsRegion->setObjectName("DetailsRegion");
    detailsRegion->setGeometry(0, 0, Twips::ToPixels(kRegionWidth), Twips::ToPixels(kDetailsRegionHeight));
    // The details region starts hidden and disabled; LayoutBand shows it only once the slide
    // reaches past the main region.
    detailsRegion->hide();
    detailsRegion->setEnabled(false);
    detailsRegionDividerLine = DividerLine(detailsRegion, "DetailsRegionDividerLine");
    changeLogText = new QPlainTextEdit(detailsRegion);
    changeLogText->setObjectName("ChangeLogText");
    changeLogText->setReadOnly(true);
    changeLogText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    softwareUpdateTimer = Timer(this, "SoftwareUpdateTimer", kPollIntervalMs);
    downloadHideTimer = Timer(this, "DownloadHideTimer", kDownloadHideMs);
    animationTimer = Timer(this, "AnimationTimer", kAnimationIntervalMs);

    // The filters re-lay out each region's children whenever that region is resized.
    mainRegion->installEventFilter(this);
    detailsRegion->installEventFilter(this);
    LayoutMainRegion();
    LayoutDetailsRegion();

    connect(softwareUpdateTimer, &QTimer::timeout, this, &SoftwareUpdateBand::SoftwareUpdateTimerTick);
    connect(downloadHideTimer, &QTimer::timeout, this, &SoftwareUpdateBand::DownloadHideTimerTick);
    connect(animationTimer, &QTimer::timeout, this, &SoftwareUpdateBand::AnimationStep);
    connect(yesButton, &QPushButton::clicked, this, &SoftwareUpdateBand::YesClicked);
    connect(noButton, &QPushButton::clicked, this, &SoftwareUpdateBand::NoClicked);
    connect(detailsButton, &QPushButton::clicked, this, &SoftwareUpdateBand::DetailsClicked);
    connect(restartButton, &QPushButton::clicked, this, &SoftwareUpdateBand::RestartClicked);

    // Checking starts only with autopatch on and outside the development environment; otherwise no
    // poll runs, so the band never changes mode by itself.
    if (QVOptions::GetAutopatch() && !Startup::IsRunningInDevelopmentEnvironment()) {
        CallCheck([] { QVLib::UC_Begin(); });
        softwareUpdateTimer->start();
    }
}

SoftwareUpdateBand::~SoftwareUpdateBand() {
    // UC_Reset is called whether or not a check was begun; binding errors are only logged.
    CallCheck([] { QVLib::UC_Reset(); });
}

int32_t SoftwareUpdateBand::DesiredTop() const {
    // The top lies visibleHeight twips above the host's bottom edge; the tiny addition keeps a
    // float such as 434.99997 from truncating to 434.
    return -static_cast<int32_t>(visibleHeight + 0.0001f);
}

int32_t SoftwareUpdateBand::DesiredHeight() const {
    // This is the reserved height, not the visible one: it leads the slide while growing and
    // trails it while shrinking.
    return static_cast<int32_t>(reservedHeight + 0.0001f);
}

void SoftwareUpdateBand::SetDesiredHeight(int32_t value) {
    // The comparison is against the reserved height, so asking again for the height already held
    // starts no slide.
    if (value == DesiredHeight()) {
        return;
    }
    targetHeight = static_cast<float>(value);
    // A direct call starts the animation timer; the first movement comes on its next tick.
    AnimationStep();
}

bool SoftwareUpdateBand::Poll() {
    const int32_t s = CheckState();
    // State 0 or a repeated state keeps polling. Any new state ends polling, even one with no mode
    // of its own.
    if (s == 0 || s == lastState) {
        return true;
    }
    lastState = s;
    switch (s) {
        case -1:
            // A failure of the silent first check is not shown.
            if (mode != kHidden) {
                SetMode(kError);
            }
            break;
        // For state 2, the change log, capped at kChangeLogLimit characters, is loaded before the
        // offer is shown.
        case 2:
            changeLogText->setPlainText(CheckChangeLog().left(kChangeLogLimit));
            SetMode(kOffering);
            break;
        case 3:
            SetMode(kRestartNeeded);
            break;
        default:
            break;
    }
    return false;
}

// Each mode that shows the band sets the message and buttons and then calls SetMainShown(true).
// The hidden modes only withdraw the main region, which also drops the details from the height.
void SoftwareUpdateBand::SetMode(int32_t m) {
    if (m == mode) {
        return;
    }
    mode = m;
    switch (m) {
        case kHidden:
        case kDownloadingHidden:
            SetMainShown(false);
            break;
        case kOffering:
            notifyLabel->setText("A new version of " + Branding::ProductName +
                                 " is available. Would you like to download it?");
            yesNoButtons->show();
            restartButton->hide();
            SetMainShown(true);
            break;
        case kDownloading:
            notifyLabel->setText(
                "Downloading. Feel free to keep working - it will not affect the download process.");
            yesNoButtons->hide();
            restartButton->hide();
            SetMainShown(true);
            break;
        case kRestartNeeded:
            // When the settings key cannot be written, the error shows instead. The nested call
            // sets mode to kError, so the timer check below sees that mode.
            if (!RecordUpdateDownloaded()) {
                SetMode(kError);
                break;
            }
            notifyLabel->setText(Branding::ProductName +
                                 " must restart to install the update. Click Restart when you are ready.");
            yesNoButtons->hide();
            restartButton->show();
            SetMainShown(true);
            break;
        case kError:
            notifyLabel->setText("An error occured while updating.");
            yesNoButtons->hide();
            restartButton->hide();
            SetMainShown(true);
            break;
        default:
            break;
    }
    // Only kDownloading runs the hide timer; leaving that mode in any way stops it.
    if (mode == kDownloading) {
        downloadHideTimer->start();
    } else {
        downloadHideTimer->stop();
    }
}

void SoftwareUpdateBand::SetMainShown(bool shown) {
    if (shown == mainShown) {
        return;
    }
    mainShown = shown;
    ApplyRegionHeights();
}

void SoftwareUpdateBand::SetDetailsShown(bool shown) {
    if (shown == detailsShown) {
        return;
    }
    detailsShown = shown;
    ApplyRegionHeights();
}

void SoftwareUpdateBand::ApplyRegionHeights() {
    LayoutBand();
    int32_t height = 0;
    // Region heights are turned from pixels into twips. Details count only while the main region
    // is shown, so withdrawing it drops the target to 0 even with details open.
    if (mainShown) {
        height = mainRegion->height() * Twips::kPerPixel;
        if (detailsShown) {
            height += detailsRegion->height() * Twips::kPerPixel;
        }
    }
    SetDesiredHeight(height);
}

void SoftwareUpdateBand::AnimationStep() {
    if (visibleHeight == targetHeight) {
        // When shrinking, the host keeps the old room until the slide ends; only here does the
        // reserved height fall to the target.
        animationTimer->stop();
        reservedHeight = targetHeight;
        return;
    }
    const bool growing = visibleHeight < targetHeight;
    if (growing) {
        // The host makes room before the band slides in.
        reservedHeight = targetHeight;
    }
    // The first call only starts the timer and resets the frame clock, so the first time step does
    // not include the idle time since the last slide.
    if (!animationTimer->isActive()) {
        animationTimer->start();
        if (!frameTimer) {
            frameTimer = std::make_unique<QVFrameTimer>();
        }
        frameTimer->Reset();
        return;  // the first movement comes with the next tick
    }
    frameTimer->Update();
    // With kPerPixel twips per pixel and a 5 ms step, delta is 0.5 × kPerPixel twips. Min and Max
    // clamp the last step so it never passes the target.
    const float delta =
        static_cast<float>(Twips::kPerPixel) * kSlidePixelsPerSecond * frameTimer->TimeStepInSeconds();
    if (growing) {
        visibleHeight = QVMath::Min(visibleHeight + delta, targetHeight);
    } else {
        visibleHeight = QVMath::Max(visibleHeight - delta, targetHeight);
    }
    // The host moves the band to the new DesiredTop.
    emit MoveRequested();
    // The details region is shown or hidden as the slide crosses the main region's height.
    LayoutBand();
}

void SoftwareUpdateBand::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new band width is passed on to the main region.
    LayoutBand();
}

bool SoftwareUpdateBand::eventFilter(QObject* watched, QEvent* event) {
    // Resizes of either region, including those LayoutBand makes, re-lay out that region's
    // contents; the event still goes on to QWidget.
    if (event->type() == QEvent::Resize) {
        if (watched == mainRegion) {
            LayoutMainRegion();
        } else if (watched == detailsRegion) {
            LayoutDetailsRegion();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SoftwareUpdateBand::LayoutBand() {
    // The main region keeps its height and takes the band's width; that resize reaches
    // eventFilter, which re-lays out its children.
    mainRegion->resize(width(), mainRegion->height());
    // Details show only once more than the main region's height has slid into view, and then sit
    // directly below it.
    if (visibleHeight > static_cast<float>(mainRegion->height() * Twips::kPerPixel)) {
        detailsRegion->setGeometry(detailsRegion->x(), mainRegion->height(), width(),
                                   detailsRegion->height());
        detailsRegion->show();
        detailsRegion->setEnabled(true);
    } else {
        detailsRegion->setEnabled(false);
        detailsRegion->hide();
    }
}

void SoftwareUpdateBand::LayoutMainRegion() {
    const int w = mainRegion->width();
    const int h = mainRegion->height();
    mainRegionDividerLine->setGeometry(0, 0, w, mainRegionDividerLine->height());
    // The label sits at the left margin, centred vertically; both button groups sit at the right
    // margin, centred, in the same spot.
    notifyLabel->move(Twips::ToPixels(kMargin), (h - notifyLabel->height()) / 2);
    yesNoButtons->move(w - Twips::ToPixels(kMargin) - yesNoButtons->width(),
                       (h - yesNoButtons->height()) / 2);
    restartButton->move(w - Twips::ToPixels(kMargin) - restartButton->width(),
                        (h - restartButton->height()) / 2);
}

void SoftwareUpdateBand::LayoutDetailsRegion() {
    const int w = detailsRegion->width();
    const int h = detailsRegion->height();
    detailsRegionDividerLine->setGeometry(0, 0, w, detailsRegionDividerLine->height());
    const int inset = Twips::ToPixels(kChangeLogInset);
    // The change log is inset on every side; qMax keeps its size from going negative in a small
    // region.
    changeLogText->setGeometry(inset, inset, qMax(0, w - 2 * inset), qMax(0, h - 2 * inset));
}

void SoftwareUpdateBand::SoftwareUpdateTimerTick() {
    // Polling stops at the first new state. A tick that keeps polling restarts a stopped timer, as
    // happens after YesClicked.
    const bool keep = Poll();
    if (!keep) {
        softwareUpdateTimer->stop();
    } else if (!softwareUpdateTimer->isActive()) {
        softwareUpdateTimer->start();
    }
}

void SoftwareUpdateBand::DownloadHideTimerTick() {
    // The timer fires once. The band hides only if it is still downloading, so a newer mode is not
    // undone.
    if (mode == kDownloading) {
        SetMode(kDownloadingHidden);
    }
    downloadHideTimer->stop();
}

void SoftwareUpdateBand::YesClicked() {
    // The download is requested and the downloading message shown. An immediate poll then restarts
    // polling, which had stopped at the offer, to follow the download.
    CallCheck([] { QVLib::UC_DownloadUpdate(); });
    SetMode(kDownloading);
    SoftwareUpdateTimerTick();
}

void SoftwareUpdateBand::NoClicked() {
    // Declining hides the band; polling already stopped when the offer came, so nothing more is
    // asked.
    SetMode(kHidden);
}

void SoftwareUpdateBand::DetailsClicked() {
    // The caption holds the toggle state: "Details >>" opens the change log and "<< Details"
    // closes it.
    if (detailsButton->text() == "Details >>") {
        detailsButton->setText("<< Details");
        SetDetailsShown(true);
    } else {
        detailsButton->setText("Details >>");
        SetDetailsShown(false);
    }
}

void SoftwareUpdateBand::RestartClicked() {
    // The restart runs only if the host really closes while handling the request.
    Startup::SetRestartCommand(
        QVOS::PathInFolder(QVIO::GetDirectory(QVIO::ProgramPath()), Branding::ProgramFileName()));
    emit UnloadRequested();
    // Clearing the command right after the request keeps a later, ordinary shutdown from
    // restarting the program.
    Startup::SetRestartCommand(QString());
}
