#include "app/lighting_editor/editor/lumet_control.h"

#include <QApplication>
#include <QColor>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSlider>
#include <QTabBar>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/event_entry.h"
#include "app/core/fit_caption.h"
#include "app/core/prompt_service.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_utilities.h"
#include "app/core/startup_switches.h"
#include "app/core/twips.h"
#include "app/history/history.h"
#include "app/history/messenger.h"
#include "app/lighting_editor/editor/lumet_records.h"
#include "app/lighting_editor/programmer/lumet_device_commands.h"
#include "app/lighting_editor/simulator/lumet_numbers.h"
#include "app/lighting_editor/simulator/lumet_simulator.h"
#include "app/lighting_editor/simulator/lumet_simulator_control.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"
#include "app/lighting_editor/tracks/qv_rgb_value.h"
#include "app/link/qv_comm_link.h"
#include "app/link/qv_interface.h"

namespace {

const QString kMaxCurrent = QStringLiteral("Max Current");
const QString kLightColor = QStringLiteral("Light Color");
const QString kTurnOffPoint = QStringLiteral("Turn Off Point");
const QString kTripPoint = QStringLiteral("Trip Point");
const QString kNoSignal = QStringLiteral("No Signal");
const QString kHysteresis = QStringLiteral("Hysteresis");
const QString kSimPrefix = QStringLiteral("Sim ");
const QString kTop = QStringLiteral("Top");
const QString kBottom = QStringLiteral("Bottom");
const QString kSimTag = QStringLiteral("Sim");
const QString kFilter = QStringLiteral("Lumet Programs (*.lumet)|*.lumet");
const QString kTypeCode = QStringLiteral("Lumet");
constexpr int32_t kVersionCode = 1;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int kSimulatorTab = 7;  // 0-based index of "Simulator"
constexpr double kGap = 105;      // twips between the stacked parts

constexpr int32_t kDefaultNoSignal = 0;
constexpr int32_t kDefaultHysteresis = 2;
constexpr int32_t kDefaultMaxCurrent = 100;
constexpr int32_t kDefaultTurnOffPoint = 0;
constexpr int32_t kDefaultTripPoint = 50;
constexpr int32_t kDefaultStick = 50;

bool ValidChannel(int32_t channel) {
    return channel >= 1 && channel <= LumetControl::kChannelCount;
}

int32_t ChannelOfTrack(int32_t track) {
    return (track + 1) / 2;
}

bool IsOnOfTrack(int32_t track) {
    return track % 2 == 0;
}

// The number a setting box holds: read, kept within low..high as read, then made whole.
int32_t BoxNumber(const QString& text, double low, double high) {
    return LumetNumbers::ToWhole(QVMath::Clamp(LumetNumbers::Read(text), low, high)).value_or(0);
}

void SetTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) != color) {
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
}

// The brightness and time of the segments of track at positions, in that order.
void ReadSegments(LumetTrack* track, const std::vector<int32_t>& positions, std::vector<int32_t>& brightness,
                  std::vector<double>& times) {
    brightness.resize(positions.size());
    times.resize(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        const LumetTrackElement* segment = track->GetTrack(positions[i]);
        brightness[i] = segment->brightness();
        times[i] = segment->time();
    }
}

}  // namespace

LumetControl::LumetControl(QWidget* parent) : EditorControl(parent) {
    setObjectName(QStringLiteral("LumetControl"));
    // Built at its designed size: the button row takes the main frame's width from the pass before,
    // so the first pass must not shrink the main frame to a default widget size.
    resize(sizeHint());
    BuildControls();

    // Start-up.
    debugButton_->setVisible(Startup::IsDebugMode());
    debugDisconnectButton_->setVisible(Startup::IsDebugMode());
    // The editor connects only for a command of its own.
    QVComm::CommLink().SetMaintainConnection(false);
    tracks_->Initialize(history_);
    tracks_->SetTrackCount(2 * kChannelCount);
    for (int32_t t = 9; t <= 12; ++t) {
        tracks_->track(t)->SetBinary(true);
    }
    simulator_->data()->Initialize(tracks_);
    simulator_->Initialize(history_, this);
    ResetChannelSettings();
    history_->SetFilter(kFilter);
    history_->SetTypeCode(kTypeCode);
    history_->SetVersionCode(kVersionCode);
    history_->SetHistoryLoader(std::make_shared<LumetHistoryLoader>());
    Update();
    ArrangeControls();
    FitCaptions(this, captioned_);
}

LumetControl::~LumetControl() = default;

QPushButton* LumetControl::MakeButton(QWidget* container, const QString& name, const QString& caption,
                                      double x, double y, double w, double h) {
    auto* button = new QPushButton(caption, container);
    button->setObjectName(name);
    Place(button, {x, y, w, h});
    captioned_.push_back(button);
    return button;
}

void LumetControl::BuildControls() {
    commands_ = new LumetDeviceCommands(this);
    history_ = new History(this);
    history_->setObjectName(QStringLiteral("History"));

    tabStrip_ = new QTabBar(this);
    tabStrip_->setObjectName(QStringLiteral("TabStrip1"));
    for (int c = 1; c <= kChannelCount; ++c) {
        tabStrip_->addTab(QStringLiteral("Channel %1").arg(c));
    }
    tabStrip_->addTab(QStringLiteral("All Channels"));
    tabStrip_->addTab(QStringLiteral("Simulator"));
    tabStrip_->setTabData(kSimulatorTab, kSimTag);
    // A click on a tab takes the focus, so a setting box is validated before the tab changes.
    tabStrip_->setFocusPolicy(Qt::StrongFocus);
    tabStrip_->setExpanding(false);
    tabStrip_->setDrawBase(true);
    Place(tabStrip_, {120, 120, 0, 0});

    mainFrame_ = new QFrame(this);
    mainFrame_->setObjectName(QStringLiteral("MainFrame"));
    Place(mainFrame_, {240, 600, 11175, 5655});

    controlFrame_ = new QFrame(mainFrame_);
    controlFrame_->setObjectName(QStringLiteral("ControlFrame"));
    Place(controlFrame_, {0, 0, 11175, 615});
    addButton_ =
        MakeButton(controlFrame_, QStringLiteral("AddButton"), QStringLiteral("Add"), 0, 0, 1095, 615);
    insertButton_ = MakeButton(controlFrame_, QStringLiteral("InsertButton"), QStringLiteral("Insert"), 1200,
                               0, 1095, 615);
    deleteButton_ = MakeButton(controlFrame_, QStringLiteral("DeleteButton"), QStringLiteral("Delete"), 2400,
                               0, 1095, 615);
    insertButton_->setEnabled(false);
    deleteButton_->setEnabled(false);
    zoomOutButton_ = MakeButton(controlFrame_, QStringLiteral("ZoomOutButton"), QStringLiteral("Zoom Out"),
                                4800, 0, 1095, 615);
    zoomToFitButton_ = MakeButton(controlFrame_, QStringLiteral("ZoomToFitButton"),
                                  QStringLiteral("Zoom to Fit"), 6000, 0, 1095, 615);
    programButton_ = MakeButton(controlFrame_, QStringLiteral("ProgramButton"), QStringLiteral("Program"),
                                7200, 0, 1095, 615);
    debugButton_ = MakeButton(controlFrame_, QStringLiteral("DebugButton"), QStringLiteral("Dump EEROM"),
                              8640, 0, 1095, 615);
    debugDisconnectButton_ = MakeButton(controlFrame_, QStringLiteral("DebugDisconnectButton"),
                                        QStringLiteral("Disconnect"), 9840, 0, 1095, 615);
    debugButton_->hide();
    debugDisconnectButton_->hide();
    blockCountLabel_ = new QLabel(controlFrame_);
    captioned_.push_back(blockCountLabel_);
    blockCountLabel_->setObjectName(QStringLiteral("BlockCountLabel"));
    blockCountLabel_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Place(blockCountLabel_, {9480, 0, 1695, 255});
    // Zoom In lies on the main frame, over the button row.
    zoomInButton_ =
        MakeButton(mainFrame_, QStringLiteral("ZoomInButton"), QStringLiteral("Zoom In"), 3600, 0, 1095, 615);

    tracks_ = new LumetScrollableTracks(mainFrame_);
    tracks_->setObjectName(QStringLiteral("LumetScrollableTracks"));
    Place(tracks_, {960, 720, 0, 0});
    simulator_ = new LumetSimulatorControl(mainFrame_);
    simulator_->setObjectName(QStringLiteral("LumetSimulator"));
    Place(simulator_, {960, 720, 0, 0});
    simulator_->hide();

    tripPointFrame_ = new QFrame(mainFrame_);
    tripPointFrame_->setObjectName(QStringLiteral("TripPointFrame"));
    Place(tripPointFrame_, {0, 720, 855, 3615});
    tripPointLabel_ = new QLabel(QStringLiteral("Trip Point:"), tripPointFrame_);
    tripPointLabel_->setObjectName(QStringLiteral("TripPointLabel"));
    tripPointLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Place(tripPointLabel_, {0, 120, 855, 255});
    tripPointSlider_ = new QSlider(Qt::Vertical, tripPointFrame_);
    tripPointSlider_->setObjectName(QStringLiteral("TripPointSlider"));
    tripPointSlider_->setRange(0, 100);
    // 0 at the top: the percentage is 100 - value, so the top is 100 %.
    tripPointSlider_->setInvertedAppearance(true);
    tripPointSlider_->setInvertedControls(true);
    Place(tripPointSlider_, {120, 360, 480, 2775});
    tripPointValue_ = new QLineEdit(tripPointFrame_);
    tripPointValue_->setObjectName(QStringLiteral("TripPointValue"));
    Place(tripPointValue_, {120, 3120, 495, 285});
    tripPointPercentLabel_ = new QLabel(QStringLiteral("%"), tripPointFrame_);
    tripPointPercentLabel_->setObjectName(QStringLiteral("TripPointPercentLabel"));
    Place(tripPointPercentLabel_, {600, 3135, 120, 255});

    optionsFrame_ = new QFrame(mainFrame_);
    optionsFrame_->setObjectName(QStringLiteral("OptionsFrame"));
    Place(optionsFrame_, {840, 4440, 9015, 495});
    // Labels get the room up to the control after them; a caption too wide for it gets a smaller font.
    auto label = [this](QWidget* container, const QString& name, const QString& caption, double x, double y,
                        double w, double h = 255) {
        auto* l = new QLabel(caption, container);
        l->setObjectName(name);
        Place(l, {x, y, w, h});
        captioned_.push_back(l);
        return l;
    };
    label(optionsFrame_, QStringLiteral("ChannelLightColor"), QStringLiteral("Light Color:"), 0, 120, 840);
    lightColorSample_ = new QFrame(optionsFrame_);
    lightColorSample_->setObjectName(QStringLiteral("ChannelLightColorSample"));
    lightColorSample_->setFrameShape(QFrame::Box);
    lightColorSample_->setAutoFillBackground(true);
    Place(lightColorSample_, {840, 60, 375, 375});
    changeLightColorButton_ = MakeButton(optionsFrame_, QStringLiteral("ChangeLightColorButton"),
                                         QStringLiteral("Change"), 1320, 60, 735, 375);
    maxCurrentLabel1_ = label(optionsFrame_, QStringLiteral("ChannelMaxCurrentLabel1"),
                              QStringLiteral("Max Current:"), 2520, 120, 1080);
    maxCurrent_ = new QLineEdit(optionsFrame_);
    maxCurrent_->setObjectName(QStringLiteral("ChannelMaxCurrent"));
    Place(maxCurrent_, {3600, 120, 615, 285});
    maxCurrentLabel2_ =
        label(optionsFrame_, QStringLiteral("ChannelMaxCurrentLabel2"), QStringLiteral("mA"), 4230, 120, 360);

    advancedOptionsFrame_ = new QFrame(mainFrame_);
    advancedOptionsFrame_->setObjectName(QStringLiteral("AdvancedOptionsFrame"));
    Place(advancedOptionsFrame_, {840, 5040, 7695, 495});
    QLabel* noSignal = label(advancedOptionsFrame_, QStringLiteral("ChannelNoSignal"),
                             QStringLiteral("No Signal Default:"), 0, 0, 840, 495);
    noSignal->setWordWrap(true);
    noSignalTop_ = new QRadioButton(QStringLiteral("top track"), advancedOptionsFrame_);
    noSignalTop_->setObjectName(QStringLiteral("ChannelNoSignalTopTrack"));
    noSignalTop_->adjustSize();
    noSignalTop_->move(Twips::ToPixels(840), 0);
    noSignalTop_->setChecked(true);
    noSignalBottom_ = new QRadioButton(QStringLiteral("bottom track"), advancedOptionsFrame_);
    noSignalBottom_->setObjectName(QStringLiteral("ChannelNoSignalBottomTrack"));
    noSignalBottom_->adjustSize();
    noSignalBottom_->move(Twips::ToPixels(840), Twips::ToPixels(240));
    label(advancedOptionsFrame_, QStringLiteral("ChannelHysteresisLabel"), QStringLiteral("Hysteresis: +/-"),
          2520, 120, 1080);
    hysteresis_ = new QLineEdit(advancedOptionsFrame_);
    hysteresis_->setObjectName(QStringLiteral("ChannelHysteresis"));
    Place(hysteresis_, {3600, 120, 615, 285});
    label(advancedOptionsFrame_, QStringLiteral("ChannelHysteresisPercentLabel"), QStringLiteral("%"), 4230,
          120, 240);
    label(advancedOptionsFrame_, QStringLiteral("ChannelTurnOffPointLabel"),
          QStringLiteral("Turn Off Below:"), 5040, 120, 1200);
    turnOffPoint_ = new QLineEdit(advancedOptionsFrame_);
    turnOffPoint_->setObjectName(QStringLiteral("ChannelTurnOffPoint"));
    Place(turnOffPoint_, {6240, 120, 615, 285});
    label(advancedOptionsFrame_, QStringLiteral("ChannelTurnOffPointPercentLabel"), QStringLiteral("%"), 6870,
          120, 240);

    advancedButton_ = MakeButton(mainFrame_, QStringLiteral("AdvancedButton"), QStringLiteral("Advanced >>"),
                                 8640, 5280, 1335, 375);

    for (QWidget* box :
         std::initializer_list<QWidget*>{maxCurrent_, hysteresis_, turnOffPoint_, tripPointValue_,
                                         tripPointSlider_, noSignalTop_, noSignalBottom_}) {
        box->installEventFilter(this);
    }

    auto entry = [this](void (LumetControl::*handler)()) {
        return [this, handler] { RunFromEventLoop([this, handler] { (this->*handler)(); }); };
    };
    shownTab_ = tabStrip_->currentIndex();
    connect(tabStrip_, &QTabBar::currentChanged, this, entry(&LumetControl::TabStrip1_Click));
    connect(addButton_, &QPushButton::clicked, this,
            [this] { RunFromEventLoop([this] { AddSegment(true); }); });
    connect(insertButton_, &QPushButton::clicked, this,
            [this] { RunFromEventLoop([this] { AddSegment(false); }); });
    connect(deleteButton_, &QPushButton::clicked, this, entry(&LumetControl::DeleteSelectedSegments));
    connect(zoomInButton_, &QPushButton::clicked, this,
            [this] { RunFromEventLoop([this] { tracks_->ZoomIn(); }); });
    connect(zoomOutButton_, &QPushButton::clicked, this,
            [this] { RunFromEventLoop([this] { tracks_->ZoomOut(); }); });
    connect(zoomToFitButton_, &QPushButton::clicked, this,
            [this] { RunFromEventLoop([this] { tracks_->ZoomToFit(); }); });
    connect(programButton_, &QPushButton::clicked, this, entry(&LumetControl::ProgramButton_Click));
    connect(debugButton_, &QPushButton::clicked, this, entry(&LumetControl::DebugButton_Click));
    connect(debugDisconnectButton_, &QPushButton::clicked, this,
            entry(&LumetControl::DebugDisconnectButton_Click));
    connect(advancedButton_, &QPushButton::clicked, this, entry(&LumetControl::AdvancedButton_Click));
    connect(changeLightColorButton_, &QPushButton::clicked, this,
            entry(&LumetControl::ChangeLightColorButton_Click));
    // Whatever changes a setting control but the editor's own refills is the user: typing, pasting,
    // the slider's keys, wheel and mouse, a click on a No Signal button.
    for (QLineEdit* box : {maxCurrent_, hysteresis_, turnOffPoint_, tripPointValue_}) {
        connect(box, &QLineEdit::textChanged, this, [this, box] { MarkEdited(box); });
    }
    for (QRadioButton* button : {noSignalTop_, noSignalBottom_}) {
        connect(button, &QRadioButton::toggled, this, [this, button] { MarkEdited(button); });
    }
    connect(tripPointValue_, &QLineEdit::textChanged, this, entry(&LumetControl::TripPointValue_Change));
    connect(tripPointSlider_, &QSlider::valueChanged, this, [this] {
        if (!refilling_) {
            MarkEdited(tripPointSlider_);
            RunFromEventLoop([this] { TripPointSlider_Scroll(); });
        }
    });
    // The handle held is a drag: a commit or a release that went to another program ends it.
    connect(tripPointSlider_, &QSlider::sliderPressed, this,
            [this] { sliderDrag_.Begin([this] { EndSliderDrag(); }); });
    connect(tripPointSlider_, &QSlider::sliderReleased, this, [this] { sliderDrag_.End(); });

    // The track view's requests.
    connect(
        tracks_, &LumetScrollableTracks::PasteStateRequested, this,
        [this](bool& state) { state = Clipboard_CanPaste(); }, Qt::DirectConnection);
    connect(tracks_, &LumetScrollableTracks::SegmentAddRequested, this,
            [this](int32_t) { RunFromEventLoop([this] { AddSegment(true); }); });
    connect(tracks_, &LumetScrollableTracks::SegmentCutRequested, this,
            [this](int32_t, int32_t) { RunFromEventLoop([this] { Clipboard_Cut(); }); });
    connect(tracks_, &LumetScrollableTracks::SegmentCopyRequested, this,
            [this](int32_t, int32_t) { RunFromEventLoop([this] { Clipboard_Copy(); }); });
    connect(tracks_, &LumetScrollableTracks::SegmentDeleteRequested, this,
            [this](int32_t, int32_t) { RunFromEventLoop([this] { DeleteSelectedSegments(); }); });
    connect(tracks_, &LumetScrollableTracks::SegmentInsertRequested, this,
            [this](int32_t, int32_t) { RunFromEventLoop([this] { AddSegment(false); }); });
    connect(tracks_, &LumetScrollableTracks::SegmentPasteRequested, this,
            [this](int32_t track, int32_t element) {
                RunFromEventLoop([this, track, element] { Clipboard_Paste(track, element); });
            });
    connect(tracks_, &LumetScrollableTracks::SelectionChanged, this,
            [this] { RunFromEventLoop([this] { UpdateSelectionState(); }); });
    connect(tracks_, &LumetScrollableTracks::TrackBrightnessChanged, this,
            [this](int32_t track, int32_t element, int32_t brightness) {
                RunFromEventLoop([&] { RecordBrightness(track, element, brightness); });
            });
    connect(tracks_, &LumetScrollableTracks::TrackTimeChanged, this,
            [this](int32_t track, int32_t element, double time) {
                RunFromEventLoop([&] { RecordTime(track, element, time); });
            });

    // The history's events.
    connect(history_, &History::Changed, this, [this] { UpdateBlockCount(); });
    connect(history_, &History::CommittingEdits, this, [this] { CommitPendingEdit(); });
    connect(history_, &History::NewFileCreated, this, [this] {
        fitWhenShown_ = false;
        tracks_->ZoomToDefault();
    });
    connect(history_, &History::FileOpened, this, [this](const QString&) { FitOpenedDocument(); });
    connect(history_, &History::ResettingToDefaults, this, [this] { ResetChannelSettings(); });
    connect(history_, &History::Freezing, this, [this] { QVRedraw::LockRedraw(this); });
    // A replay lays the tracks out once at its end, not once per record.
    connect(history_, &History::ReplayStarting, this, [this] { tracks_->HoldArrangement(); });
    connect(history_, &History::ReplayEnded, this, [this] { tracks_->ReleaseArrangement(); });
    connect(history_, &History::Unfreezing, this, [this](bool quick) {
        tracks_->WhileSegmentsHidden(
            [&] { quick ? QVRedraw::UnlockRedraw(this) : QVRedraw::UnlockRedrawAndRefresh(this); });
    });
    connect(
        history_, &History::FilteringRequested, this,
        [this](UndoableChange* o, bool undoing, bool& cancel) {
            History_FilteringRequested(o, undoing, cancel);
        },
        Qt::DirectConnection);
}

// Layout helpers.

LumetControl::Box& LumetControl::BoxOf(QWidget* control) {
    return boxes_[control];
}

QRectF LumetControl::Geometry(const QWidget* control) const {
    const auto found = boxes_.find(control);
    if (found == boxes_.end()) {
        return QRectF();
    }
    const Box& b = found->second;
    return QRectF(b.x, b.y, b.w, b.h);
}

void LumetControl::Place(QWidget* control, Box box) {
    box.w = std::max(0.0, box.w);
    box.h = std::max(0.0, box.h);
    boxes_[control] = box;
    // Each edge goes to its nearest pixel, so neighbours abut.
    const int left = Twips::ToPixels(box.x);
    const int top = Twips::ToPixels(box.y);
    const QRect rect(left, top, Twips::ToPixels(box.x + box.w) - left, Twips::ToPixels(box.y + box.h) - top);
    if (control->geometry() != rect) {
        control->setGeometry(rect);
    }
}

QSize LumetControl::sizeHint() const {
    return {Twips::ToPixels(120 + 240 + 11175 + 120), Twips::ToPixels(120 + 600 + 5655 + 120)};
}

void LumetControl::resizeEvent(QResizeEvent* event) {
    EditorControl::resizeEvent(event);
    RunFromEventLoop([this] { ArrangeControls(); });
}

void LumetControl::FitOpenedDocument() {
    // A hidden editor is laid out only when it is shown (its resize events wait for that), so a
    // document opened before the window shows (from the command line) is fitted then.
    fitWhenShown_ = !isVisible();
    if (!fitWhenShown_) {
        tracks_->ZoomToFit();
    }
}

void LumetControl::showEvent(QShowEvent* event) {
    EditorControl::showEvent(event);
    if (fitWhenShown_) {
        fitWhenShown_ = false;
        RunFromEventLoop([this] { tracks_->ZoomToFit(); });
    }
}

// The data model.

int32_t LumetControl::ActiveChannel() const {
    const QString caption = tabStrip_->tabText(shownTab_);
    constexpr qsizetype kChannelPrefix = 8;  // "Channel "
    if (caption.size() < kChannelPrefix) {
        return 0;
    }
    const std::optional<int32_t> channel =
        LumetNumbers::ReadWhole(caption.right(caption.size() - kChannelPrefix));
    return channel.value_or(0);
}

int32_t LumetControl::SelectedChannel() const {
    return ChannelOfTrack(tracks_->SelectedIndex());
}

bool LumetControl::SelectedOnState() const {
    return IsOnOfTrack(tracks_->SelectedIndex());
}

LumetTrack* LumetControl::Channel(int32_t channelID, bool isOn) const {
    QVDebug::Assert(ValidChannel(channelID), QString());
    return tracks_->track(isOn ? 2 * channelID : 2 * channelID - 1);
}

QString LumetControl::data(int32_t channel, const QString& name) const {
    QString result;
    if (ValidChannel(channel)) {
        const size_t c = static_cast<size_t>(channel - 1);
        if (name == kMaxCurrent) {
            result = LumetNumbers::Decimal(maxCurrents_[c]);
        } else if (name == kTurnOffPoint) {
            result = LumetNumbers::Decimal(turnOffPoints_[c]);
        } else if (name == kTripPoint) {
            result = LumetNumbers::Decimal(tripPoints_[c]);
        } else if (name == kHysteresis) {
            result = LumetNumbers::Decimal(hysteresisValues_[c]);
        } else if (name == kLightColor) {
            result = LumetNumbers::Hex(static_cast<uint32_t>(lightColors_[c]));
        } else if (name == kNoSignal) {
            result = noSignalTracks_[c] == 0 ? kTop : kBottom;
        }
    }
    if (name.startsWith(kSimPrefix)) {
        result = simulator_->Changes(channel, name);
    }
    return result;
}

void LumetControl::setData(int32_t channel, const QString& name, const QString& value) {
    if (ValidChannel(channel)) {
        const size_t c = static_cast<size_t>(channel - 1);
        if (name == kMaxCurrent) {
            maxCurrents_[c] = BoxNumber(value, 10, 255);
            UpdateMaxCurrent();
        } else if (name == kLightColor) {
            const std::optional<uint32_t> color = LumetNumbers::ReadHex(value);
            if (color && *color <= static_cast<uint32_t>(kWhite)) {
                lightColors_[c] = static_cast<int32_t>(*color);
                UpdateLightColor();
                Channel(channel, false)->SetLightColor(static_cast<uint32_t>(lightColors_[c]));
                Channel(channel, true)->SetLightColor(static_cast<uint32_t>(lightColors_[c]));
            }
        } else if (name == kTurnOffPoint) {
            turnOffPoints_[c] = BoxNumber(value, 0, 100);
            UpdateTurnOffPoint();
        } else if (name == kTripPoint) {
            tripPoints_[c] = BoxNumber(value, 0, 100);
            UpdateTripPoint();
        } else if (name == kNoSignal) {
            noSignalTracks_[c] = value == kTop ? 0 : 1;
            UpdateNoSignal();
        } else if (name == kHysteresis) {
            hysteresisValues_[c] = BoxNumber(value, 0, 100);
            UpdateHysteresis();
        }
    }
    if (name.startsWith(kSimPrefix)) {
        simulator_->SetChanges(channel, name, value);
    }
}

void LumetControl::FocusOn(int32_t channelID, bool isOn, int32_t elementID) {
    tracks_->FocusOn(isOn ? 2 * channelID : 2 * channelID - 1, elementID);
}

void LumetControl::ResetChannelSettings() {
    for (int32_t channel = 1; channel <= kChannelCount; ++channel) {
        const size_t c = static_cast<size_t>(channel - 1);
        noSignalTracks_[c] = kDefaultNoSignal;
        hysteresisValues_[c] = kDefaultHysteresis;
        lightColors_[c] = kWhite;
        maxCurrents_[c] = kDefaultMaxCurrent;
        turnOffPoints_[c] = kDefaultTurnOffPoint;
        tripPoints_[c] = kDefaultTripPoint;
        Channel(channel, false)->SetLightColor(kWhite);
        Channel(channel, true)->SetLightColor(kWhite);
    }
    ResetSimulator();
    simulator_->ResetToDefaults();
    stickPosition_ = kDefaultStick;
    Update();
}

void LumetControl::PushSettingsToSimulator() {
    LumetSimulator* model = simulator_->data();
    for (int32_t k = 1; k <= model->ChannelCount(); ++k) {
        const size_t c = static_cast<size_t>(k - 1);
        model->SetHysteresis(k, hysteresisValues_[c]);
        model->SetNoSignalTrack(k, noSignalTracks_[c]);
        model->SetLightColor(k, lightColors_[c]);
        model->SetTurnOffPoint(k, turnOffPoints_[c]);
        model->SetTripPoint(k, tripPoints_[c]);
    }
    model->SetSlider(stickPosition_);
}

void LumetControl::ResetSimulator() {
    simulator_->data()->Reset();
    PushSettingsToSimulator();
}

// Refresh routines.

void LumetControl::Update() {
    UpdateBlockCount();
    UpdateLightColor();
    UpdateMaxCurrent();
    UpdateTurnOffPoint();
    UpdateTripPoint();
    UpdateNoSignal();
    UpdateHysteresis();
    UpdateFrames();
    UpdateTrackVisibility();
}

void LumetControl::UpdateFrames() {
    const bool onChannel = ActiveChannel() != 0;
    const bool advanced = advancedShown_ && onChannel;
    optionsFrame_->setEnabled(onChannel);
    optionsFrame_->setVisible(onChannel);
    advancedOptionsFrame_->setEnabled(advanced);
    advancedOptionsFrame_->setVisible(advanced);
    advancedButton_->setEnabled(onChannel);
    advancedButton_->setVisible(onChannel);
}

void LumetControl::UpdateLightColor() {
    const int32_t ch = ActiveChannel();
    if (ch == 0) {
        return;
    }
    QPalette palette = lightColorSample_->palette();
    palette.setColor(
        QPalette::Window,
        QVRgbValue::Of(static_cast<uint32_t>(lightColors_[static_cast<size_t>(ch - 1)])).ToQColor());
    lightColorSample_->setPalette(palette);
}

void LumetControl::UpdateMaxCurrent() {
    const int32_t ch = ActiveChannel();
    if (ch == 0) {
        return;
    }
    // Channels 5 and 6 keep and program their value but do not show it.
    const bool shown = ch <= 4;
    maxCurrent_->setVisible(shown);
    maxCurrent_->setEnabled(shown);
    maxCurrentLabel1_->setVisible(shown);
    maxCurrentLabel2_->setVisible(shown);
    SetText(maxCurrent_, LumetNumbers::Decimal(maxCurrents_[static_cast<size_t>(ch - 1)]));
}

void LumetControl::UpdateNoSignal() {
    const int32_t ch = ActiveChannel();
    if (ch == 0) {
        return;
    }
    QRadioButton* stored = noSignalTracks_[static_cast<size_t>(ch - 1)] != 0 ? noSignalBottom_ : noSignalTop_;
    if (!stored->isChecked()) {
        editedOn_.erase(EditKey(noSignalTop_));
        const QScopedValueRollback<bool> refilling(refilling_, true);
        stored->setChecked(true);
    }
}

void LumetControl::UpdateHysteresis() {
    const int32_t ch = ActiveChannel();
    if (ch != 0) {
        SetText(hysteresis_, LumetNumbers::Decimal(hysteresisValues_[static_cast<size_t>(ch - 1)]));
    }
}

void LumetControl::UpdateTurnOffPoint() {
    const int32_t ch = ActiveChannel();
    if (ch != 0) {
        SetText(turnOffPoint_, LumetNumbers::Decimal(turnOffPoints_[static_cast<size_t>(ch - 1)]));
    }
}

void LumetControl::UpdateTripPoint() {
    const int32_t ch = ActiveChannel();
    const int32_t v = ch != 0 ? tripPoints_[static_cast<size_t>(ch - 1)] : stickPosition_;
    SetSliderValue(100 - QVMath::Clamp(v, 0, 100));
    SetText(tripPointValue_, LumetNumbers::Decimal(v));
    if (ch == 0) {
        UpdateTrackVisibility();
    }
}

void LumetControl::UpdateTrackVisibility() {
    if (simulatorShown_) {
        PushSettingsToSimulator();
        return;
    }
    const int32_t ch = ActiveChannel();
    const int32_t count = tracks_->TrackCount();
    if (ch != 0) {
        for (int32_t t = 1; t <= count; ++t) {
            tracks_->SetTrackVisible(t, ChannelOfTrack(t) == ch);
        }
        return;
    }
    // "All Channels": each channel shows the track the stick plays, redrawn once for the whole pass.
    bool frozen = false;
    for (int32_t t = 1; t <= count; ++t) {
        const int32_t k = ChannelOfTrack(t);
        const int32_t trip = ValidChannel(k) ? tripPoints_[static_cast<size_t>(k - 1)] : 0;
        const bool shown = (t % 2 == 1) == (stickPosition_ > trip);
        if (tracks_->TrackVisible(t) != shown) {
            if (!frozen) {
                history_->Freeze();
                frozen = true;
            }
            tracks_->SetTrackVisible(t, shown);
        }
    }
    if (frozen) {
        history_->Unfreeze();
    }
}

void LumetControl::UpdateBlockCount() {
    const int32_t used = tracks_->BlockCount();
    blockCountLabel_->setText(QStringLiteral("%1/%2 blocks used").arg(used).arg(kBlockCapacity));
    FitCaptions(this, captioned_);
    SetTextColor(blockCountLabel_, used < kBlockCapacity + 1 ? QColor(0, 0, 0) : QColor(255, 0, 0));
}

// A control whose value the program replaces no longer shows the user's edit. One given the value it
// shows still does: a slider move shown in the box sets the slider again from there.

void LumetControl::SetSliderValue(int value) {
    if (tripPointSlider_->value() != value) {
        editedOn_.erase(tripPointSlider_);
        const QScopedValueRollback<bool> refilling(refilling_, true);
        tripPointSlider_->setValue(value);
    }
}

void LumetControl::SetText(QLineEdit* box, const QString& text) {
    if (box->text() != text) {
        editedOn_.erase(box);
        const QScopedValueRollback<bool> refilling(refilling_, true);
        box->setText(text);
    }
}

const QObject* LumetControl::EditKey(const QObject* control) const {
    return control == noSignalBottom_ ? noSignalTop_ : control;
}

void LumetControl::MarkEdited(const QObject* control) {
    // Off the channel tabs the trip point controls move the stick, which is not recorded.
    const int32_t ch = ActiveChannel();
    if (!refilling_ && ch != 0) {
        editedOn_[EditKey(control)] = ch;
    }
}

int32_t LumetControl::TakeEdit(const QObject* control) {
    const auto found = editedOn_.find(EditKey(control));
    if (found == editedOn_.end()) {
        return 0;
    }
    const int32_t ch = found->second;
    editedOn_.erase(found);
    return ch;
}

// The on-screen setting editors.

std::shared_ptr<UndoableChange> LumetControl::MakeTextChange(int32_t channel, const QString& name,
                                                             const QString& text) {
    auto record = std::make_shared<LumetUndoableTextChange>();
    record->Initialize(this, channel, name, text);
    return record;
}

void LumetControl::RecordText(int32_t channel, const QString& name, const QString& value) {
    // Refused (the document could not be saved with it), the setting's controls show the document
    // again; the other controls keep what the user put into them, still to be recorded.
    if (!history_->Record(MakeTextChange(channel, name, value))) {
        setData(channel, name, data(channel, name));
    }
}

bool LumetControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tripPointSlider_ && event->type() == QEvent::Wheel && !tripPointSlider_->hasFocus()) {
        // A slider move is recorded when the focus leaves the slider: one that never had the focus
        // would show a trip point that is never stored or programmed. The wheel moves only the
        // slider that has the focus, as its arrow keys do.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        // Leaving the window or opening a menu is no validation: the focus comes back to the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            RunFromEventLoop([&] { ValidateSetting(watched); });
        }
    }
    return EditorControl::eventFilter(watched, event);
}

void LumetControl::ValidateSetting(const QObject* control) {
    // What a control shows that the user did not change is the program's: a value refilled, or the
    // last channel's still shown while a change of tab hides or refills the control. It records
    // nothing, and a user's edit records for the channel it was made on.
    const int32_t ch = TakeEdit(control);
    if (ch == 0) {
        return;
    }
    if (control == maxCurrent_) {
        ValidateNumberBox(ch, maxCurrent_, kMaxCurrent, 10, 255, maxCurrents_);
    } else if (control == hysteresis_) {
        ValidateNumberBox(ch, hysteresis_, kHysteresis, 0, 100, hysteresisValues_);
    } else if (control == turnOffPoint_) {
        ValidateNumberBox(ch, turnOffPoint_, kTurnOffPoint, 0, 100, turnOffPoints_);
    } else if (control == tripPointValue_) {
        TripPointValue_Validate(ch);
    } else if (control == tripPointSlider_) {
        TripPointSlider_Validate(ch);
    } else if (control == noSignalTop_ || control == noSignalBottom_) {
        NoSignal_Validate(ch);
    }
}

void LumetControl::EndSliderDrag() {
    if (!sliderDrag_.InProgress()) {
        return;
    }
    // Made up as the slider's own release, so that the moves after it move the handle no more and the
    // real release finds nothing to end. The slider does not move on a release: where it is makes no
    // odds.
    const QPointF at = QRectF(tripPointSlider_->rect()).center();
    QMouseEvent release(QEvent::MouseButtonRelease, at, tripPointSlider_->mapToGlobal(at),
                        sliderDrag_.Button(), Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tripPointSlider_, &release);
    sliderDrag_.End();
}

void LumetControl::CommitPendingEdit() {
    // The drags end first, as their releases would, so that what they leave is recorded.
    simulator_->Commit();
    EndSliderDrag();
    // Every segment the user edited (a box typed or dropped into, a grip or strip dragged), whatever
    // holds the focus.
    tracks_->CommitPendingEdits();
    // Every setting control the user changed, with the focus or without it (a value dropped onto a
    // box leaves the focus where it was), in the order of the panel. The trip point's box and slider
    // show one setting: validating one refills the other, which drops its mark.
    for (const QObject* control : std::initializer_list<const QObject*>{
             maxCurrent_, hysteresis_, turnOffPoint_, tripPointValue_, tripPointSlider_, noSignalTop_}) {
        if (editedOn_.count(control) != 0) {
            ValidateSetting(control);
        }
    }
}

bool LumetControl::focusNextPrevChild(bool next) {
    // Qt passes the focus on by itself when the control holding it is hidden, disabled or removed.
    // Passed to the next control of the tab order it would often land on a segment of another track,
    // select it and make that track current: such focus goes to no control instead.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && isAncestorOf(focus) && !(focus->isVisible() && focus->isEnabled())) {
        focus->clearFocus();
        return true;
    }
    return EditorControl::focusNextPrevChild(next);
}

void LumetControl::ValidateNumberBox(int32_t channel, QLineEdit* box, const QString& name, double low,
                                     double high, const ChannelValues& stored) {
    // An equal value records nothing and leaves the box as typed.
    const int32_t n = BoxNumber(box->text(), low, high);
    if (n != stored[static_cast<size_t>(channel - 1)]) {
        RecordText(channel, name, LumetNumbers::Decimal(n));
    }
}

void LumetControl::TripPointValue_Change() {
    const double v = QVMath::Clamp(LumetNumbers::Read(tripPointValue_->text()), 0.0, 100.0);
    SetSliderValue(LumetNumbers::ToWhole(100 - v).value_or(0));
    if (ActiveChannel() == 0) {
        stickPosition_ = 100 - tripPointSlider_->value();
        UpdateTripPoint();
    }
}

void LumetControl::TripPointValue_Validate(int32_t channel) {
    const int32_t n = BoxNumber(tripPointValue_->text(), 0, 100);
    if (channel == ActiveChannel()) {
        SetText(tripPointValue_, LumetNumbers::Decimal(n));
    }
    if (n != tripPoints_[static_cast<size_t>(channel - 1)]) {
        RecordText(channel, kTripPoint, LumetNumbers::Decimal(n));
    }
}

void LumetControl::TripPointSlider_Scroll() {
    const int32_t percentage = 100 - tripPointSlider_->value();
    tripPointSlider_->setToolTip(LumetNumbers::Decimal(percentage) + QStringLiteral("%"));
    SetText(tripPointValue_, LumetNumbers::Decimal(percentage));
    if (ActiveChannel() == 0) {
        stickPosition_ = percentage;
        UpdateTripPoint();
    }
}

void LumetControl::TripPointSlider_Validate(int32_t channel) {
    const int32_t percentage = 100 - tripPointSlider_->value();
    if (percentage != tripPoints_[static_cast<size_t>(channel - 1)]) {
        RecordText(channel, kTripPoint, LumetNumbers::Decimal(percentage));
    }
}

void LumetControl::NoSignal_Validate(int32_t channel) {
    // The button that is checked, whichever lost the focus: the arrow keys check the button they
    // move to before the other one loses the focus.
    const int32_t checked = noSignalBottom_->isChecked() ? 1 : 0;
    if (checked != noSignalTracks_[static_cast<size_t>(channel - 1)]) {
        RecordText(channel, kNoSignal, checked == 1 ? kBottom : kTop);
    }
}

void LumetControl::ChangeLightColorButton_Click() {
    const int32_t ch = ActiveChannel();
    if (ch == 0) {
        return;
    }
    const QColor sample = lightColorSample_->palette().color(QPalette::Window);
    ColorRequest request;
    request.initial = sample;
    const std::optional<QColor> chosen = PromptService::Current().ChooseColor(request);
    const uint32_t chosenValue = chosen ? QVRgbValue::Of(*chosen).value() : 0;
    if (chosen && chosenValue != QVRgbValue::Of(sample).value()) {
        RecordText(ch, kLightColor, LumetNumbers::Hex(chosenValue));
    }
}

// Tabs, layout and the Advanced button.

void LumetControl::TabStrip1_Click() {
    // However the tab changed (a click, the wheel over the strip, the keyboard, the program), an edit
    // still in a box or on the slider belongs to the channel being left.
    CommitPendingEdit();
    ShowCurrentTab();
}

void LumetControl::ShowCurrentTab() {
    shownTab_ = tabStrip_->currentIndex();
    history_->WhileFrozen([&] {
        const bool simulator = tabStrip_->tabData(tabStrip_->currentIndex()).toString() == kSimTag;
        if (simulator != simulatorShown_) {
            simulatorShown_ = simulator;
            ResetSimulator();
        }
        Update();
        ArrangeControls();
    });
}

void LumetControl::SelectTab(int index) {
    // This runs for an undo or redo, after its question and before its step, with the edits in
    // progress already committed, so the switch commits nothing more. A setting box that the switch
    // hides loses the focus now and records nothing, its edit taken already. A segment's box that
    // the switch hides would commit on leaving, or show what was typed when its tab is back: that is
    // dropped first. The window's own focus widget is the one to look at, because the question asked
    // before this may have left another window active.
    if (index != tabStrip_->currentIndex()) {
        for (QWidget* w = window()->focusWidget(); w != nullptr && isAncestorOf(w); w = w->parentWidget()) {
            if (auto* segment = qobject_cast<LumetTrackElement*>(w)) {
                segment->ShowStored();
                break;
            }
        }
    }
    {
        const QSignalBlocker quiet(tabStrip_);
        tabStrip_->setCurrentIndex(index);
    }
    ShowCurrentTab();
}

void LumetControl::ArrangeControls() {
    UpdateSelectionState();
    NotifyClipboardChanged();

    const bool editing = !simulatorShown_;
    addButton_->setEnabled(editing);
    zoomInButton_->setEnabled(editing);
    zoomOutButton_->setEnabled(editing);
    zoomToFitButton_->setEnabled(editing);

    const Box tabs{120, 120, width() * double(Twips::kPerPixel) - 240,
                   height() * double(Twips::kPerPixel) - 240};
    Place(tabStrip_, tabs);
    const Box& placedTabs = BoxOf(tabStrip_);
    Place(mainFrame_, {240, 600, placedTabs.w - 240, placedTabs.h - 600});
    const Box main = BoxOf(mainFrame_);

    // The button row spans the main frame as this pass leaves it, so one resize (a maximised window)
    // shows or hides the block count at once.
    Box control = BoxOf(controlFrame_);
    control.w = main.w;
    Place(controlFrame_, control);
    Box label = BoxOf(blockCountLabel_);
    label.x = control.w - label.w;
    label.y = 0;
    Place(blockCountLabel_, label);
    const Box& last = BoxOf(debugDisconnectButton_->isHidden() ? programButton_ : debugDisconnectButton_);
    blockCountLabel_->setVisible(last.x + last.w < label.x);

    Box advancedButton = BoxOf(advancedButton_);
    advancedButton.x = main.w - advancedButton.w;
    advancedButton.y = main.h - advancedButton.h;
    Place(advancedButton_, advancedButton);

    const bool onChannel = ActiveChannel() != 0;
    const double x0 = BoxOf(tripPointFrame_).w + kGap;
    double bottom = main.h;
    Box advanced = BoxOf(advancedOptionsFrame_);
    if (advancedShown_ && onChannel) {
        bottom -= advanced.h;
    }
    Place(advancedOptionsFrame_, {x0, bottom, main.w - x0, advanced.h});
    Box options = BoxOf(optionsFrame_);
    if (onChannel) {
        bottom -= options.h;
    }
    Place(optionsFrame_, {x0, bottom, main.w - x0, options.h});
    if (bottom < main.h) {
        bottom -= kGap;
    }

    Place(tracks_, {x0, 720, main.w - x0, bottom - 720});
    Place(simulator_, {x0, 720, main.w - x0, bottom - 720});
    tracks_->setVisible(!simulatorShown_);
    simulator_->setVisible(simulatorShown_);
    simulator_->SetAutoUpdate(simulatorShown_);

    Box trip = BoxOf(tripPointFrame_);
    Place(tripPointFrame_,
          {0, 720, trip.w, simulatorShown_ ? double(simulator_->CanvasHeight()) : bottom - 720});
    trip = BoxOf(tripPointFrame_);
    const double W = trip.w;
    const double H = trip.h;
    Box tripLabel = BoxOf(tripPointLabel_);
    Place(tripPointLabel_, {0, 0, W, tripLabel.h});
    tripPointLabel_->setText(onChannel ? QStringLiteral("Trip Point:") : QStringLiteral("Stick At:"));
    tripLabel = BoxOf(tripPointLabel_);
    Box value = BoxOf(tripPointValue_);
    const Box percent = BoxOf(tripPointPercentLabel_);
    value.x = (W - (percent.w + value.w)) / 2;
    value.y = H - value.h - kGap;
    Place(tripPointValue_, value);
    Place(tripPointPercentLabel_, {value.x + value.w, value.y + 15, percent.w, percent.h});
    Box slider = BoxOf(tripPointSlider_);
    Place(tripPointSlider_, {(W - slider.w) / 2, tripLabel.h, slider.w, value.y - tripLabel.h});
}

void LumetControl::AdvancedButton_Click() {
    // The boxes are refilled below: what the user put into them is recorded first.
    history_->CommitEdits();
    advancedShown_ = !advancedShown_;
    advancedButton_->setText(advancedShown_ ? QStringLiteral("<< Advanced") : QStringLiteral("Advanced >>"));
    Update();
    ArrangeControls();
}

// The question before an undo or redo that belongs to another tab.

void LumetControl::History_FilteringRequested(UndoableChange* o, bool undoing, bool& cancel) {
    // The history's marker record belongs to no tab: it asks nothing and switches nothing.
    const auto* record = dynamic_cast<const LumetRecord*>(o);
    if (!record) {
        return;
    }
    const int32_t channel = record->Channel();
    const QString verb = undoing ? QStringLiteral("undo") : QStringLiteral("redo");
    const bool isSim = record->PropertyName().startsWith(kSimPrefix);
    const int32_t a = ActiveChannel();
    const bool onSimulator = simulatorShown_;
    const bool onAll = !onSimulator && a == 0;
    const bool onChannel = !onSimulator && a != 0;
    const QString crlf2 = QStringLiteral("\r\n\r\n");
    const QString about = QStringLiteral("The change you are about to ") + verb;

    QString question;
    if (onChannel && isSim) {
        question = about + QStringLiteral(" occurs in the simulator. ") +
                   QStringLiteral("You are presently editing channel %1.").arg(a) + crlf2 +
                   QStringLiteral("Would you like to go to the simulator and make the change?");
    } else if (onChannel && channel != a) {
        question = about + QStringLiteral(" occurs on channel %1. ").arg(channel) +
                   QStringLiteral("You are presently editing channel %1.").arg(a) + crlf2 +
                   QStringLiteral("Would you like to switch channels and make the change?");
    } else if (onAll && isSim) {
        question = about + QStringLiteral(" occurs in the simulator. ") + crlf2 +
                   QStringLiteral("Would you like to go to the simulator and make the change?");
    } else if (onSimulator && !isSim) {
        question = about + QStringLiteral(" occurs on channel %1. ").arg(channel) +
                   QStringLiteral("You are presently in the simulator.") + crlf2 +
                   QStringLiteral("Would you like to go to channel %1 and make the change?").arg(channel);
    }
    if (!question.isEmpty()) {
        const PromptButton answer =
            Prompts::ShowMessage(question, QMessageBox::Yes | QMessageBox::No, PromptIcon::Question,
                                 QStringLiteral("Switch Channels"));
        if (answer != QMessageBox::Yes) {
            cancel = true;
            return;
        }
    }
    if (onAll && !isSim) {
        return;  // the change is visible there
    }
    if (isSim) {
        SelectTab(kSimulatorTab);
    } else if (ValidChannel(channel)) {
        SelectTab(channel - 1);
    }
}

// Segment commands and the clipboard.

Messenger* LumetControl::Clipboard_Messenger() {
    if (!clipboardMessenger) {
        clipboardMessenger = new Messenger(this);
    }
    return clipboardMessenger;
}

bool LumetControl::Clipboard_CanPaste() {
    return tracks_->SelectedIndex() != 0 && !simulatorShown_ && clipboardFull;
}

bool LumetControl::HasSelectedSegment() const {
    const int32_t t = tracks_->SelectedIndex();
    return t != 0 && tracks_->track(t)->SelectedIndex() != 0;
}

void LumetControl::UpdateSelectionState() {
    const bool v = !simulatorShown_ && HasSelectedSegment();
    if (v != canCopy) {
        canCopy = v;
        NotifyClipboardChanged();
        deleteButton_->setEnabled(v);
        insertButton_->setEnabled(v);
    }
}

void LumetControl::NotifyClipboardChanged() {
    QVariant nothing;
    Clipboard_Messenger()->Notify(QStringLiteral("Update"), this, nothing);
}

void LumetControl::Clipboard_Cut() {
    if (!Clipboard_CanCut()) {
        return;
    }
    // The clipboard takes the segments only once their removal is recorded: a refused Cut leaves
    // what was copied before.
    std::vector<int32_t> brightness;
    std::vector<double> times;
    if (RecordDeletion(brightness, times)) {
        clipboardFull = true;
        clipboardBrightness = std::move(brightness);
        clipboardTimes = std::move(times);
        NotifyClipboardChanged();
    }
}

void LumetControl::Clipboard_Delete() {
    if (Clipboard_CanDelete()) {
        DeleteSelectedSegments();
    }
}

void LumetControl::Clipboard_Copy() {
    history_->CommitEdits();
    const int32_t t = tracks_->SelectedIndex();
    if (!Clipboard_CanCopy() || t == 0) {
        return;
    }
    LumetTrack* track = tracks_->track(t);
    const std::vector<int32_t> positions = track->SelectedPositions();
    if (positions.empty()) {
        return;
    }
    clipboardFull = true;
    ReadSegments(track, positions, clipboardBrightness, clipboardTimes);
    NotifyClipboardChanged();
}

void LumetControl::Clipboard_Paste(int32_t track, int32_t element) {
    history_->CommitEdits();
    if (!Clipboard_CanPaste()) {
        return;
    }
    if (track == -1) {
        track = tracks_->SelectedIndex();
    }
    if (track < 1 || track > tracks_->TrackCount()) {
        return;
    }
    if (element == -1) {
        const int32_t s = tracks_->track(track)->SelectedIndex();
        element = s == 0 ? 1 : s;
    }
    std::vector<int32_t> positions(clipboardTimes.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        positions[i] = element + static_cast<int32_t>(i);
    }
    auto record = std::make_shared<LumetUndoableTrackChange>();
    record->InitializeGroup(this, true, ChannelOfTrack(track), IsOnOfTrack(track), positions,
                            clipboardBrightness, clipboardTimes);
    if (RoomForSegments(record->Count())) {
        history_->Record(record);
    }
}

void LumetControl::AddSegment(bool after) {
    history_->CommitEdits();
    const int32_t t = tracks_->SelectedIndex();
    if (t == 0) {
        return;
    }
    LumetTrack* track = tracks_->track(t);
    const int32_t count = track->GetTrackCount();
    if (count == 0) {
        after = true;
    }
    const int32_t s = track->SelectedIndex();
    int32_t brightness = track->Binary() ? 0 : 50;
    double time = 1.0;
    if (s != 0) {
        brightness = track->GetTrack(s)->brightness();
        time = track->GetTrack(s)->time();
    }
    const int32_t position = after ? count + 1 : (s == 0 ? 1 : s);
    auto record = std::make_shared<LumetUndoableTrackChange>();
    record->Initialize(this, true, SelectedChannel(), SelectedOnState(), position, brightness, time);
    // Asked before the history freezes: a refused segment leaves the screen as it was.
    if (!RoomForSegments(1)) {
        return;
    }
    history_->WhileFrozen([&] {
        if (!history_->Record(record)) {
            return;
        }
        track->SetSelectedIndex(position);
        FocusOn(SelectedChannel(), SelectedOnState(), track->SelectedIndex());
    });
}

void LumetControl::DeleteSelectedSegments() {
    std::vector<int32_t> brightness;
    std::vector<double> times;
    RecordDeletion(brightness, times);
}

bool LumetControl::RecordDeletion(std::vector<int32_t>& brightness, std::vector<double>& times) {
    history_->CommitEdits();
    const int32_t t = tracks_->SelectedIndex();
    if (t == 0) {
        return false;
    }
    LumetTrack* track = tracks_->track(t);
    const std::vector<int32_t> positions = track->SelectedPositions();
    const auto n = static_cast<int32_t>(positions.size());
    if (n == 0) {
        return false;
    }
    ReadSegments(track, positions, brightness, times);
    auto record = std::make_shared<LumetUndoableTrackChange>();
    record->InitializeGroup(this, false, SelectedChannel(), SelectedOnState(), positions, brightness, times);
    bool recorded = false;
    history_->WhileFrozen([&] {
        recorded = history_->Record(record);
        if (!recorded) {
            return;
        }
        const int32_t next = std::min(positions.back() - n + 1, track->GetTrackCount());
        if (next != 0) {
            track->SetSelectedIndex(next);
            FocusOn(SelectedChannel(), SelectedOnState(), next);
        }
    });
    return recorded;
}

void LumetControl::RecordBrightness(int32_t trackIndex, int32_t elementIndex, int32_t brightness) {
    const int32_t channel = ChannelOfTrack(trackIndex);
    const bool isOn = IsOnOfTrack(trackIndex);
    LumetTrackElement* segment = Channel(channel, isOn)->GetTrack(elementIndex);
    auto record = std::make_shared<LumetUndoableBrightnessChange>();
    record->Initialize(this, channel, isOn, elementIndex, segment->brightness(), brightness);
    RecordSegmentEdit(segment, record);
}

void LumetControl::RecordTime(int32_t trackIndex, int32_t elementIndex, double time) {
    const int32_t channel = ChannelOfTrack(trackIndex);
    const bool isOn = IsOnOfTrack(trackIndex);
    LumetTrackElement* segment = Channel(channel, isOn)->GetTrack(elementIndex);
    auto record = std::make_shared<LumetUndoableTimeChange>();
    record->Initialize(this, channel, isOn, elementIndex, segment->time(), time);
    RecordSegmentEdit(segment, record);
}

void LumetControl::RecordSegmentEdit(LumetTrackElement* segment, std::shared_ptr<UndoableChange> record) {
    // The segment shows its edit (typed, dragged) before it is recorded: refused, it shows what the
    // document holds again.
    const QPointer<LumetTrackElement> shown(segment);
    if (!history_->Record(std::move(record)) && shown) {
        shown->ShowStored();
    }
}

bool LumetControl::RoomForSegments(int64_t count) {
    int64_t total = count;
    for (int32_t t = 1; t <= tracks_->TrackCount(); ++t) {
        total += tracks_->track(t)->GetTrackCount();
    }
    // Undo and redo only go back to counts that were there before, and a record drops the redo
    // tail: so no document of this editor ever passes the limit its opening holds it to.
    if (total > LumetHistoryLoader::kSegmentLimit) {
        Prompts::ShowError(LumetHistoryLoader::kSegmentLimitEdit);
        return false;
    }
    return true;
}

// The editor contract and the device commands.

bool LumetControl::SetInterfaceChanger(QVInterfaceChanger* changer) {
    interfaceChanger = changer;
    return true;
}

bool LumetControl::SetDebugger(QVDebugger* d) {
    commands_->SetDebugger(d);
    return true;
}

void LumetControl::ProcessPacket(QVPacket& packet) {
    commands_->ProcessPacket(packet);
}

void LumetControl::ProgramButton_Click() {
    // What is sent is what the document holds, the edit still in a box included.
    history_->CommitEdits();
    QWidget* form = interfaceChanger ? interfaceChanger->Form() : nullptr;
    commands_->ProgramController(form ? form : window(), *tracks_, tripPoints_, hysteresisValues_,
                                 maxCurrents_, noSignalTracks_, turnOffPoints_);
}

void LumetControl::DebugButton_Click() {
    commands_->DumpEeprom();
}

void LumetControl::DebugDisconnectButton_Click() {
    commands_->Disconnect();
}
