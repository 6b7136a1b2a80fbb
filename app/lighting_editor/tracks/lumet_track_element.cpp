#include "app/lighting_editor/tracks/lumet_track_element.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <cmath>
#include <iterator>

#include "app/core/prompt_service.h"
#include "app/core/qv_utilities.h"
#include "app/core/twips.h"
#include "app/lighting_editor/tracks/qv_rgb_value.h"

namespace {

// The strip's two pictures, 6 x 48 pixels: a grey ramp from 248 at the top to 1 at the bottom, and
// for an on/off segment white above black. Every segment shows one of the same two.
QPixmap StripPicture(bool binary) {
    const QString key = binary ? QStringLiteral("LumetTrackElement.BinaryStrip")
                               : QStringLiteral("LumetTrackElement.NonbinaryStrip");
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    QImage image(6, 48, QImage::Format_RGB32);
    for (int row = 0; row < 48; ++row) {
        const int level =
            binary ? (row < 24 ? 255 : 0) : static_cast<int>(std::lround(248.0 - row * 247.0 / 47.0));
        for (int x = 0; x < 6; ++x) {
            image.setPixel(x, row, qRgb(level, level, level));
        }
    }
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

double TwipsOf(double pixels) {
    return pixels * Twips::kPerPixel;
}

bool LeavesTheWindow(Qt::FocusReason reason) {
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

// The part of the widget that its ancestors leave on the screen, in its own coordinates.
QRect VisiblePart(const QWidget* widget) {
    QRect part = widget->rect();
    QPoint origin;
    for (const QWidget* w = widget; !part.isEmpty() && !w->isWindow() && w->parentWidget() != nullptr;
         w = w->parentWidget()) {
        origin += w->pos();
        part &= w->parentWidget()->rect().translated(-origin);
    }
    return part;
}

// Qt weighs each widget waiting for a repaint against all its later siblings, so thousands of
// segments asking at once (a track shown, a colour changed) would cost the square of their number.
// A segment or part asks only for what its ancestors leave on the screen, all Qt would paint of it.
void UpdateVisiblePart(QWidget* widget) {
    const QRect visible = VisiblePart(widget);
    if (!visible.isEmpty()) {
        widget->update(visible);
    }
}

}  // namespace

class LumetTrackElement::InHandler {
  public:
    explicit InHandler(LumetTrackElement* segment) : depth_(segment->handlerDepth_) { ++depth_; }
    ~InHandler() { --depth_; }
    InHandler(const InHandler&) = delete;
    InHandler& operator=(const InHandler&) = delete;

  private:
    int& depth_;
};

LumetTrackElement::LumetTrackElement(QWidget* parent) : TwipsWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    // The segment paints all of itself, but is not declared opaque: Qt checks every move of an opaque
    // widget on the screen against all its siblings, so laying out a track whose segments all show
    // (zoomed to fit) would cost the square of their number. The track below is painted in one.

    // Only the grip is built up front: a document can hold thousands of segments, most of them
    // never wide enough for the panel, never selected and never given a menu.
    DragArea = new QWidget(this);
    DragArea->setObjectName(QStringLiteral("DragArea"));
    DragArea->setCursor(Qt::SizeHorCursor);
    // The grip and the panel paint their own background (eventFilter) rather than have Qt fill it:
    // a filled widget counts as opaque, and Qt gathers the opaque parts of every segment of a track
    // into one region, anew after each layout, at a cost that grows with the square of their number.
    DragArea->setBackgroundRole(QPalette::Button);
    DragArea->installEventFilter(this);
    PlaceInTwips(DragArea, 0, 0, kGripWidth, 975);
    ArrangeParts();
}

void LumetTrackElement::BuildPanel() {
    if (picOptions != nullptr) {
        return;
    }
    picOptions = new QWidget(this);
    picOptions->setObjectName(QStringLiteral("picOptions"));
    picOptions->setBackgroundRole(QPalette::Button);

    GradientPicture = new QLabel(picOptions);
    GradientPicture->setObjectName(QStringLiteral("GradientPicture"));
    GradientPicture->setScaledContents(true);
    PlaceInTwips(GradientPicture, 0, 0, kStripWidth, kStripHeight);
    UpdateStripPicture();

    QFont small = font();
    small.setPixelSize(11);
    const struct {
        const char* text;
        int left, top, width;
    } labels[4] = {
        {"Brightness", 180, 60, 900}, {"Time", 180, 420, 900}, {"%", 1560, 60, 315}, {"s", 1560, 420, 315}};
    for (int i = 0; i < 4; ++i) {
        Label1[i] = new QLabel(QString::fromLatin1(labels[i].text), picOptions);
        Label1[i]->setFont(small);
        PlaceInTwips(Label1[i], labels[i].left, labels[i].top, labels[i].width, 285);
    }

    txtBrightness = new QLineEdit(brightnessText_, picOptions);
    txtBrightness->setObjectName(QStringLiteral("txtBrightness"));
    txtTime = new QLineEdit(timeText_, picOptions);
    txtTime->setObjectName(QStringLiteral("txtTime"));
    brightnessText_.clear();
    timeText_.clear();
    for (QLineEdit* box : {txtBrightness, txtTime}) {
        box->setFont(small);
        box->setFrame(false);
        box->setTextMargins(0, 0, 0, 0);
        box->setEnabled(boxesEnabled_);
        box->installEventFilter(this);
    }
    PlaceInTwips(txtBrightness, 1080, 60, 495, 285);
    PlaceInTwips(txtTime, 1080, 420, 495, 285);
    // In the focus chain the whole panel follows its segment, as if it had been built with it. Qt
    // moves a widget in the chain past the widgets before it that take no focus: the parts of every
    // panel built before, left at the chain's end, would make each move cost their number. The
    // parts that take no focus are moved too, given a focus policy only while they are moved.
    QWidget* const parts[] = {picOptions, GradientPicture, Label1[0],     Label1[1],
                              Label1[2],  Label1[3],       txtBrightness, txtTime};
    constexpr size_t kParts = std::size(parts);
    bool noFocus[kParts];
    for (size_t i = 0; i < kParts; ++i) {
        noFocus[i] = parts[i]->focusPolicy() == Qt::NoFocus;
        if (noFocus[i]) {
            parts[i]->setFocusPolicy(Qt::ClickFocus);
        }
    }
    for (size_t i = 0; i < kParts; ++i) {
        setTabOrder(i == 0 ? this : parts[i - 1], parts[i]);
    }
    for (size_t i = 0; i < kParts; ++i) {
        if (noFocus[i]) {
            parts[i]->setFocusPolicy(Qt::NoFocus);
        }
    }
    // The colour follows the typing at once, before anything is committed.
    connect(txtBrightness, &QLineEdit::textChanged, this, [this] { UpdateBackColor(); });
    // What the user types, drops or pastes (not what the segment shows of its own) is an edit in
    // progress until it is validated, wherever the focus is.
    connect(txtBrightness, &QLineEdit::textEdited, this, [this] {
        brightnessEdited_ = true;
        NotePending();
    });
    connect(txtTime, &QLineEdit::textEdited, this, [this] {
        timeEdited_ = true;
        NotePending();
    });

    for (QWidget* part : {picOptions, static_cast<QWidget*>(GradientPicture)}) {
        part->installEventFilter(this);
    }
    for (QLabel* label : Label1) {
        label->installEventFilter(this);
    }
    ArrangeParts();
    picOptions->show();
    // The outline stays above the panel.
    if (SelectionShape != nullptr) {
        SelectionShape->raise();
    }
}

void LumetTrackElement::RequestPanel() {
    // A replay or a zoom can widen thousands of segments and narrow them again before the event
    // loop runs; only a segment that still shows its panel then builds it.
    if (panelRequested_ || !isVisible()) {
        return;
    }
    panelRequested_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            panelRequested_ = false;
            if (picOptions == nullptr && panelShown && isVisible()) {
                BuildPanel();
            }
        },
        Qt::QueuedConnection);
}

void LumetTrackElement::BuildOutline() {
    if (SelectionShape != nullptr) {
        return;
    }
    SelectionShape = new QWidget(this);
    SelectionShape->setObjectName(QStringLiteral("SelectionShape"));
    SelectionShape->setAttribute(Qt::WA_TransparentForMouseEvents);
    SelectionShape->hide();
    SelectionShape->installEventFilter(this);
    PlaceInTwips(SelectionShape, 0, 0, gripShown ? TwipsWidth() - kGripWidth : 0, TwipsHeight());
}

void LumetTrackElement::BuildMenu() {
    if (mnuPopup != nullptr) {
        return;
    }
    mnuPopup = new QMenu(this);
    connect(mnuPopup->addAction(tr("Change &Brightness...")), &QAction::triggered, this,
            [this] { ChangeBrightnessFromBox(); });
    connect(mnuPopup->addAction(tr("Change Ti&me...")), &QAction::triggered, this,
            [this] { ChangeTimeFromBox(); });
    mnuPopup->addSeparator();
    const struct {
        const char* text;
        const char* note;
    } items[] = {{"&Add", "AddSegment"},    {"&Insert", "InsertSegment"}, {"&Delete", "DeleteSegment"},
                 {nullptr, nullptr},        {"Cu&t", "CutSegment"},       {"&Copy", "CopySegment"},
                 {"&Paste", "PasteSegment"}};
    for (const auto& item : items) {
        if (item.text == nullptr) {
            mnuPopup->addSeparator();
            continue;
        }
        QAction* action = mnuPopup->addAction(QString::fromLatin1(item.text));
        const QString note = QString::fromLatin1(item.note);
        connect(action, &QAction::triggered, this, [this, note] { Notify(note); });
        mnuPaste = action;
    }
}

QLineEdit* LumetTrackElement::BrightnessBox() {
    BuildPanel();
    return txtBrightness;
}

QLineEdit* LumetTrackElement::TimeBox() {
    BuildPanel();
    return txtTime;
}

QWidget* LumetTrackElement::OptionsPanel() {
    BuildPanel();
    return picOptions;
}

QLabel* LumetTrackElement::Strip() {
    BuildPanel();
    return GradientPicture;
}

QWidget* LumetTrackElement::SelectionOutline() {
    BuildOutline();
    return SelectionShape;
}

QMenu* LumetTrackElement::PopupMenu() {
    BuildMenu();
    return mnuPopup;
}

QAction* LumetTrackElement::PasteItem() {
    BuildMenu();
    return mnuPaste;
}

QString LumetTrackElement::BrightnessText() const {
    return txtBrightness != nullptr ? txtBrightness->text() : brightnessText_;
}

QString LumetTrackElement::TimeText() const {
    return txtTime != nullptr ? txtTime->text() : timeText_;
}

void LumetTrackElement::SetBrightnessText(const QString& text) {
    if (txtBrightness != nullptr) {
        // Its textChanged updates the colour.
        txtBrightness->setText(text);
    } else if (text != brightnessText_) {
        brightnessText_ = text;
        UpdateBackColor();
    }
}

void LumetTrackElement::SetTimeText(const QString& text) {
    if (txtTime != nullptr) {
        txtTime->setText(text);
    } else {
        timeText_ = text;
    }
}

void LumetTrackElement::SetBrightness(int32_t value) {
    const int32_t v = ClampBrightness(value);
    if (v != brightness_) {
        brightness_ = v;
        ShowBrightness(v);
        emit BrightnessChanged(v);
    }
    UpdateBackColor();
}

void LumetTrackElement::SetBinary(bool value) {
    if (value == binary_) {
        return;
    }
    binary_ = value;
    UpdateStripPicture();
    SetBrightness(brightness_);
    SetTime(time_);
}

void LumetTrackElement::SetSelected(bool value) {
    selected_ = value;
    UpdateSelectionShape();
    Notify(QStringLiteral("SelectionChanged"));
}

void LumetTrackElement::SetTimeScale(float value) {
    timeScale_ = value;
    SetWidthFromTime(time_);
}

void LumetTrackElement::SetTime(double value) {
    const double t = ClampTime(value);
    ShowTime(t);
    if (t != time_) {
        time_ = t;
        SetWidthFromTime(t);
        emit TimeChanged(t);
        Notify(QStringLiteral("TrackResized"));
    }
}

void LumetTrackElement::SetLightColor(uint32_t value) {
    lightColor_ = value;
    UpdateBackColor();
}

void LumetTrackElement::Initialize(uint32_t newLightColor, double newTimeScale, double newTime,
                                   int32_t newBrightness) {
    timeScale_ = static_cast<float>(newTimeScale);
    initializing = true;
    lightColor_ = newLightColor;
    time_ = ClampTime(newTime);
    brightness_ = ClampBrightness(newBrightness);
    ShowBrightness(brightness_);
    UpdateBackColor();
    ShowTime(time_);
    SetWidthFromTime(time_);
}

void LumetTrackElement::InitializeComplete() {
    initializing = false;
    ArrangeParts();
}

void LumetTrackElement::Commit() {
    CommitBrightness();
    CommitTime();
}

void LumetTrackElement::CommitPending() {
    pendingNoted_ = false;
    if (dragging) {
        dragging = false;
        drag_.End();
        CommitTime();
    } else if (gradientDragging) {
        gradientDragging = false;
        drag_.End();
        CommitBrightness();
    }
    if (brightnessEdited_) {
        CommitBrightness();
    }
    if (timeEdited_) {
        CommitTime();
    }
}

void LumetTrackElement::NotePending() {
    if (!pendingNoted_) {
        pendingNoted_ = true;
        Notify(QStringLiteral("EditPending"));
    }
}

void LumetTrackElement::ShowStored() {
    brightnessEdited_ = false;
    timeEdited_ = false;
    ShowBrightness(brightness_);
    ShowTime(time_);
    UpdateBackColor();
    // A drag shows its time in the width too.
    if (WidthFromTime(timeScale_, time_) != TwipsWidth()) {
        SetWidthFromTime(time_);
        Notify(QStringLiteral("TrackResized"));
    }
}

int32_t LumetTrackElement::ClampBrightness(int32_t v) const {
    if (binary_) {
        return v >= 50 ? 100 : 0;
    }
    return v < 0 ? 0 : (v > 100 ? 100 : v);
}

double LumetTrackElement::ClampTime(double t) {
    if (!(t >= kMinTime)) {
        return kMinTime;
    }
    if (t > kMaxTime) {
        return kMaxTime;
    }
    return std::floor(t * 100 + 0.00001) / 100;
}

QString LumetTrackElement::FormatTime(double t) {
    return QLocale().toString(ClampTime(t), 'f', 2);
}

int32_t LumetTrackElement::BrightnessOfText(const QString& text) const {
    // Clamped while still a double, so a huge number cannot overflow the integer.
    double v = QVLib::LeadingNumber(text);
    v = std::isnan(v) ? 0 : std::fmax(-1000.0, std::fmin(1000.0, v));
    return ClampBrightness(static_cast<int32_t>(std::nearbyint(v)));
}

double LumetTrackElement::TimeOfText(const QString& text) {
    return ClampTime(QVLib::ParseDouble(text));
}

void LumetTrackElement::Notify(const QString& messageType, QVariant& e) {
    if (messenger_) {
        // The menu's items reach here from outside the segment's events.
        const InHandler inHandler(this);
        messenger_->Notify(messageType, this, e);
    }
}

void LumetTrackElement::Notify(const QString& messageType) {
    QVariant nothing;
    Notify(messageType, nothing);
}

void LumetTrackElement::ShowBrightness(int32_t v) {
    const QString text = QString::number(v);
    if (BrightnessText() != text) {
        SetBrightnessText(text);
    }
}

bool LumetTrackElement::ShowTime(double t) {
    const QString s = FormatTime(t);
    if (TimeText() == s) {
        return false;
    }
    SetTimeText(s);
    return true;
}

int LumetTrackElement::WidthFromTime(float timeScale, double t) {
    const double w = std::nearbyint(static_cast<double>(timeScale) * t);
    // Far beyond any real width, but the integer must not overflow nor the widget outgrow Qt.
    return static_cast<int>(std::fmax(0.0, std::fmin(w, double{kMaxTwips})));
}

void LumetTrackElement::SetWidthFromTime(double t) {
    const int width = WidthFromTime(timeScale_, t);
    if (width != TwipsWidth()) {
        SetTwipsWidth(width);
    }
}

void LumetTrackElement::UpdateBackColor() {
    const int32_t b = BrightnessOfText(BrightnessText());
    const uint32_t colour = QVRgbValue::Of(lightColor_).Attenuate(b).value();
    if (colour != backColor_) {
        backColor_ = colour;
        UpdateVisiblePart(this);
    }
}

void LumetTrackElement::TwipsResized() {
    ArrangeParts();
}

void LumetTrackElement::ArrangeParts() {
    const int W = TwipsWidth();
    const int H = TwipsHeight();
    // The grip and the panel are hidden by giving them no size: showing a widget asks the window
    // system where the pointer is, once per widget, which a zoom of thousands of segments would feel.
    gripShown = W >= kGripWidth;
    PlaceInTwips(DragArea, W - kGripWidth, 0, gripShown ? kGripWidth : 0, gripShown ? H : 0);
    const int avail = gripShown ? W - kGripWidth : W;
    const bool fits = kPanelHeight <= H;
    const bool textEnabled = avail >= kPanelWidth && fits && isEnabled();
    const bool panelVisible = avail >= kStripPanelWidth && fits && isEnabled();
    const int panelWidth = textEnabled ? kPanelWidth : kStripPanelWidth;
    if (!initializing) {
        boxesEnabled_ = textEnabled;
        if (txtBrightness != nullptr) {
            txtBrightness->setEnabled(textEnabled);
            txtTime->setEnabled(textEnabled);
        }
        panelShown = panelVisible;
    }
    if (picOptions != nullptr) {
        PlaceInTwips(picOptions, static_cast<int>(std::nearbyint((avail - panelWidth) / 2.0)),
                     static_cast<int>(std::nearbyint((H - kPanelHeight) / 2.0)), panelShown ? panelWidth : 0,
                     panelShown ? kPanelHeight : 0);
    } else if (panelShown) {
        RequestPanel();
    }
    if (SelectionShape != nullptr) {
        PlaceInTwips(SelectionShape, 0, 0, gripShown ? W - kGripWidth : 0, H);
    }
}

void LumetTrackElement::UpdateSelectionShape() {
    QVariant e(false);
    Notify(QStringLiteral("SelectionStateDesired"), e);
    const bool visible = TwipsWidth() >= kGripWidth && selected_ && e.toBool();
    if (SelectionShape == nullptr) {
        if (!visible) {
            return;
        }
        BuildOutline();
    }
    if (SelectionShape->isHidden() == visible) {
        SelectionShape->setVisible(visible);
    }
}

void LumetTrackElement::UpdateStripPicture() {
    if (GradientPicture != nullptr) {
        GradientPicture->setPixmap(StripPicture(binary_));
    }
}

void LumetTrackElement::CommitBrightness() {
    brightnessEdited_ = false;
    const int32_t v = BrightnessOfText(BrightnessText());
    ShowBrightness(v);
    if (v != brightness_) {
        QVariant e(v);
        Notify(QStringLiteral("BrightnessChanged"), e);
    }
}

void LumetTrackElement::CommitTime() {
    timeEdited_ = false;
    const double t = TimeOfText(TimeText());
    ShowTime(t);
    if (t != time_) {
        QVariant e(t);
        Notify(QStringLiteral("TimeChanged"), e);
    }
}

void LumetTrackElement::ApplySelectionRule(bool withModifiers) {
    if (withModifiers && QVKeyboard::IsShiftDown()) {
        Notify(QStringLiteral("SelectRange"));
    } else if (withModifiers && QVKeyboard::IsCtrlDown()) {
        SetSelected(!selected_);
    } else {
        Notify(QStringLiteral("SelectOnly"));
    }
}

void LumetTrackElement::FocusEntered(Qt::FocusReason reason) {
    if (focusEntered) {
        return;
    }
    focusEntered = true;
    // Qt gives the focus before it delivers the press: the press must not apply the rule again.
    pressBroughtFocus = reason == Qt::MouseFocusReason;
    // Shift and Ctrl belong to a click. The focus the editor gives after a command of its own (Ctrl+X
    // is still held when Cut focuses the next segment) or a key gives selects the segment alone.
    ApplySelectionRule(pressBroughtFocus);
}

void LumetTrackElement::FocusLeft() {
    const QWidget* now = QApplication::focusWidget();
    if (now != this && !isAncestorOf(now)) {
        focusEntered = false;
        pressBroughtFocus = false;
    }
}

void LumetTrackElement::LeftPressOnPart() {
    if (pressBroughtFocus) {
        pressBroughtFocus = false;
        return;
    }
    if (focusEntered) {
        ApplySelectionRule(true);
    }
}

void LumetTrackElement::focusInEvent(QFocusEvent* event) {
    FocusEntered(event->reason());
    TwipsWidget::focusInEvent(event);
}

void LumetTrackElement::focusOutEvent(QFocusEvent* event) {
    if (!LeavesTheWindow(event->reason())) {
        Commit();
        FocusLeft();
    }
    TwipsWidget::focusOutEvent(event);
}

double LumetTrackElement::InGripFrame(double xTwips) const {
    // The grip's left edge in twips, not its rounded pixel edge: the drag then follows the pointer
    // exactly, and a drag back to where it began ends at the time it began with.
    return xTwips - (TwipsWidth() - kGripWidth);
}

void LumetTrackElement::GripPress(double xTwips) {
    LeftPressOnPart();
    dragging = true;
    drag_.Begin([this] { CommitPending(); });
    NotePending();
    dragWidth = static_cast<float>(TwipsWidth());
    dragStartX = static_cast<float>(InGripFrame(xTwips));
}

void LumetTrackElement::GripMove(double xTwips) {
    if (!dragging) {
        return;
    }
    dragWidth = dragWidth + static_cast<float>(InGripFrame(xTwips)) - dragStartX;
    if (dragWidth < 0) {
        dragWidth = 0;
    }
    const double t = ClampTime(dragWidth / timeScale_);
    if (ShowTime(t)) {
        SetWidthFromTime(t);
        if (dragWidth > TwipsWidth()) {
            dragWidth = static_cast<float>(TwipsWidth());
        }
        Notify(QStringLiteral("TrackResized"));
    }
}

void LumetTrackElement::GripRelease() {
    if (!dragging) {
        return;
    }
    dragging = false;
    drag_.End();
    if (TimeOfText(TimeText()) != time_) {
        CommitTime();
    }
}

void LumetTrackElement::ApplyStrip(double yTwips) {
    const auto height = static_cast<int64_t>(std::nearbyint(TwipsOf(GradientPicture->height())));
    if (height <= 0) {
        return;
    }
    const double scaled = std::fmax(-1.0e12, std::fmin(1.0e12, std::nearbyint(yTwips * 116)));
    const int64_t v = 108 - static_cast<int64_t>(scaled) / height;
    const int32_t clamped = ClampBrightness(static_cast<int32_t>(v < -1000 ? -1000 : (v > 1000 ? 1000 : v)));
    SetBrightnessText(QString::number(clamped));
    UpdateBackColor();
}

void LumetTrackElement::ShowPopup(const QPoint& globalPos) {
    if (dragging || gradientDragging) {
        return;
    }
    Notify(QStringLiteral("FocusRequested"));
    Commit();
    QVariant state(false);
    Notify(QStringLiteral("PasteStateRequested"), state);
    BuildMenu();
    mnuPaste->setEnabled(state.toBool());
    mnuPopup->popup(globalPos);
}

void LumetTrackElement::ChangeBrightnessFromBox() {
    const auto answer = PromptService::Current().Input(
        {tr("Change Brightness"), tr("What percent brightness should this segment be? "), BrightnessText()});
    if (answer && *answer != BrightnessText()) {
        SetBrightnessText(*answer);
        CommitBrightness();
    }
}

void LumetTrackElement::ChangeTimeFromBox() {
    const QString prompt = tr("How many seconds should this segment take? ") + QStringLiteral("(minimum ") +
                           FormatTime(kMinTime) + QStringLiteral(", maximum ") + FormatTime(kMaxTime) +
                           QStringLiteral(")");
    const auto answer = PromptService::Current().Input({tr("Change Time"), prompt, TimeText()});
    if (answer && *answer != TimeText()) {
        SetTimeText(*answer);
        CommitTime();
    }
}

void LumetTrackElement::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        ArrangeParts();
    }
    TwipsWidget::changeEvent(event);
}

bool LumetTrackElement::event(QEvent* event) {
    // The deletion is not counted as the segment's own code: nothing of the segment is left after it.
    if (event->type() == QEvent::DeferredDelete) {
        return TwipsWidget::event(event);
    }
    const InHandler inHandler(this);
    if (event->type() == QEvent::Show && panelShown && picOptions == nullptr) {
        RequestPanel();
    }
    // Every widget shown asks for its repaint this way (its region is Qt's own; the whole widget
    // covers it).
    if (event->type() == QEvent::UpdateLater) {
        UpdateVisiblePart(this);
        return true;
    }
    return TwipsWidget::event(event);
}

bool LumetTrackElement::eventFilter(QObject* watched, QEvent* event) {
    const InHandler inHandler(this);
    const auto type = event->type();
    if (type == QEvent::UpdateLater) {
        UpdateVisiblePart(static_cast<QWidget*>(watched));
        return true;
    }
    if (watched == txtBrightness || watched == txtTime) {
        if (type == QEvent::FocusIn) {
            FocusEntered(static_cast<QFocusEvent*>(event)->reason());
        } else if (type == QEvent::FocusOut && !LeavesTheWindow(static_cast<QFocusEvent*>(event)->reason())) {
            // Validation on leaving the box; it never keeps the focus there.
            if (watched == txtBrightness) {
                CommitBrightness();
            } else {
                CommitTime();
            }
            FocusLeft();
        } else if (type == QEvent::MouseButtonPress) {
            pressBroughtFocus = false;
        }
        return false;
    }
    if (type == QEvent::Paint &&
        (watched == DragArea || watched == SelectionShape || watched == picOptions)) {
        auto* part = static_cast<QWidget*>(watched);
        QPainter painter(part);
        if (part != SelectionShape) {
            painter.fillRect(part->rect(), part->palette().brush(part->backgroundRole()));
        }
        if (part == DragArea) {
            const int h = part->height();
            painter.setPen(palette().color(QPalette::Light));
            painter.drawLine(1, 0, 1, h);
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawLine(part->width() - 1, 0, part->width() - 1, h);
        } else if (part == SelectionShape) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRect(QRectF(part->rect()).adjusted(1, 1, -1, -1));
        }
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == DragArea) {
        const double x = TwipsOf(DragArea->mapTo(this, mouse->position()).x());
        if (type == QEvent::MouseButtonPress) {
            if (mouse->button() == Qt::LeftButton) {
                GripPress(x);
            } else {
                pressBroughtFocus = false;
            }
        } else if (type == QEvent::MouseMove) {
            GripMove(x);
        } else if (mouse->button() == Qt::LeftButton) {
            GripRelease();
        }
        return true;
    }
    if (watched == GradientPicture && mouse->button() != Qt::RightButton) {
        const double y = TwipsOf(mouse->position().y());
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            LeftPressOnPart();
            gradientDragging = true;
            drag_.Begin([this] { CommitPending(); });
            NotePending();
            ApplyStrip(y);
        } else if (type == QEvent::MouseMove && gradientDragging) {
            ApplyStrip(y);
        } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
                   gradientDragging) {
            gradientDragging = false;
            drag_.End();
            CommitBrightness();
        }
        return true;
    }
    // The options panel, its labels and the strip's right button act as the segment's body.
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::LeftButton) {
            LeftPressOnPart();
        } else if (mouse->button() == Qt::RightButton) {
            pressBroughtFocus = false;
            ShowPopup(mouse->globalPosition().toPoint());
        }
    }
    return true;
}

void LumetTrackElement::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        pressBroughtFocus = false;
        ShowPopup(event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton) {
        if (!gripShown) {
            GripPress(TwipsOf(event->position().x()));
        } else {
            LeftPressOnPart();
        }
    }
}

void LumetTrackElement::mouseMoveEvent(QMouseEvent* event) {
    GripMove(TwipsOf(event->position().x()));
}

void LumetTrackElement::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        GripRelease();
    }
}

void LumetTrackElement::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), QVRgbValue::Of(backColor_).ToQColor());
}
