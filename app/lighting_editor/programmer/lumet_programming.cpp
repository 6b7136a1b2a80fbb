#include "app/lighting_editor/programmer/lumet_programming.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include "app/core/fit_caption.h"
#include "app/core/twips.h"
#include "app/lighting_editor/programmer/lumet_programmer.h"

using Twips::ToPixels;

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(ToPixels(left), ToPixels(top), ToPixels(width), ToPixels(255));
    label->setAlignment(alignment);
    return label;
}

const QString kConnecting = QStringLiteral("Connecting to the Lumet...");
const QString kProgramming = QStringLiteral("Programming, please wait...");
const QString kComplete = QStringLiteral("Programming complete.");
const QString kFailed = QStringLiteral("Programming failed.");
const QString kUnableToConnect = QStringLiteral("Unable to connect to the Lumet.");

QString CodeSpaceText(int32_t maxBlocks) {
    return QStringLiteral("The Lumet controller can only hold ") + QString::number(maxBlocks) +
           QStringLiteral(" segments.");
}

// How long a new window is waited for to be exposed before the run goes on without it.
constexpr int kExposeWaitMs = 1000;

// The fraction as a percentage with one decimal: 53 of 106 is "50.0%", 107 of 106 "100.9%".
QString PercentText(int32_t part, int32_t whole) {
    const double fraction = whole != 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    return QString::number(fraction * 100.0, 'f', 1) + QLatin1Char('%');
}

}  // namespace

LumetProgramming::LumetProgramming(QWidget* form) : QDialog(form) {
    setObjectName(QStringLiteral("LumetProgramming"));
    setWindowTitle(QStringLiteral("Program Lumet"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(ToPixels(4680), ToPixels(2175));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    status_ = MakeLabel(this, "Status", kConnecting, 120, 120, 4455);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setGeometry(ToPixels(120), ToPixels(480), ToPixels(4455), ToPixels(375));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    QLabel* label1 = MakeLabel(this, "Label1", QStringLiteral("Segments Used"), 120, 1080, 1215);
    segmentsUsedLabel_ = MakeLabel(this, "SegmentsUsedLabel", QString(), 1560, 1080, 615, right);
    QLabel* label2 = MakeLabel(this, "Label2", QStringLiteral("Segment Limit"), 120, 1440, 1575);
    segmentLimitLabel_ = MakeLabel(this, "SegmentLimitLabel", QString(), 1560, 1440, 615, right);
    QLabel* label3 = MakeLabel(this, "Label3", QStringLiteral("Memory in Use"), 120, 1800, 1575);
    memoryInUseLabel_ = MakeLabel(this, "MemoryInUseLabel", QString(), 1560, 1800, 615, right);
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setGeometry(ToPixels(3240), ToPixels(1680), ToPixels(1335), ToPixels(375));
    okButton_->setEnabled(false);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::close);
    FitTexts({status_, label1, segmentsUsedLabel_, label2, segmentLimitLabel_, label3, memoryInUseLabel_,
              okButton_});
}

void LumetProgramming::FitTexts(const std::vector<QWidget*>& controls) {
    // The window keeps its designed sizes; where a text would be cut off at the desktop's font, the
    // window takes a smaller one. Measured with every text the status shows in turn and with the
    // widest values the counts show (up to ten times the controller's memory).
    segmentsUsedLabel_->setText(QStringLiteral("9999"));
    segmentLimitLabel_->setText(QStringLiteral("9999"));
    memoryInUseLabel_->setText(QStringLiteral("999.9%"));
    for (const QString& text : {kConnecting, kProgramming, kComplete, kFailed, kUnableToConnect,
                                CodeSpaceText(LumetProgrammer::kMaxBlocks)}) {
        status_->setText(text);
        FitCaptions(this, controls);
    }
    status_->setText(kConnecting);
    segmentsUsedLabel_->clear();
    segmentLimitLabel_->clear();
    memoryInUseLabel_->clear();
}

void LumetProgramming::Open(QWidget* form, LumetProgrammer& programmer) {
    auto* dialog = new LumetProgramming(form);
    dialog->SetProgrammer(&programmer);
    dialog->show();
    dialog->activateWindow();
    dialog->setFocus();
    DrawBeforeTheRun(dialog);
}

void LumetProgramming::DrawBeforeTheRun(QPointer<LumetProgramming> dialog) {
    // The run is a busy loop, and a window's repaints reach the screen only once the window system has
    // exposed it, which it tells by events (on X11 the window's mapping and first Expose). So events
    // are taken here until then, but none that could re-enter the link or the editor during the run:
    // user input waits until the run has ended, and so do timers (the main window's link step, the
    // simulator's tick). Socket notifiers are asked to wait too, but Qt's glib dispatcher (Linux's
    // default) serves them all the same, so what they deliver must itself wait for the end of a device
    // command (a second start handing over its file does), and the programmer sends its own copy of the
    // program. What runs is the rest of the window system's events (exposure, activation, geometry) and
    // posted events (paints, layouts). A window that is never exposed is given up on after a while, so
    // the run still goes on; one closed meanwhile (by the window manager) is gone.
    const QDeadlineTimer deadline(kExposeWaitMs);
    const auto exposed = [&dialog] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); };
    QCoreApplication::processEvents(kWindowEventsOnly);
    while (dialog && !exposed() && !deadline.hasExpired()) {
        QThread::msleep(1);
        QCoreApplication::processEvents(kWindowEventsOnly);
    }
    if (dialog) {
        dialog->repaint();
    }
}

void LumetProgramming::SetProgrammer(LumetProgrammer* programmer) {
    if (Programmer) {
        disconnect(Programmer, nullptr, this, nullptr);
    }
    Programmer = programmer;
    if (!programmer) {
        return;
    }
    connect(programmer, &LumetProgrammer::Connected, this, &LumetProgramming::Programmer_Connected);
    connect(programmer, &LumetProgrammer::ConnectionFailed, this, [this] { ShowOutcome(kUnableToConnect); });
    connect(programmer, &LumetProgrammer::ProgrammingStarted, this,
            &LumetProgramming::Programmer_ProgrammingStarted);
    connect(programmer, &LumetProgrammer::ProgressChanged, this,
            &LumetProgramming::Programmer_ProgressChanged);
    connect(programmer, &LumetProgrammer::ProgrammingComplete, this,
            &LumetProgramming::Programmer_ProgrammingComplete);
    connect(programmer, &LumetProgrammer::ProgrammingFailed, this, [this] { ShowOutcome(kFailed); });
    connect(programmer, &LumetProgrammer::ProgrammingFailedDueToCodeSpace, this,
            &LumetProgramming::Programmer_ProgrammingFailedDueToCodeSpace);
}

void LumetProgramming::Programmer_Connected() {
    status_->setText(kProgramming);
    repaint();
}

void LumetProgramming::Programmer_ProgrammingStarted(int32_t blocksUsed, int32_t maxBlocks) {
    UpdateCounts(blocksUsed, maxBlocks);
}

void LumetProgramming::Programmer_ProgressChanged() {
    if (Programmer) {
        progressBar_->setValue(Programmer->Progress());
    }
    repaint();
}

void LumetProgramming::Programmer_ProgrammingComplete() {
    progressBar_->setValue(100);
    status_->setText(kComplete);
    okButton_->setEnabled(true);
}

void LumetProgramming::Programmer_ProgrammingFailedDueToCodeSpace(int32_t blocksUsed, int32_t maxBlocks) {
    UpdateCounts(blocksUsed, maxBlocks);
    ShowOutcome(CodeSpaceText(maxBlocks));
}

void LumetProgramming::ShowOutcome(const QString& text) {
    status_->setText(text);
    okButton_->setEnabled(true);
}

void LumetProgramming::UpdateCounts(int32_t blocksUsed, int32_t maxBlocks) {
    segmentsUsedLabel_->setText(QString::number(blocksUsed));
    segmentLimitLabel_->setText(QString::number(maxBlocks));
    memoryInUseLabel_->setText(PercentText(blocksUsed, maxBlocks));
    QPalette palette = segmentsUsedLabel_->palette();
    palette.setColor(QPalette::WindowText, blocksUsed > maxBlocks ? QColor(255, 0, 0) : QColor(0, 0, 0));
    segmentsUsedLabel_->setPalette(palette);
}
