/*
 * Lays out a horizontally scrolled stack of numbered light tracks. A black container holds the
 * LumetTrack widgets, one row per visible track, and a scroll bar below it moves all of them left
 * together. Positions are kept in twips, and the time scale sets how wide each track's content is.
 * UpdateScroll turns the widest visible content into the scroll range and into each track's offset
 * and width. Tracks and the selection are numbered from 1, with 0 meaning none. Zooming and
 * focusing freeze the attached History for their scope, and every HoldArrangement call must be
 * paired with a ReleaseArrangement call so that segments are arranged in one batch.
 */
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/core/control_factory.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_utilities.h"
#include "app/core/twips.h"
#include "app/history/history.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"

namespace {

// Under the default rounding mode a half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives
// 4.
int RoundToInt(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// Freezes the history for a scope; nothing when the view has none.
class FrozenHistory {
  public:
    // The history is watched through a QPointer, so if it is deleted inside the scope the
    // destructor skips Unfreeze. A null history, as before Initialize, makes both ends do nothing.
    explicit FrozenHistory(History* h) : history_(h) {
        if (history_) {
            history_->Freeze();
        }
    }
    ~FrozenHistory() {
        if (history_) {
            history_->Unfreeze();
        }
    }
    FrozenHistory(const FrozenHistory&) = delete;
    FrozenHistory& operator=(const FrozenHistory&) = delete;

  private:
    QPointer<History> history_;
};

}  // namespace

// The scroll bar starts with an empty range, and UpdateScroll widens it later. Every application
// focus change is routed to FocusChanged, so focusing anything inside a track selects that track.
// ZoomToDefault does nothing when timeScale_ already equals kDefaultTimeScale.
LumetScrollableTracks::LumetScrollableTracks(QWidget* parent) : QWidget(parent) {
    LumetContainer = new QWidget(this);
    LumetContainer->setObjectName(QStringLiteral("LumetContainer"));
    LumetContainer->setAutoFillBackground(true);
    QPalette black = LumetContainer->palette();
    black.setColor(QPalette::Window, Qt::black);
    LumetContainer->setPalette(black);
    HScroll = new QScrollBar(Qt::Horizontal, this);
    HScroll->setObjectName(QStringLiteral("HScroll"));
    HScroll->setRange(0, 0);
    connect(HScroll, &QScrollBar::valueChanged, this, [this] { UpdateScroll(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
    Layout();
    ZoomToDefault();
}

LumetScrollableTracks::~LumetScrollableTracks() {
    // The tracks go after this object's members; focus changes while they go must not reach it.
    disconnect(qApp, nullptr, this, nullptr);
}

// Focus moves only when it is neither on the track nor inside it, so a segment that already has
// the focus keeps it.
void LumetScrollableTracks::FocusTrack(LumetTrack* t) {
    const QWidget* focus = QApplication::focusWidget();
    if (focus != t && !t->isAncestorOf(focus)) {
        t->setFocus(Qt::OtherFocusReason);
    }
}

// Every user of history here also accepts null, so calls made before this one still work but
// freeze nothing.
void LumetScrollableTracks::Initialize(History* h) {
    QVDebug::Assert(h != nullptr);
    history = h;
}

// Hidden tracks are counted too.
int32_t LumetScrollableTracks::BlockCount() const {
    int32_t sum = 0;
    for (const LumetTrack* t : tracks) {
        sum += t->BlockCount();
    }
    return sum;
}

// A zero index in either place means no target and returns quietly; other out-of-range numbers are
// logged. The scroll position is computed in twips: x starts at the view's left edge. It is moved
// so the element's right end fits, and then so its left end fits, so the left end wins when the
// element is wider than the view. For example, with scrollUnit 10, value 50, a view 2000 wide and
// an element from 3000 to 3400, x becomes 1400 and the value becomes 140.
void LumetScrollableTracks::FocusOn(int32_t trackIndex, int32_t elementIndex) {
    if (trackIndex == 0 || elementIndex == 0) {
        return;
    }
    LumetTrack* t = track(trackIndex);
    if (t == nullptr || elementIndex < 1 || elementIndex > t->GetTrackCount()) {
        QVDebug::DebugWriteLine(QStringLiteral("LumetScrollableTracks.FocusOn: no segment %1 in track %2")
                                    .arg(elementIndex)
                                    .arg(trackIndex));
        return;
    }
    FrozenHistory frozen(history);
    const int32_t left = t->GetTrackLeft(elementIndex);
    const int32_t right = left + t->GetTrackWidth(elementIndex);
    float x = static_cast<float>(HScroll->value()) * scrollUnit;
    const float view = static_cast<float>(containerWidth);
    if (view + x < right) {
        x = right - view;
    }
    if (x > left) {
        x = static_cast<float>(left);
    }
    const double v = std::clamp(static_cast<double>(x) / scrollUnit, static_cast<double>(HScroll->minimum()),
                                static_cast<double>(HScroll->maximum()));
    // Rounding up can leave the element's left end up to one scroll unit past the view's left
    // edge, but never leaves its right end past the view's right edge by more than that.
    const int value = static_cast<int>(std::ceil(v));
    if (value != HScroll->value()) {
        HScroll->setValue(value);
    }
    // The freeze is lifted only around the focus calls and restored before the scope's own
    // Unfreeze, so the Freeze and Unfreeze calls stay paired.
    if (history) {
        history->QuickUnfreeze();
    }
    FocusTrack(t);
    t->FocusOn(elementIndex);
    if (history) {
        history->QuickFreeze();
    }
}

void LumetScrollableTracks::CommitPendingEdits() {
    for (size_t i = 0; i < tracks.size(); ++i) {
        tracks[i]->CommitPendingEdits();
    }
}

// Scrolls to and focuses the selected track's own selected element. FocusOn ignores a zero element
// index.
void LumetScrollableTracks::FocusOnSelection() {
    if (selectedIndex_ == 0) {
        return;
    }
    if (LumetTrack* t = track(selectedIndex_)) {
        FocusOn(selectedIndex_, t->SelectedIndex());
    }
}

// Any number can be stored. track() returns null outside 1..TrackCount, so 0 or a stale number
// just leaves no track marked.
void LumetScrollableTracks::SetSelectedIndex(int32_t value) {
    if (value == selectedIndex_) {
        return;
    }
    if (LumetTrack* before = track(selectedIndex_)) {
        before->SetSelected(false);
    }
    selectedIndex_ = value;
    if (LumetTrack* now = track(value)) {
        now->SetSelected(true);
    }
}

void LumetScrollableTracks::SetTimeScale(float value) {
    // The widest visible track may be at most 16383 pixels wide: the scale is lowered in proportion
    // until it fits. The widths a scale gives are worked out before any segment is resized, so the
    // segments are resized once, to the final scale.
    const double cap = static_cast<double>(kMaxContentPixels) * Twips::kPerPixel;
    // The loop repeats because content width need not scale exactly with the scale. For example,
    // if the cap is 1000 and the widest track is 1500 at scale 30, the next try is scale 20, and
    // the width is measured again.
    for (;;) {
        int64_t w = 0;
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (trackVisible[i]) {
                w = std::max(w, tracks[i]->ContentWidthAt(value));
            }
        }
        if (w <= cap) {
            break;
        }
        const auto lowered = static_cast<float>((cap / static_cast<double>(w)) * value);
        // If float rounding leaves the scale unchanged, looping again could not shrink it, so the
        // loop stops even if the content is still over the cap.
        if (lowered == value) {
            break;
        }
        value = lowered;
    }
    timeScale_ = value;
    // Every segment is resized: each track lays its segments out once, after all of them.
    HoldArrangement();
    for (LumetTrack* t : tracks) {
        t->SetTimeScale(value);
    }
    ReleaseArrangement();
    // The step sizes depend on the new scale, and UpdateScroll then remeasures the content and the
    // range.
    UpdateScrollSteps();
    UpdateScroll();
}

// Negative counts are treated as 0. Tracks are removed only from the end, which keeps the numbers
// captured by ConnectTrack right for the tracks that remain.
void LumetScrollableTracks::SetTrackCount(int32_t newCount) {
    newCount = std::max(newCount, 0);
    const auto count = static_cast<int32_t>(tracks.size());
    if (newCount == count) {
        return;
    }
    for (int32_t i = count; i > newCount; --i) {
        LumetTrack* t = tracks.back();
        tracks.pop_back();
        disconnect(t, nullptr, this, nullptr);
        t->hide();
        // Deletion is deferred to the event loop. The track is already disconnected and hidden, so
        // nothing it emits in the meantime reaches this view.
        t->deleteLater();
        if (selectedIndex_ == i) {
            selectedIndex_ = 0;
        }
    }
    for (int32_t i = count + 1; i <= newCount; ++i) {
        auto* t = static_cast<LumetTrack*>(LumetTrackControls().Create(
            LumetTrack::kClassName, QStringLiteral("LumetTrack%1").arg(i), LumetContainer));
        t->hide();
        // A new track receives as many holds as are active right now, so the ReleaseArrangement
        // calls still pending balance it as well.
        for (int hold = 0; hold < arrangementHolds_; ++hold) {
            t->HoldArrange();
        }
        t->SetTimeScale(timeScale_);
        tracks.push_back(t);
        ConnectTrack(t, i);
    }
    // New entries start as false, so added tracks stay hidden until SetTrackVisible shows them.
    trackVisible.resize(static_cast<size_t>(newCount), false);
    Layout();
    UpdateScroll();
}

bool LumetScrollableTracks::TrackVisible(int32_t index) const {
    // The track check comes first, so trackVisible is only indexed in range.
    return track(index) != nullptr && trackVisible[static_cast<size_t>(index - 1)];
}

void LumetScrollableTracks::SetTrackVisible(int32_t index, bool value) {
    LumetTrack* t = track(index);
    if (t == nullptr) {
        QVDebug::DebugWriteLine(QStringLiteral("LumetScrollableTracks.TrackVisible: no track %1").arg(index));
        return;
    }
    if (trackVisible[static_cast<size_t>(index - 1)] == value) {
        return;
    }
    trackVisible[static_cast<size_t>(index - 1)] = value;
    t->SetEnabled(value);
    t->setVisible(value);
    // With no selection, the first track made visible becomes selected. Hiding the selected track
    // moves the selection to the next visible track after it, wrapping around; if none is left,
    // the selection stays 0.
    if (selectedIndex_ == 0 && value) {
        SetSelectedIndex(index);
    } else if (index == selectedIndex_ && !value) {
        SetSelectedIndex(0);
        const int32_t count = TrackCount();
        for (int32_t step = 1; step <= count; ++step) {
            // This gives the tracks after index, wrapping around. With 4 tracks and index 3, steps
            // 1 to 4 give 4, 1, 2, 3, and 3 is skipped because it was just hidden.
            const int32_t candidate = (index - 1 + step) % count + 1;
            if (trackVisible[static_cast<size_t>(candidate - 1)]) {
                SetSelectedIndex(candidate);
                break;
            }
        }
    }
    Layout();
    UpdateScroll();
}

LumetTrack* LumetScrollableTracks::track(int32_t index) const {
    if (index < 1 || index > TrackCount()) {
        return nullptr;
    }
    return tracks[static_cast<size_t>(index - 1)];
}

// The freeze covers both the rescale and the refocus. The nested freeze inside FocusOn just adds
// another paired level.
void LumetScrollableTracks::ZoomIn() {
    FrozenHistory frozen(history);
    SetTimeScale(ClampZoom(timeScale_ * 2));
    FocusOnSelection();
}

void LumetScrollableTracks::ZoomOut() {
    FrozenHistory frozen(history);
    SetTimeScale(ClampZoom(timeScale_ / 2));
    FocusOnSelection();
}

void LumetScrollableTracks::ZoomToDefault() {
    if (timeScale_ != kDefaultTimeScale) {
        SetTimeScale(kDefaultTimeScale);
    }
}

// Each step takes the scale that would make the widest content exactly fill the view if width grew
// in proportion to scale. For example, a view 6000 twips wide with content 12000 wide at scale 40
// gives 20. The step is then floored and clamped. The history is frozen only once a step actually
// changes the scale.
void LumetScrollableTracks::ZoomToFit() {
    if (contentWidth <= 0) {
        return;
    }
    std::optional<FrozenHistory> frozen;
    float smallest = timeScale_;
    for (bool first = true;; first = false) {
        const double target = static_cast<double>(containerWidth) * timeScale_ / contentWidth;
        const float s = std::floor(ClampZoom(static_cast<float>(target)));
        // After the first step only a smaller scale can help; when the pixel cap keeps the content
        // wider than the view, the scale would climb back and be capped again without end.
        if (s == timeScale_ || (!first && s >= smallest)) {
            break;
        }
        if (!frozen) {
            frozen.emplace(history);
        }
        SetTimeScale(s);
        // SetTimeScale may settle below s because of the pixel cap, so the scale reached is read
        // back from timeScale_.
        smallest = std::min(smallest, timeScale_);
        if (!(containerWidth < contentWidth) || contentWidth <= 0) {
            break;
        }
    }
}

// The body runs directly when an arrangement hold has already hidden the container or it is not
// shown. Otherwise the container is hidden around the body unless it holds the focus.
void LumetScrollableTracks::WhileSegmentsHidden(const std::function<void()>& body) {
    if (containerHeld_ || !LumetContainer->isVisible()) {
        body();
        return;
    }
    if (!LumetContainer->isAncestorOf(QApplication::focusWidget())) {
        LumetContainer->hide();
        body();
        LumetContainer->show();
        return;
    }
    // Hidden, the container would take the focus from its segment. The segments outside its visible
    // part take the unlocked state at once instead, without asking for a repaint each: they have
    // nothing on the screen, and Qt repaints the area they scroll into. The unlock then repaints
    // only the tracks and what of them shows.
    if (!LumetContainer->updatesEnabled()) {
        const QRect shown = LumetContainer->rect();
        for (LumetTrack* t : tracks) {
            for (LumetTrackElement* segment : t->Segments()) {
                // A segment's geometry is relative to its track, so it is shifted by the track's
                // position before being compared with the container's area.
                if (!segment->geometry().translated(t->pos()).intersects(shown)) {
                    EnableUpdatesQuietly(segment);
                }
            }
        }
    }
    body();
}

void LumetScrollableTracks::EnableUpdatesQuietly(QWidget* part) {
    // A part whose updates were turned off on purpose keeps them off, as Qt's own unlock leaves it.
    if (part->isWindow() || part->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
        return;
    }
    part->setAttribute(Qt::WA_UpdatesDisabled, false);
    // The flag is cleared down the whole tree of child widgets, and each child is checked against
    // the same window and forced-off tests.
    for (QObject* child : part->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            EnableUpdatesQuietly(widget);
        }
    }
}

// The holds are counted. Only the first hold may hide the container, and containerHeld_ records
// that it did, so that only the matching last release shows it again. Every track gets one
// HoldArrange per call, matching the count.
void LumetScrollableTracks::HoldArrangement() {
    // Qt weighs every segment shown, hidden or deleted in a shown track against all its siblings;
    // in a hidden container that costs nothing. The focus is left where it is.
    if (arrangementHolds_++ == 0 && LumetContainer->isVisible() &&
        !LumetContainer->isAncestorOf(QApplication::focusWidget())) {
        containerHeld_ = true;
        LumetContainer->hide();
    }
    for (LumetTrack* t : tracks) {
        t->HoldArrange();
    }
}

void LumetScrollableTracks::ReleaseArrangement() {
    // A release without a matching hold is ignored, so the count never goes below zero.
    if (arrangementHolds_ == 0) {
        return;
    }
    --arrangementHolds_;
    for (LumetTrack* t : tracks) {
        t->ReleaseArrange();
    }
    if (arrangementHolds_ == 0 && containerHeld_) {
        containerHeld_ = false;
        LumetContainer->show();
    }
}

// A NaN fails both comparisons and is returned unchanged.
float LumetScrollableTracks::ClampZoom(float value) {
    if (value > kMaxTimeScale) {
        return kMaxTimeScale;
    }
    if (value < kMinTimeScale) {
        return kMinTimeScale;
    }
    return value;
}

void LumetScrollableTracks::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width changes how far the content overflows, so the scroll range is recomputed after
    // the layout.
    Layout();
    UpdateScroll();
}

// All sizes here are in twips. The scroll bar gets its hinted height along the bottom, and the
// container fills the rest; the container's height is 0 when the widget is shorter than the scroll
// bar. Visible tracks share the container height in equal rounded rows. For example, 3000 twips
// over 7 tracks gives rows of 429, which can run a few twips past the bottom. Each track is one
// pixel shorter than its row, leaving a black line between rows.
void LumetScrollableTracks::Layout() {
    const int innerWidth = Twips::FromPixels(width());
    const int innerHeight = Twips::FromPixels(height());
    const int scrollHeight = Twips::FromPixels(HScroll->sizeHint().height());
    const int scrollTop = innerHeight - scrollHeight;
    PlaceInTwips(HScroll, 0, scrollTop, innerWidth, scrollHeight);
    containerWidth = innerWidth;
    containerHeight = std::max(scrollTop, 0);
    PlaceInTwips(LumetContainer, 0, 0, containerWidth, containerHeight);
    if (TrackCount() < 1) {
        return;
    }
    const auto n = static_cast<int>(std::count(trackVisible.begin(), trackVisible.end(), true));
    const int rowHeight = n == 0 ? 0 : RoundToInt(static_cast<double>(containerHeight) / n);
    int top = 0;
    for (int32_t i = 1; i <= TrackCount(); ++i) {
        LumetTrack* t = tracks[static_cast<size_t>(i - 1)];
        const bool visible = trackVisible[static_cast<size_t>(i - 1)];
        const int height = rowHeight >= Twips::kPerPixel ? rowHeight - Twips::kPerPixel : rowHeight;
        // Only the top and the height are set here; UpdateScroll owns each track's left edge and
        // width.
        if (t->TwipsHeight() != height || t->TwipsTop() != top) {
            t->MoveTwips(t->TwipsLeft(), top, t->TwipsWidth(), height);
        }
        // A mismatch between the hidden state and the visible flag is the only case that calls
        // setVisible.
        if (t->isHidden() == visible) {
            t->setVisible(visible);
        }
        // A hidden track keeps its own top but takes no row space, so the next visible track moves
        // up into its place.
        if (visible) {
            top += rowHeight;
        }
    }
}

int32_t LumetScrollableTracks::WidestVisibleContent() const {
    int32_t widest = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (trackVisible[i]) {
            widest = std::max(widest, tracks[i]->ContentWidth());
        }
    }
    // The result is 0 when no track is visible, which leaves no overflow and no scrolling.
    return widest;
}

void LumetScrollableTracks::UpdateScrollSteps() {
    // scrollUnit is the number of twips per scroll-bar step, taken as a thousandth of the scale.
    // It is raised so the content spans at most 30000 steps. For example, at scale 20 the unit is
    // 0.02, and content 1200 twips wide would need 60000 steps, so the unit becomes 0.04.
    scrollUnit = timeScale_ * 0.001f;
    if (scrollUnit <= 0 || contentWidth / scrollUnit > 30000) {
        scrollUnit = contentWidth > 0 ? static_cast<float>(contentWidth) / 30000 : 1.0f;
    }
    if (HScroll->isEnabled()) {
        // At least one step, also when the view is zero pixels wide.
        const auto step = [this](double divisor) {
            return static_cast<int>(
                std::clamp(std::ceil(containerWidth / (divisor * scrollUnit)), 1.0, 32767.0));
        };
        // Both steps are counted in scroll units and clamped to 1..32767: a single step is a tenth
        // of the view, and a page is half of it.
        HScroll->setSingleStep(step(10));
        HScroll->setPageStep(step(2));
    }
}

void LumetScrollableTracks::UpdateScroll() {
    // Setting the maximum can move the value, which would run this again from inside itself.
    if (updatingScroll) {
        return;
    }
    updatingScroll = true;
    contentWidth = WidestVisibleContent();
    int overflow = contentWidth - containerWidth;
    UpdateScrollSteps();
    int trackWidth;
    if (overflow > 0) {
        // Rounding up lets the last step reach past the end. For example, overflow 1000 with unit
        // 3 gives a maximum of 334, or 1002 twips, and the offset below is capped back to 1000.
        const int maximum = static_cast<int>(std::ceil(overflow / static_cast<double>(scrollUnit)));
        if (HScroll->maximum() != maximum) {
            HScroll->setMaximum(maximum);
        }
        // An overflowing track is as wide as the widest content; otherwise every track is as wide
        // as the view, with its offset at 0.
        trackWidth = contentWidth;
    } else {
        if (HScroll->maximum() != 0) {
            HScroll->setMaximum(0);
        }
        overflow = 0;
        trackWidth = containerWidth;
    }
    if (TrackCount() > 0) {
        scrollOffset = std::min(RoundToInt(HScroll->value() * static_cast<double>(scrollUnit)), overflow);
        for (LumetTrack* t : tracks) {
            if (t->TwipsLeft() != -scrollOffset || t->TwipsWidth() != trackWidth) {
                t->MoveTwips(-scrollOffset, t->TwipsTop(), trackWidth, t->TwipsHeight());
            }
        }
    }
    updatingScroll = false;
}

// Each track's signals are re-sent with the track's number captured at connect time. This stays
// correct because tracks are only removed from the end.
void LumetScrollableTracks::ConnectTrack(LumetTrack* t, int32_t index) {
    connect(t, &LumetTrack::ContentWidthChanged, this, [this] { UpdateScroll(); });
    connect(t, &LumetTrack::BrightnessChanged, this, [this, index](int32_t element, int32_t brightness) {
        emit TrackBrightnessChanged(index, element, brightness);
    });
    connect(t, &LumetTrack::TimeChanged, this,
            [this, index](int32_t element, double time) { emit TrackTimeChanged(index, element, time); });
    connect(t, &LumetTrack::FocusRequested, this, [t] { FocusTrack(t); });
    // The connection is forced to direct, so the receivers fill the track's bool before its emit
    // returns.
    connect(
        t, &LumetTrack::PasteStateRequested, this, [this](bool& state) { emit PasteStateRequested(state); },
        Qt::DirectConnection);
    connect(t, &LumetTrack::SegmentAddRequested, this, [this, index] { emit SegmentAddRequested(index); });
    connect(t, &LumetTrack::SegmentCutRequested, this,
            [this, index](int32_t element) { emit SegmentCutRequested(index, element); });
    connect(t, &LumetTrack::SegmentCopyRequested, this,
            [this, index](int32_t element) { emit SegmentCopyRequested(index, element); });
    connect(t, &LumetTrack::SegmentDeleteRequested, this,
            [this, index](int32_t element) { emit SegmentDeleteRequested(index, element); });
    connect(t, &LumetTrack::SegmentInsertRequested, this,
            [this, index](int32_t element) { emit SegmentInsertRequested(index, element); });
    connect(t, &LumetTrack::SegmentPasteRequested, this,
            [this, index](int32_t element) { emit SegmentPasteRequested(index, element); });
    connect(t, &LumetTrack::SelectionChanged, this, [this] { emit SelectionChanged(); });
}

void LumetScrollableTracks::FocusChanged(QWidget* now) {
    // The walk goes from the newly focused widget up to this view and stops at the first
    // LumetTrack. A track that does not belong to this view gets number 0 and leaves the selection
    // alone, and so does focus that moves outside the view.
    for (QWidget* w = now; w != nullptr && w != this; w = w->parentWidget()) {
        if (auto* t = qobject_cast<LumetTrack*>(w)) {
            const int32_t number = NumberOf(t);
            if (number != 0) {
                SetSelectedIndex(number);
            }
            return;
        }
    }
}

int32_t LumetScrollableTracks::NumberOf(const LumetTrack* t) const {
    const auto it = std::find(tracks.begin(), tracks.end(), t);
    // The result is the track's 1-based position, or 0 when it is not one of this view's tracks.
    return it == tracks.end() ? 0 : static_cast<int32_t>(it - tracks.begin() + 1);
}
