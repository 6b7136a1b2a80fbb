/*
 * Shows the lights of a LumetSimulator on a canvas and lets the user steer it: check boxes feed
 * the simulator's switches, a timer runs Update each tick, and each BrightnessChanged redraws one
 * light. Lights live in lightPicture_, where index 0 is a hidden template and index k draws
 * channel k; lightX_ and lightY_ hold each light's offset from the canvas centre. Ready rebuilds
 * the lights and restores default pictures, positions and colours. Drawing goes through QVLib's
 * named images: a light's picture is tinted, blended over the background picture beneath it and
 * copied into the light's bitmap, so the background is drawn before the lights.
 */
#include "app/lighting_editor/simulator/lumet_simulator_control.h"

#include <QCheckBox>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/core/control_factory.h"
#include "app/core/event_entry.h"
#include "app/core/persistent_picture.h"
#include "app/core/qv_debug.h"
#include "app/core/twips.h"
#include "app/lighting_editor/simulator/lumet_simulator.h"
#include "app/lighting_editor/tracks/qv_rgb_value.h"
#include "app/qvlib/qvlib.h"
#include "platform/strings/bstr.h"

namespace {

// Design sizes, in pixels.
const int kGap = Twips::ToPixels(120);
const int kLightTemplateSize = Twips::ToPixels(375);
// Given in pixels, not twips: the side of the plain square shown for a light without a picture.
const int kNoPictureSize = 25;
const int kButtonSize = Twips::ToPixels(375);
const int kButtonPitch = Twips::ToPixels(480);
// The channel buttons are fixed at six, whatever the channel count; LightChannelButton gives null
// outside 1 to 6.
constexpr int kButtonCount = 6;
// Default lights sit on a circle of this radius in pixels around the canvas centre.
constexpr double kDefaultRadius = 150;

// The lights are a control array of picture boxes that keep their picture.
const ControlFactory& LightFactory() {
    // Built once, on the first call, and shared by every light created later.
    static const ControlFactory factory = [] {
        ControlFactory f;
        f.Register(PersistentPicture::kClassName,
                   [](QWidget* parent) { return new PersistentPicture(parent); });
        return f;
    }();
    return factory;
}

}  // namespace

LumetSimulatorControl::LumetSimulatorControl(QWidget* parent)
    : QWidget(parent), mySimulator_(new LumetSimulator(this)) {
    // The signals are connected before anything can call the simulator's Initialize, so the first
    // Ready already builds the lights.
    connect(mySimulator_, &LumetSimulator::BrightnessChanged, this,
            &LumetSimulatorControl::MySimulator_BrightnessChanged);
    connect(mySimulator_, &LumetSimulator::Ready, this, &LumetSimulatorControl::MySimulator_Ready);
    BuildControls();
    BuildMenus();
}

LumetSimulatorControl::~LumetSimulatorControl() = default;

void LumetSimulatorControl::BuildControls() {
    canvas_ = new PersistentPicture(this);
    canvas_->setObjectName("Canvas");
    // The filter turns a right press on the canvas into the canvas menu.
    canvas_->installEventFilter(this);

    // Presses on the background picture belong to the canvas.
    planePicture_ = new PersistentPicture(canvas_);
    planePicture_->setObjectName("PlanePicture");
    planePicture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The plane stays empty until DrawBackground sizes it to the background image.
    planePicture_->SetPictureSize(0, 0);

    auto* lightTemplate = static_cast<PersistentPicture*>(
        LightFactory().Create(PersistentPicture::kClassName, "LightPicture", canvas_));
    lightTemplate->SetBackColor(Qt::white);
    lightTemplate->SetPictureSize(kLightTemplateSize, kLightTemplateSize);
    lightTemplate->hide();
    // Index 0 keeps the hidden template; CreateLights copies its back colour and size to every
    // light and never removes it.
    lightPicture_.push_back(lightTemplate);

    checksFrame_ = new QFrame(this);
    checksFrame_->setObjectName("ChecksFrame");
    simulateHysteresisCheck_ = new QCheckBox("Simulate Hysteresis", checksFrame_);
    simulateLossOfSignalCheck_ = new QCheckBox("Simulate Loss of Signal", checksFrame_);
    slowMotionCheck_ = new QCheckBox("Slow Motion", checksFrame_);
    int checksWidth = 0;
    int top = 0;
    // The boxes stack from the top, each at its natural size, and the frame takes the widest width
    // and their summed height.
    for (QCheckBox* check : {simulateHysteresisCheck_, simulateLossOfSignalCheck_, slowMotionCheck_}) {
        check->adjustSize();
        check->move(0, top);
        top += check->height();
        checksWidth = std::max(checksWidth, check->width());
    }
    checksFrame_->resize(checksWidth, top);
    checksFrame_->move(kGap, 0);
    // A switch re-evaluates the channels, which redraws the lights that change.
    connect(simulateHysteresisCheck_, &QCheckBox::stateChanged, this, [this](int state) {
        RunFromEventLoop([&] { mySimulator_->SetSimulateHysteresis(state != 0); });
    });
    connect(simulateLossOfSignalCheck_, &QCheckBox::stateChanged, this, [this](int state) {
        RunFromEventLoop([&] { mySimulator_->SetSimulateLossOfSignal(state != 0); });
    });
    // Slow motion changes only the multiplier the next Update uses, a quarter of normal speed, so
    // it re-evaluates nothing.
    connect(slowMotionCheck_, &QCheckBox::stateChanged, this,
            [this](int state) { mySimulator_->SetMotionMultiplier(state != 0 ? 0.25 : 1.0); });

    optionsFrame_ = new QFrame(this);
    optionsFrame_->setObjectName("OptionsFrame");
    channelLabel_ = new QLabel("Channels", optionsFrame_);
    channelLabel_->adjustSize();
    channelLabel_->move(kGap, kGap);
    // The buttons start half a gap below the label's bottom edge.
    const int buttonsTop = channelLabel_->geometry().bottom() + 1 + kGap / 2;
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new QPushButton(QString::number(i + 1), optionsFrame_);
        button->setObjectName(QString("LightChannelButton%1").arg(i + 1));
        // Button i sits kGap + i * kButtonPitch from the left, so the pitch minus the button size
        // is the space between two buttons.
        button->setGeometry(kGap + i * kButtonPitch, buttonsTop, kButtonSize, kButtonSize);
        const int32_t channel = i + 1;
        // The channel is captured by value, so each button opens the menu for its own number.
        connect(button, &QPushButton::clicked, this, [this, channel] { ShowLightMenu(channel); });
        lightChannelButton_.push_back(button);
    }
    // The background column starts two gaps to the right of the sixth button's right edge.
    const int backgroundLeft = kGap + (kButtonCount - 1) * kButtonPitch + kButtonSize + 2 * kGap;
    backgroundLabel_ = new QLabel("Background", optionsFrame_);
    backgroundLabel_->adjustSize();
    backgroundLabel_->move(backgroundLeft, kGap);
    backgroundOptionsButton_ = new QPushButton("Background Options", optionsFrame_);
    backgroundOptionsButton_->adjustSize();
    backgroundOptionsButton_->setGeometry(backgroundLeft, buttonsTop, backgroundOptionsButton_->width(),
                                          kButtonSize);
    connect(backgroundOptionsButton_, &QPushButton::clicked, this, &LumetSimulatorControl::ShowCanvasMenu);
    // The frame reaches one gap past the options button at the right and one gap below the
    // buttons.
    optionsFrame_->resize(backgroundOptionsButton_->geometry().right() + 1 + kGap,
                          buttonsTop + kButtonSize + kGap);

    updateTimer_ = new QTimer(this);
    updateTimer_->setInterval(kUpdateIntervalMs);
    connect(updateTimer_, &QTimer::timeout, this, &LumetSimulatorControl::UpdateTimer_Timer);
}

void LumetSimulatorControl::BuildMenus() {
    mnuCanvas_ = new QMenu("&Canvas", this);
    mnuCanvasChangeBackground_ = mnuCanvas_->addAction("Change &Background...");
    mnuCanvasResetBackground_ = mnuCanvas_->addAction("&Reset Background");
    mnuCanvas_->addSeparator();
    mnuCanvasSetBackgroundColor_ = mnuCanvas_->addAction("Set Background &Color...");
    connect(mnuCanvasChangeBackground_, &QAction::triggered, this,
            [this] { RunFromEventLoop([this] { ChangePicture("Sim Background Image", 0); }); });
    connect(mnuCanvasResetBackground_, &QAction::triggered, this,
            [this] { RunFromEventLoop([this] { ResetPicture("Sim Background Image", 0); }); });
    connect(mnuCanvasSetBackgroundColor_, &QAction::triggered, this,
            [this] { RunFromEventLoop([this] { SetBackgroundColor(); }); });

    mnuLight_ = new QMenu("&Light", this);
    mnuLightChangePicture_ = mnuLight_->addAction("Change &Picture...");
    mnuLightResetPicture_ = mnuLight_->addAction("&Reset Picture");
    connect(mnuLightChangePicture_, &QAction::triggered, this,
            [this] { RunFromEventLoop([this] { ChangePicture("Sim Light Image", menuChannel_); }); });
    connect(mnuLightResetPicture_, &QAction::triggered, this,
            [this] { RunFromEventLoop([this] { ResetPicture("Sim Light Image", menuChannel_); }); });
}

bool LumetSimulatorControl::AutoUpdate() const {
    return updateTimer_->isActive();
}

void LumetSimulatorControl::SetAutoUpdate(bool value) {
    if (value == AutoUpdate()) {
        return;
    }
    if (value) {
        // The first tick after a start restarts the frame timer and every channel before it
        // advances them.
        resetPending_ = true;
        updateTimer_->start();
    } else {
        updateTimer_->stop();
    }
}

void LumetSimulatorControl::SetBackColor(int32_t colour) {
    if (colour != backColor_) {
        backColor_ = colour;
        // The canvas is repainted only on a change; DrawLight also reads backColor_ for the
        // transparent parts of a light.
        canvas_->SetBackColor(QVRgbValue::Of(colour).ToQColor());
    }
}

int32_t LumetSimulatorControl::CanvasHeight() const {
    // The height is reported in twips, not pixels.
    return Twips::FromPixels(canvas_->height());
}

void LumetSimulatorControl::Initialize(History* h, LumetSimulatorHost* host) {
    // Both pointers are required; they are stored here and never deleted by this class.
    QVDebug::Assert(h != nullptr && host != nullptr);
    historyObject_ = h;
    host_ = host;
}

void LumetSimulatorControl::UpdateTimer_Timer() {
    // A message shown inside a tick runs the event loop; the timer does not tick again meanwhile.
    if (ticking_) {
        return;
    }
    ticking_ = true;
    // Reset runs before Update in the same tick, so the first advance after a start follows the
    // restart.
    const bool ran = RunFromEventLoop([this] {
        if (resetPending_) {
            mySimulator_->Reset();
            resetPending_ = false;
        }
        mySimulator_->Update();
    });
    ticking_ = false;
    // Said once, not every 25 ms.
    if (!ran) {
        // A false result stops the timer until SetAutoUpdate starts it again.
        updateTimer_->stop();
    }
}

PersistentPicture* LumetSimulatorControl::LightPicture(int32_t index) const {
    // Index 0 gives the hidden template; indices out of range give null.
    return index >= 0 && index < static_cast<int32_t>(lightPicture_.size()) ? lightPicture_[index] : nullptr;
}

int32_t LumetSimulatorControl::LightX(int32_t channel) const {
    // Offsets are from the canvas centre in pixels; channels without a light read 0.
    return LightExists(channel) ? lightX_[channel] : 0;
}

int32_t LumetSimulatorControl::LightY(int32_t channel) const {
    return LightExists(channel) ? lightY_[channel] : 0;
}

QPushButton* LumetSimulatorControl::LightChannelButton(int32_t channel) const {
    return channel >= 1 && channel <= kButtonCount ? lightChannelButton_[channel - 1] : nullptr;
}

void LumetSimulatorControl::MySimulator_BrightnessChanged(int32_t channel) {
    // The model may report brightness before Ready has built the lights; DrawLight skips those.
    DrawLight(channel);
}

void LumetSimulatorControl::MySimulator_Ready() {
    // Lights come first so that ResetToDefaults finds one picture per channel.
    CreateLights(mySimulator_->ChannelCount());
    ResetToDefaults();
}

void LumetSimulatorControl::CreateLights(int32_t count) {
    // dragIndex_ returns to 0, no light dragged, since the dragged light may be removed below.
    dragIndex_ = 0;
    // Lights above count are removed from the end, leaving the template: 4 pictures (template and
    // 3 lights) with count 1 lose lights 3 and 2. deleteLater leaves the deletion to the event
    // loop.
    while (static_cast<int32_t>(lightPicture_.size()) - 1 > count) {
        PersistentPicture* light = lightPicture_.back();
        lightPicture_.pop_back();
        light->removeEventFilter(this);
        light->hide();
        light->deleteLater();
    }
    const PersistentPicture* lightTemplate = lightPicture_.front();
    // New lights copy the template; with 4 pictures and count 5, lights 4 and 5 are made.
    for (int32_t k = static_cast<int32_t>(lightPicture_.size()); k <= count; ++k) {
        auto* light = static_cast<PersistentPicture*>(
            LightFactory().Create(PersistentPicture::kClassName, QString("LightPicture%1").arg(k), canvas_));
        light->SetBackColor(lightTemplate->BackColor());
        light->SetPictureSize(lightTemplate->width(), lightTemplate->height());
        light->setToolTip(QString("Channel %1").arg(k));
        light->installEventFilter(this);
        light->raise();
        lightPicture_.push_back(light);
    }
    // Every offset, old lights included, restarts at 0, the canvas centre.
    lightX_.assign(static_cast<size_t>(count) + 1, 0);
    lightY_.assign(static_cast<size_t>(count) + 1, 0);
}

void LumetSimulatorControl::ResetToDefaults() {
    // Every named image is reset and cached afresh under its name, the background first and then
    // one per light, and each picture setting is rewritten with an empty text.
    pictures_.clear();
    QVLib::ResetImage();
    qvstr::OwnedBstr background(u"Background");
    QVLib::CacheImage(background.address());
    pictures_[QStringLiteral("Background")] = PictureSetting{QString(), true};
    // n counts the lights without the template; with n = 0 the loop is skipped, so the angle never
    // divides by zero.
    const int32_t n = static_cast<int32_t>(lightPicture_.size()) - 1;
    for (int32_t k = 1; k <= n; ++k) {
        QVLib::ResetImage();
        qvstr::OwnedBstr name(LightName(k).toStdU16String());
        QVLib::CacheImage(name.address());
        pictures_[LightName(k)] = PictureSetting{QString(), true};
        // Light k gets the angle k * 6.283 / n radians: with n = 4, light 2 gets 3.1415, so it
        // sits at about (-150, 0).
        lightX_[k] = static_cast<int32_t>(std::nearbyint(std::cos(k * 6.283 / n) * kDefaultRadius));
        lightY_[k] = static_cast<int32_t>(std::nearbyint(std::sin(k * 6.283 / n) * kDefaultRadius));
        // Drawn for its new size, then placed; the drawing below blends it in at that place.
        DrawLight(k);
        PlaceLight(k);
        lightPicture_[k]->show();
    }
    // The canvas takes the button colour of the widget's palette; the background is drawn before
    // all lights, which blend with it.
    SetBackColor(static_cast<int32_t>(QVRgbValue::Of(palette().color(QPalette::Button)).value()));
    DrawBackground();
    DrawAllLights();
}

// From an offset to a left edge: on a 400 pixel canvas a 50 pixel picture at x = 0 starts at 175.
int32_t LumetSimulatorControl::CanvasLeft(int32_t x, int32_t width) const {
    return x + (canvas_->width() - width) / 2;
}

int32_t LumetSimulatorControl::CanvasTop(int32_t y, int32_t height) const {
    return y + (canvas_->height() - height) / 2;
}

// The inverse of CanvasLeft: left 175 gives back 0 in the same case.
int32_t LumetSimulatorControl::PixelX(int32_t left, int32_t width) const {
    return left - (canvas_->width() - width) / 2;
}

int32_t LumetSimulatorControl::PixelY(int32_t top, int32_t height) const {
    return top - (canvas_->height() - height) / 2;
}

// Clamps edge to [0, extent - pictureExtent]: 380 on a 400 pixel canvas for a 50 pixel light
// becomes 350; a picture larger than the canvas gets the negative upper bound.
int32_t LumetSimulatorControl::LimitToCanvas(int64_t edge, int32_t extent, int32_t pictureExtent) {
    return static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>(edge, 0), int64_t{extent} - pictureExtent));
}

bool LumetSimulatorControl::LightExists(int32_t channel) const {
    // Index 0 is the template, so it never counts as a light.
    return channel >= 1 && channel < static_cast<int32_t>(lightPicture_.size());
}

void LumetSimulatorControl::PlaceLight(int32_t channel) {
    if (!LightExists(channel)) {
        return;
    }
    PersistentPicture* light = lightPicture_[channel];
    // Offsets come from documents and may lie anywhere in 32 bits.
    const int64_t left = int64_t{lightX_[channel]} + (canvas_->width() - light->width()) / 2;
    const int64_t top = int64_t{lightY_[channel]} + (canvas_->height() - light->height()) / 2;
    // The position is clamped, but lightX_ and lightY_ keep the offsets as given.
    light->move(LimitToCanvas(left, canvas_->width(), light->width()),
                LimitToCanvas(top, canvas_->height(), light->height()));
}

void LumetSimulatorControl::CenterPlane() {
    planePicture_->move(CanvasLeft(0, planePicture_->width()), CanvasTop(0, planePicture_->height()));
}

void LumetSimulatorControl::DrawBackground() {
    qvstr::OwnedBstr background(u"Background");
    QVLib::UncacheImage(background.address());
    int32_t w = 0;
    int32_t h = 0;
    QVLib::GetImageSizes(&w, &h);
    // The plane is sized to the background image before its bitmap is taken, then centred.
    planePicture_->SetPictureSize(w, h);
    QvBitmap bitmap = planePicture_->Bitmap();
    QVLib::GetImage(&bitmap);
    planePicture_->RefreshPicture();
    CenterPlane();
}

// Returns the colour DrawLight tints with, after sizing the light to its named image.
QVRgbValue LumetSimulatorControl::SizeLight(int32_t channel) {
    PersistentPicture* light = lightPicture_[channel];
    const QVRgbValue c = mySimulator_->Colorization(channel);
    qvstr::OwnedBstr name(LightName(channel).toStdU16String());
    QVLib::UncacheImage(name.address());
    int32_t w = 0;
    int32_t h = 0;
    QVLib::GetImageSizes(&w, &h);
    if (w != 0 && h != 0) {
        light->SetPictureSize(w, h);
    } else {
        // No picture: a square of the light's colour.
        light->SetBackColor(c.ToQColor());
        light->SetPictureSize(kNoPictureSize, kNoPictureSize);
    }
    return c;
}

void LumetSimulatorControl::DrawLight(int32_t channel) {
    if (!LightExists(channel)) {
        return;
    }
    PersistentPicture* light = lightPicture_[channel];
    qvstr::OwnedBstr name(LightName(channel).toStdU16String());
    // SizeLight runs first: it uncaches the light's image, which the tint and the blend then use.
    const QVRgbValue c = SizeLight(channel);
    QVLib::ColorizeImage(c.Red, c.Green, c.Blue);
    // Black pixels of the untinted picture show the background beneath, or the canvas colour.
    QVRgbValue b;
    b.FromColor(backColor_);
    qvstr::OwnedBstr background(u"Background");
    // The offsets place the light on the background picture: a light at (180, 90) over a plane at
    // (100, 50) takes the background from (80, 40).
    QVLib::MakeTransparentImage(name.address(), background.address(), light->x() - planePicture_->x(),
                                light->y() - planePicture_->y(), 0, 0, 0, b.Red, b.Green, b.Blue);
    QvBitmap bitmap = light->Bitmap();
    QVLib::GetImage(&bitmap);
    light->RefreshPicture();
}

void LumetSimulatorControl::DrawAllLights() {
    for (int32_t k = 1; k <= mySimulator_->ChannelCount(); ++k) {
        DrawLight(k);
    }
}

void LumetSimulatorControl::Canvas_Resize() {
    CenterPlane();
    // Lights are redrawn after placing, since the background under each may have moved with the
    // plane.
    for (int32_t k = 1; k <= mySimulator_->ChannelCount(); ++k) {
        PlaceLight(k);
        DrawLight(k);
    }
}

void LumetSimulatorControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The options frame keeps to the bottom-right corner; the checks frame is centred on its
    // height but never runs past the bottom.
    optionsFrame_->move(width() - optionsFrame_->width(), height() - optionsFrame_->height());
    checksFrame_->move(checksFrame_->x(),
                       std::min(optionsFrame_->y() + (optionsFrame_->height() - checksFrame_->height()) / 2,
                                height() - checksFrame_->height()));
    const QSize before = canvas_->size();
    // The canvas fills the width and the height above the options frame less a gap, never
    // negative; only a change of size re-centres and redraws.
    canvas_->setGeometry(canvas_->x(), canvas_->y(), width(), std::max(0, optionsFrame_->y() - kGap));
    if (canvas_->size() != before) {
        Canvas_Resize();
    }
}

bool LumetSimulatorControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvas_) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            ShowCanvasMenu();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    for (int32_t k = 1; k < static_cast<int32_t>(lightPicture_.size()); ++k) {
        if (watched == lightPicture_[k]) {
            bool handled = false;
            // handled stays false when the handler does not run, so the event then goes on to the
            // light.
            RunFromEventLoop([&] { handled = LightMouseEvent(k, event); });
            return handled;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool LumetSimulatorControl::LightMouseEvent(int32_t channel, QEvent* event) {
    PersistentPicture* light = lightPicture_[channel];
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A left press during a drag is ignored, on any light; the grab point is kept in the
            // light's own coordinates.
            if (mouse->button() == Qt::LeftButton && dragIndex_ == 0) {
                dragIndex_ = channel;
                lightDrag_.Begin([this] { Commit(); });
                const QPoint grab = mouse->position().toPoint();
                dragX_ = grab.x();
                dragY_ = grab.y();
            } else if (mouse->button() == Qt::RightButton) {
                ShowLightMenu(channel);
            }
            return true;
        }
        case QEvent::MouseMove: {
            if (dragIndex_ != channel) {
                return false;
            }
            const QPoint pointer = static_cast<QMouseEvent*>(event)->position().toPoint();
            // The light moves by how far the pointer is from the grab point: a light at (100, 80)
            // grabbed at (10, 10) with the pointer now at (15, 12) moves to (105, 82), clamped to
            // the canvas.
            light->move(
                LimitToCanvas(int64_t{light->x()} + pointer.x() - dragX_, canvas_->width(), light->width()),
                LimitToCanvas(int64_t{light->y()} + pointer.y() - dragY_, canvas_->height(),
                              light->height()));
            // It is redrawn because the background beneath it changed.
            DrawLight(channel);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && dragIndex_ == channel) {
                EndDrag(channel);
            }
            // Every release on a light is consumed, ending the drag only for the left button on
            // the light being dragged.
            return true;
        default:
            return false;
    }
}

void LumetSimulatorControl::ShowCanvasMenu() {
    // Commit runs before any menu opens; popup returns at once, so the actions read menuChannel_
    // later, and 0 marks the canvas.
    Commit();
    menuChannel_ = 0;
    mnuCanvas_->popup(QCursor::pos());
}

void LumetSimulatorControl::ShowLightMenu(int32_t channel) {
    Commit();
    menuChannel_ = channel;
    mnuLight_->popup(QCursor::pos());
}
