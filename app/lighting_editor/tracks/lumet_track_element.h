#pragma once

// One segment of a lighting track: a brightness in percent held for a time in seconds, drawn as a
// box as wide as its time at the track's time scale and tinted with the light's colour dimmed to
// its brightness. The user edits it by dragging its right edge (the grip), by the brightness strip,
// by its two text boxes and by its pop-up menu, and selects it by clicking with Shift and Ctrl.
//
// The segment never stores what the user typed, dragged or picked: every wish goes out as a note
// through the Messenger its track gave it, and only the brightness and time properties change the
// stored values. Lengths are twips; TimeScale is twips per second.

#include <QLatin1StringView>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <cstdint>

#include "app/core/top_level.h"
#include "app/core/twips_widget.h"
#include "app/history/messenger.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;

class LumetTrackElement : public TwipsWidget {
    Q_OBJECT
    Q_PROPERTY(int brightness READ brightness WRITE SetBrightness)
    Q_PROPERTY(double time READ time WRITE SetTime)
    Q_PROPERTY(bool Binary READ Binary WRITE SetBinary)
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(float TimeScale READ TimeScale WRITE SetTimeScale)
    Q_PROPERTY(uint LightColor READ LightColor WRITE SetLightColor)

  public:
    // The class name the track creates segments by.
    static constexpr QLatin1StringView kClassName{"Tavrel.LumetTrackElement"};
    // Designed lengths in twips.
    static constexpr int kGripWidth = 135;
    static constexpr int kPanelWidth = 1875;
    static constexpr int kPanelHeight = 795;
    static constexpr int kStripPanelWidth = 180;
    static constexpr int kStripWidth = 120;
    static constexpr int kStripHeight = 750;
    static constexpr double kMinTime = 0.01;
    static constexpr double kMaxTime = 2.5;

    explicit LumetTrackElement(QWidget* parent = nullptr);

    // Always the result of ClampBrightness.
    int32_t brightness() const { return brightness_; }
    void SetBrightness(int32_t value);
    bool Binary() const { return binary_; }
    void SetBinary(bool value);
    // The enabled state is the widget's own (setEnabled); a change re-arranges the parts.
    Messenger* GetMessenger() const { return messenger_; }
    void SetMessenger(Messenger* messenger) { messenger_ = messenger; }
    bool Selected() const { return selected_; }
    void SetSelected(bool value);
    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float value);
    // Always the result of ClampTime.
    double time() const { return time_; }
    void SetTime(double value);
    uint32_t LightColor() const { return lightColor_; }
    void SetLightColor(uint32_t value);

    // Called once by the track after creation; stores without notes or events.
    void Initialize(uint32_t newLightColor, double newTimeScale, double newTime, int32_t newBrightness);
    void InitializeComplete();
    // Commits the brightness box, then the time box.
    void Commit();
    // Commits the edits in progress as if they had ended now: a drag of the grip or the strip ends
    // there (the mouse still held moves nothing more), then each box the user changed (typed, dropped
    // or pasted into) is validated as when the focus leaves it, whatever holds the focus.
    void CommitPending();
    // Drops what was typed into the boxes or dragged: they and the width show the stored brightness
    // and time again.
    void ShowStored();
    void Refresh() { update(); }

    // 0..100, on a binary segment 0 or 100 (50 gives 100).
    int32_t ClampBrightness(int32_t v) const;
    // 0.01..2.50 in whole hundredths; a value that is no number gives 0.01.
    static double ClampTime(double t);
    // ClampTime, shown with two decimals and the locale's decimal separator.
    static QString FormatTime(double t);
    // The width in twips of a segment of time t at that scale.
    static int WidthFromTime(float timeScale, double t);
    // The brightness a text asks for: its leading number (with "." as the decimal point, 0 when
    // it has none), clamped as a number before it is rounded to an integer, halves to even.
    int32_t BrightnessOfText(const QString& text) const;
    // The time a text asks for, read by the locale and then by the leading number, then clamped.
    static double TimeOfText(const QString& text);

    // The parts, for the track's tests and the editor. The options panel (with the strip and the
    // boxes), the outline and the menu are built when first needed; asking for one builds it.
    QLineEdit* BrightnessBox();
    QLineEdit* TimeBox();
    QWidget* Grip() const { return DragArea; }
    QWidget* OptionsPanel();
    QLabel* Strip();
    QWidget* SelectionOutline();
    QMenu* PopupMenu();
    QAction* PasteItem();
    bool HasFocusEntered() const { return focusEntered; }
    // Some code of this segment is running (an event, a note it sent): removed now, it must be
    // deleted only once that returns.
    bool InOwnHandler() const { return handlerDepth_ > 0; }
    // Whether the grip and the options panel show (a hidden one has no size).
    bool GripShown() const { return gripShown; }
    bool PanelShown() const { return panelShown; }

  signals:
    // Raised when the stored value changes through its property.
    void BrightnessChanged(int32_t newValue);
    void TimeChanged(double newValue);

  protected:
    void TwipsResized() override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    class Grip;
    class Outline;
    class InHandler;

    void Notify(const QString& messageType, QVariant& e);
    void Notify(const QString& messageType);
    void ShowBrightness(int32_t v);
    bool ShowTime(double t);
    void SetWidthFromTime(double t);
    void UpdateBackColor();
    void ArrangeParts();
    void ArrangeGrip();
    void UpdateSelectionShape();
    void CommitBrightness();
    void CommitTime();
    // The user began an edit (a box changed, a drag): the track is told once, so that the edits in
    // progress are found without looking at every segment.
    void NotePending();
    // Without the modifiers the rule selects the segment alone.
    void ApplySelectionRule(bool withModifiers);
    void FocusEntered(Qt::FocusReason reason);
    void FocusLeft();
    // A left press on any part but the text boxes; true when the press did not bring the focus.
    void LeftPressOnPart();
    // The pointer's x in the segment, in twips, as the grip sees it.
    double InGripFrame(double xTwips) const;
    // xTwips: the pointer's x in the segment.
    void GripPress(double xTwips);
    void GripMove(double xTwips);
    void GripRelease();
    void ApplyStrip(double yTwips);
    void ShowPopup(const QPoint& globalPos);
    void ChangeBrightnessFromBox();
    void ChangeTimeFromBox();
    void UpdateStripPicture();
    // The texts of the boxes, kept here until the panel is built.
    QString BrightnessText() const;
    QString TimeText() const;
    void SetBrightnessText(const QString& text);
    void SetTimeText(const QString& text);
    void BuildPanel();
    // Builds the panel from the event loop if it is still to show by then.
    void RequestPanel();
    void BuildOutline();
    void BuildMenu();

    int32_t brightness_ = 0;
    double time_ = kMinTime;
    bool binary_ = false;
    uint32_t lightColor_ = 0xFFFFFF;
    float timeScale_ = 0;
    QPointer<Messenger> messenger_;
    bool selected_ = false;
    bool initializing = false;
    bool focusEntered = false;
    // A press brought the focus: the focus entry already applied the selection rule for it.
    bool pressBroughtFocus = false;
    // The boxes whose text the user changed since they were last validated.
    bool brightnessEdited_ = false;
    bool timeEdited_ = false;
    // The track knows of an edit in progress here (NotePending), until it commits it.
    bool pendingNoted_ = false;
    bool dragging = false;
    // The grip's or the strip's drag, whichever runs (see dragging and gradientDragging).
    TopLevel::Drag drag_;
    float dragWidth = 0;
    float dragStartX = 0;
    bool gradientDragging = false;
    bool gripShown = false;
    bool panelShown = false;
    uint32_t backColor_ = 0;
    int handlerDepth_ = 0;
    QString brightnessText_;
    QString timeText_;
    // What the layout last gave the boxes, for a panel built later.
    bool boxesEnabled_ = true;
    bool panelRequested_ = false;

    QWidget* DragArea;
    QWidget* picOptions = nullptr;
    QLabel* GradientPicture = nullptr;
    QLabel* Label1[4] = {};
    QLineEdit* txtBrightness = nullptr;
    QLineEdit* txtTime = nullptr;
    QWidget* SelectionShape = nullptr;
    QMenu* mnuPopup = nullptr;
    QAction* mnuPaste = nullptr;
};
