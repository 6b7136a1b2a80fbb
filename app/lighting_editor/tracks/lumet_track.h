#pragma once

// One track of the lighting program: an ordered row of segments laid edge to edge from the left,
// each as wide as its time at the track's time scale. The track owns its segments, keeps their
// common settings in step, adds up its length in time and in width, keeps the selection of
// segments, and turns every note its segments send through MyMessenger into one of its events,
// carrying the segment's 1-based position. In the member names "Track" means a segment.

#include <QLatin1StringView>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

#include "app/core/twips_widget.h"

class ControlFactory;
class LumetTrackElement;
class Messenger;
class QAction;
class QMenu;

class LumetTrack : public TwipsWidget {
    Q_OBJECT
    Q_PROPERTY(bool Binary READ Binary WRITE SetBinary)
    Q_PROPERTY(uint LightColor READ LightColor WRITE SetLightColor)
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(int SelectedIndex READ SelectedIndex WRITE SetSelectedIndex)
    Q_PROPERTY(float TimeScale READ TimeScale WRITE SetTimeScale)
    Q_PROPERTY(int ContentWidth READ ContentWidth)
    Q_PROPERTY(float TimeLimit READ TimeLimit)

  public:
    static constexpr QLatin1StringView kClassName{"Tavrel.LumetTrack"};

    explicit LumetTrack(QWidget* parent = nullptr);

    // The enabled state is the widget's own; SetEnabled sets it and arranges.
    void SetEnabled(bool value);
    bool Selected() const { return selected_; }
    void SetSelected(bool value);
    Q_INVOKABLE void Arrange();
    // While held (a document's replay, a group of segments), Arrange only notes that it is due and
    // the segments take a new light colour only when released: the last release does each once.
    // ContentWidth, TimeLimit and GetTrackLeft are current all the same, and LightColor is the new one.
    void HoldArrange();
    void ReleaseArrange();
    // An empty track still takes one block in the controller.
    int32_t BlockCount() const;
    // Inserts at the end; a time of -1 means 1 s, a brightness of -1 means 0. Returns the position.
    Q_INVOKABLE int32_t AddTrack(double time = -1, int32_t brightness = -1);
    // The segment at 1..GetTrackCount(); null (with a debug line) for any other position.
    Q_INVOKABLE LumetTrackElement* GetTrack(int32_t index) const;
    Q_INVOKABLE int32_t GetTrackCount() const { return static_cast<int32_t>(segments.size()); }
    // Left edge and width of a segment in twips; 0 for a position out of range.
    int32_t GetTrackLeft(int32_t index) const;
    int32_t GetTrackWidth(int32_t index) const;
    // Inserts before 1..count+1 and returns before; any other position does nothing, writes a
    // debug line and returns 0.
    Q_INVOKABLE int32_t InsertTrack(int32_t before, double time = -1, int32_t brightness = -1);
    bool Binary() const { return binary_; }
    void SetBinary(bool value);
    // The sum of the segments' widths at the last Arrange, at most kMaxTwips.
    int32_t ContentWidth() const;
    // The sum of the widths that TimeScale = scale would give (not limited), without resizing anything.
    int64_t ContentWidthAt(float scale) const;
    // Removes the segment at 1..count; any other position does nothing and writes a debug line.
    Q_INVOKABLE void RemoveTrack(int32_t index);
    uint32_t LightColor() const { return lightColor_; }
    void SetLightColor(uint32_t value);
    int32_t SelectedIndex() const;
    void SetSelectedIndex(int32_t value);
    int32_t SelectedIndexCount() const;
    // The position of the index-th selected segment from the left, index 1..SelectedIndexCount.
    int32_t SelectedIndices(int32_t index) const;
    // The positions of all selected segments from the left, found in one pass.
    std::vector<int32_t> SelectedPositions() const;
    float TimeLimit() const;
    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float value);
    void Commit();
    // Commits the edits in progress of every segment that began one (LumetTrackElement::CommitPending).
    void CommitPendingEdits();
    // Gives the keyboard focus to the segment at index.
    void FocusOn(int32_t index);

    Messenger* MyMessenger() const { return messenger_; }
    QMenu* PopupMenu() const { return mnuPopup; }
    QAction* PopupAdd() const { return mnuPopupAdd; }
    QAction* PopupPaste() const { return mnuPopupPaste; }
    const std::vector<LumetTrackElement*>& Segments() const { return segments; }

  signals:
    void ContentWidthChanged();
    void BrightnessChanged(int32_t element, int32_t brightness);
    void FocusRequested();
    // Connect directly: the handler sets state when Paste is possible.
    void PasteStateRequested(bool& state);
    void SegmentAddRequested();
    void SegmentCutRequested(int32_t element);
    void SegmentCopyRequested(int32_t element);
    void SegmentDeleteRequested(int32_t element);
    void SegmentInsertRequested(int32_t element);
    void SegmentPasteRequested(int32_t element);
    void SelectionChanged();
    void TimeChanged(int32_t element, double time);

  protected:
    void TwipsResized() override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void MyMessenger_MessageReceived(const QString& messageType, QObject* sender, QVariant& e);
    void SelectRange(int32_t p);
    // Selects the segments first..last alone (none when first > last or out of range).
    void SetSelectedRange(int32_t first, int32_t last);
    int32_t IndexOf(QObject* sender) const;
    bool InRange(int32_t index, const char* member) const;
    struct Totals {
        int64_t width = 0;
        float time = 0;
    };
    // The sums of the segments' widths and times, from the left.
    Totals Sum() const;

    std::vector<LumetTrackElement*> segments;
    // The segments that told of an edit in progress since the last CommitPendingEdits.
    std::vector<QPointer<LumetTrackElement>> pendingEdits_;
    int32_t createdCount = 0;
    Messenger* messenger_;
    bool binary_ = false;
    uint32_t lightColor_ = 0;
    float timeScale_ = 0;
    bool selected_ = false;
    int32_t contentWidth_ = 0;
    int segmentHeight_ = 0;
    float timeLimit_ = 0;
    int arrangeHolds_ = 0;
    bool arrangePending_ = false;
    bool lightColorPending_ = false;
    // The segments' selection notes are gathered into one SelectionChanged.
    bool gatheringSelection_ = false;
    QMenu* mnuPopup;
    QAction* mnuPopupAdd;
    QAction* mnuPopupPaste;
};

// The controls the tracks create by class name: LumetTrackElement (a track's segments) and
// LumetTrack (the scrollable view's tracks).
const ControlFactory& LumetTrackControls();
