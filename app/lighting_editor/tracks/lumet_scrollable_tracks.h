#pragma once

// All tracks of the lighting editor stacked one above the other: scrolled sideways together,
// zoomed in time together, with one of them the current track. The view creates and destroys its
// tracks, shows or hides each one, divides its height among the visible ones with a one-pixel gap
// below each, keeps their content at most 16383 pixels wide, scrolls a given segment into view,
// and passes the tracks' events on with the track's number added. Lengths are twips; TimeScale is
// twips per second.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/core/twips_widget.h"

class History;
class LumetTrack;
class QScrollBar;

class LumetScrollableTracks : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int SelectedIndex READ SelectedIndex WRITE SetSelectedIndex)
    Q_PROPERTY(float TimeScale READ TimeScale WRITE SetTimeScale)
    Q_PROPERTY(int TrackCount READ TrackCount WRITE SetTrackCount)

  public:
    static constexpr float kDefaultTimeScale = 2400.0f;
    static constexpr float kMaxTimeScale = 307200.0f;
    static constexpr float kMinTimeScale = 18.75f;
    // The widest a track's content may be, in pixels.
    static constexpr int kMaxContentPixels = 16383;

    explicit LumetScrollableTracks(QWidget* parent = nullptr);
    ~LumetScrollableTracks() override;

    // h must be set (an assertion otherwise).
    void Initialize(History* h);
    // The sum over all tracks, visible or not.
    int32_t BlockCount() const;
    void FocusOn(int32_t trackIndex, int32_t elementIndex);
    void FocusOnSelection();
    // Every track's edits in progress (LumetTrack::CommitPendingEdits).
    void CommitPendingEdits();
    int32_t SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int32_t value);
    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float value);
    int32_t TrackCount() const { return static_cast<int32_t>(tracks.size()); }
    void SetTrackCount(int32_t newCount);
    // Tracks are numbered 1..TrackCount; any other number reads as hidden and is ignored when set.
    bool TrackVisible(int32_t index) const;
    void SetTrackVisible(int32_t index, bool value);
    // The track of that number; null for any other number.
    LumetTrack* track(int32_t index) const;
    Q_INVOKABLE void ZoomIn();
    Q_INVOKABLE void ZoomOut();
    Q_INVOKABLE void ZoomToDefault();
    Q_INVOKABLE void ZoomToFit();
    static float ClampZoom(float value);
    // Runs body, which unlocks the redraw, so that the tracks' container is repainted as one: Qt
    // marks every segment for repainting on its own when the redraw is unlocked, and weighs each
    // against all its siblings. The container is hidden meanwhile, unless the focus is in it.
    void WhileSegmentsHidden(const std::function<void()>& body);
    // Holds every track's arrangement (LumetTrack::HoldArrange) until the matching release.
    void HoldArrangement();
    void ReleaseArrangement();

    // The parts and the scroll state, for the editor's tests.
    QWidget* Container() const { return LumetContainer; }
    QScrollBar* ScrollBar() const { return HScroll; }
    int32_t ContentWidthTwips() const { return contentWidth; }
    float ScrollUnit() const { return scrollUnit; }
    int32_t ScrollOffset() const { return scrollOffset; }
    // The container's inner width and height in twips.
    int32_t ContainerWidth() const { return containerWidth; }
    int32_t ContainerHeight() const { return containerHeight; }

  signals:
    // Connect directly: the handler sets state when Paste is possible.
    void PasteStateRequested(bool& state);
    void SegmentAddRequested(int32_t trackIndex);
    void SegmentCutRequested(int32_t trackIndex, int32_t elementIndex);
    void SegmentCopyRequested(int32_t trackIndex, int32_t elementIndex);
    void SegmentDeleteRequested(int32_t trackIndex, int32_t elementIndex);
    void SegmentInsertRequested(int32_t trackIndex, int32_t elementIndex);
    void SegmentPasteRequested(int32_t trackIndex, int32_t elementIndex);
    void SelectionChanged();
    void TrackBrightnessChanged(int32_t trackIndex, int32_t elementIndex, int32_t brightness);
    void TrackTimeChanged(int32_t trackIndex, int32_t elementIndex, double time);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Layout();
    void UpdateScroll();
    void UpdateScrollSteps();
    int32_t WidestVisibleContent() const;
    int32_t NumberOf(const LumetTrack* t) const;
    void ConnectTrack(LumetTrack* t, int32_t index);
    void FocusChanged(QWidget* now);
    // Gives the track the keyboard focus unless the focus is already inside it.
    static void FocusTrack(LumetTrack* t);
    // Turns the updates of part and everything inside it on again without asking for repaints.
    static void EnableUpdatesQuietly(QWidget* part);

    QPointer<History> history;
    std::vector<LumetTrack*> tracks;
    std::vector<bool> trackVisible;
    int32_t selectedIndex_ = 0;
    float timeScale_ = kDefaultTimeScale;
    int32_t contentWidth = 0;
    float scrollUnit = 2.4f;
    int32_t scrollOffset = 0;
    int32_t containerWidth = 0;
    int32_t containerHeight = 0;
    bool updatingScroll = false;
    int arrangementHolds_ = 0;
    bool containerHeld_ = false;
    QWidget* LumetContainer;
    QScrollBar* HScroll;
};
