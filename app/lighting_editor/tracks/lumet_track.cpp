#include "app/lighting_editor/tracks/lumet_track.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/core/control_factory.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_utilities.h"
#include "app/history/messenger.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"

LumetTrack::LumetTrack(QWidget* parent) : TwipsWidget(parent), messenger_(new Messenger(this)) {
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(messenger_, &Messenger::MessageReceived, this, &LumetTrack::MyMessenger_MessageReceived,
            Qt::DirectConnection);
    mnuPopup = new QMenu(tr("Popup"), this);
    mnuPopupAdd = mnuPopup->addAction(tr("&Add"));
    mnuPopup->addSeparator();
    mnuPopupPaste = mnuPopup->addAction(tr("&Paste"));
    connect(mnuPopupAdd, &QAction::triggered, this, [this] { emit SegmentAddRequested(); });
    connect(mnuPopupPaste, &QAction::triggered, this,
            [this] { emit SegmentPasteRequested(GetTrackCount() + 1); });
    SetSelected(false);
}

void LumetTrack::SetEnabled(bool value) {
    setEnabled(value);
    Arrange();
}

void LumetTrack::SetSelected(bool value) {
    selected_ = value;
    update();
    // Keeps only the first selected segment, and every segment asks again whether to show its outline.
    SetSelectedIndex(SelectedIndex());
    emit SelectionChanged();
}

LumetTrack::Totals LumetTrack::Sum() const {
    // A hidden track is zoomed with the visible ones but not held to their pixel cap: thousands of
    // long segments pass 32 bits of twips. The sums are 64-bit, and what reaches a widget is limited.
    Totals totals;
    for (const LumetTrackElement* segment : segments) {
        totals.width += segment->TwipsWidth();
        totals.time = static_cast<float>(totals.time + segment->time());
    }
    return totals;
}

void LumetTrack::HoldArrange() {
    ++arrangeHolds_;
}

void LumetTrack::ReleaseArrange() {
    if (arrangeHolds_ == 0 || --arrangeHolds_ > 0) {
        return;
    }
    if (lightColorPending_) {
        lightColorPending_ = false;
        for (LumetTrackElement* segment : segments) {
            segment->SetLightColor(lightColor_);
        }
    }
    if (arrangePending_) {
        Arrange();
    }
}

int32_t LumetTrack::ContentWidth() const {
    return arrangePending_ ? LimitTwips(Sum().width) : contentWidth_;
}

float LumetTrack::TimeLimit() const {
    return arrangePending_ ? Sum().time : timeLimit_;
}

void LumetTrack::Arrange() {
    // Laying out every segment again per insertion would make a replay grow with the square of
    // the segments.
    if (arrangeHolds_ > 0) {
        arrangePending_ = true;
        return;
    }
    arrangePending_ = false;
    const Totals totals = Sum();
    const int64_t total = totals.width;
    const float sum = totals.time;
    int64_t x = total;
    const bool enabled = isEnabled();
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        LumetTrackElement* segment = *it;
        x -= segment->TwipsWidth();
        if (segment->isEnabled() != enabled) {
            segment->setEnabled(enabled);
        }
        const int left = LimitTwips(x);
        if (segment->TwipsLeft() != left || segment->TwipsHeight() != TwipsHeight()) {
            segment->MoveTwips(left, segment->TwipsTop(), segment->TwipsWidth(), TwipsHeight());
        }
    }
    timeLimit_ = sum;
    const int32_t width = LimitTwips(total);
    if (width != contentWidth_) {
        contentWidth_ = width;
        emit ContentWidthChanged();
    }
}

int64_t LumetTrack::ContentWidthAt(float scale) const {
    int64_t total = 0;
    for (const LumetTrackElement* segment : segments) {
        total += LumetTrackElement::WidthFromTime(scale, segment->time());
    }
    return total;
}

int32_t LumetTrack::BlockCount() const {
    return QVMath::Max(GetTrackCount(), 1);
}

int32_t LumetTrack::AddTrack(double time, int32_t brightness) {
    return InsertTrack(GetTrackCount() + 1, time, brightness);
}

bool LumetTrack::InRange(int32_t index, const char* member) const {
    if (index >= 1 && index <= GetTrackCount()) {
        return true;
    }
    QVDebug::DebugWriteLine(QStringLiteral("LumetTrack.%1: no segment %2 of %3")
                                .arg(QLatin1String(member))
                                .arg(index)
                                .arg(GetTrackCount()));
    return false;
}

LumetTrackElement* LumetTrack::GetTrack(int32_t index) const {
    return InRange(index, "GetTrack") ? segments[static_cast<size_t>(index - 1)] : nullptr;
}

int32_t LumetTrack::GetTrackLeft(int32_t index) const {
    if (!InRange(index, "GetTrackLeft")) {
        return 0;
    }
    if (arrangePending_) {
        int64_t left = 0;
        for (int32_t i = 1; i < index; ++i) {
            left += segments[static_cast<size_t>(i - 1)]->TwipsWidth();
        }
        return LimitTwips(left);
    }
    return segments[static_cast<size_t>(index - 1)]->TwipsLeft();
}

int32_t LumetTrack::GetTrackWidth(int32_t index) const {
    return InRange(index, "GetTrackWidth") ? segments[static_cast<size_t>(index - 1)]->TwipsWidth() : 0;
}

int32_t LumetTrack::InsertTrack(int32_t before, double time, int32_t brightness) {
    if (before < 1 || before > GetTrackCount() + 1) {
        QVDebug::DebugWriteLine(QStringLiteral("LumetTrack.InsertTrack: no place %1 for %2 segments")
                                    .arg(before)
                                    .arg(GetTrackCount()));
        return 0;
    }
    ++createdCount;
    auto* segment = static_cast<LumetTrackElement*>(LumetTrackControls().Create(
        LumetTrackElement::kClassName, QStringLiteral("TrackElement%1").arg(createdCount), this));
    segments.insert(segments.begin() + (before - 1), segment);
    segment->SetMessenger(messenger_);
    segment->Initialize(lightColor_, timeScale_, time == -1 ? 1.0 : time, brightness == -1 ? 0 : brightness);
    segment->SetBinary(binary_);
    Arrange();
    segment->show();
    segment->InitializeComplete();
    return before;
}

void LumetTrack::SetBinary(bool value) {
    if (value == binary_) {
        return;
    }
    binary_ = value;
    for (LumetTrackElement* segment : segments) {
        segment->SetBinary(value);
    }
}

void LumetTrack::RemoveTrack(int32_t index) {
    if (!InRange(index, "RemoveTrack")) {
        return;
    }
    LumetTrackElement* segment = segments[static_cast<size_t>(index - 1)];
    // Only a selected segment can be the first selected one: the search is left for that case.
    if (index == GetTrackCount() && segment->Selected() && index == SelectedIndex()) {
        SetSelectedIndex(index - 1);
    }
    segments.erase(segments.begin() + (index - 1));
    segment->SetMessenger(nullptr);
    segment->hide();
    // Only a segment whose own handler asked for this waits for that handler to return: the others
    // go at once, or a replay would pile up thousands of them until the event loop runs.
    if (segment->InOwnHandler()) {
        segment->deleteLater();
    } else {
        delete segment;
    }
    Arrange();
}

void LumetTrack::SetLightColor(uint32_t value) {
    lightColor_ = value;
    // A replay can change the colour thousands of times over thousands of segments: they take the
    // last one, once. Segments inserted meanwhile start with it.
    if (arrangeHolds_ > 0) {
        lightColorPending_ = true;
        return;
    }
    for (LumetTrackElement* segment : segments) {
        segment->SetLightColor(value);
    }
}

int32_t LumetTrack::SelectedIndex() const {
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i]->Selected()) {
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}

void LumetTrack::SetSelectedIndex(int32_t value) {
    SetSelectedRange(value, value);
}

void LumetTrack::SetSelectedRange(int32_t first, int32_t last) {
    // An unselected segment always hides its outline: one that stays unselected is not told. The
    // others' notes reach the track's listeners as one, as each has them search the track for its
    // first selected segment; a removal that moves the selection would cost the square of the
    // segments otherwise.
    const bool gathering = gatheringSelection_;
    gatheringSelection_ = true;
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto position = static_cast<int32_t>(i + 1);
        const bool selected = first <= position && position <= last;
        if (selected || segments[i]->Selected()) {
            segments[i]->SetSelected(selected);
        }
    }
    gatheringSelection_ = gathering;
    if (!gathering && selected_ && !segments.empty()) {
        emit SelectionChanged();
    }
}

int32_t LumetTrack::SelectedIndexCount() const {
    int32_t count = 0;
    for (const LumetTrackElement* segment : segments) {
        count += segment->Selected() ? 1 : 0;
    }
    return count;
}

std::vector<int32_t> LumetTrack::SelectedPositions() const {
    std::vector<int32_t> positions;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i]->Selected()) {
            positions.push_back(static_cast<int32_t>(i + 1));
        }
    }
    return positions;
}

int32_t LumetTrack::SelectedIndices(int32_t index) const {
    QVDebug::Assert(index >= 1 && index <= SelectedIndexCount());
    int32_t seen = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i]->Selected() && ++seen == index) {
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}

void LumetTrack::SetTimeScale(float value) {
    timeScale_ = value;
    for (LumetTrackElement* segment : segments) {
        segment->SetTimeScale(value);
    }
    Arrange();
}

void LumetTrack::Commit() {
    // A commit can lead to a change of the list; each segment is looked up afresh.
    for (size_t i = 0; i < segments.size(); ++i) {
        segments[i]->Commit();
    }
}

void LumetTrack::CommitPendingEdits() {
    // A commit records, and a record may tell of new edits: those wait for the next call.
    std::vector<QPointer<LumetTrackElement>> pending;
    pending.swap(pendingEdits_);
    for (const QPointer<LumetTrackElement>& segment : pending) {
        if (segment) {
            segment->CommitPending();
        }
    }
}

void LumetTrack::FocusOn(int32_t index) {
    if (LumetTrackElement* segment = GetTrack(index)) {
        segment->setFocus(Qt::OtherFocusReason);
    }
}

int32_t LumetTrack::IndexOf(QObject* sender) const {
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i] == sender) {
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}

void LumetTrack::SelectRange(int32_t p) {
    const int32_t count = GetTrackCount();
    int32_t first = SelectedIndex();
    if (first == 0) {
        SetSelectedIndex(p);
        return;
    }
    int32_t last = first;
    while (last < count && segments[static_cast<size_t>(last)]->Selected()) {
        ++last;
    }
    if (p < first) {
        first = p;
    } else if (p > last) {
        last = p;
    }
    SetSelectedRange(first, last);
}

void LumetTrack::MyMessenger_MessageReceived(const QString& messageType, QObject* sender, QVariant& e) {
    // The notes every segment sends on a change of the selection or of its time need no position:
    // searching for it would make such a change of all segments grow with the square of their number.
    if (messageType == QLatin1String("TrackResized")) {
        Arrange();
        return;
    }
    if (messageType == QLatin1String("SelectionChanged")) {
        if (selected_ && !gatheringSelection_) {
            emit SelectionChanged();
        }
        return;
    }
    if (messageType == QLatin1String("SelectionStateDesired")) {
        e = selected_;
        return;
    }
    if (messageType == QLatin1String("EditPending")) {
        pendingEdits_.emplace_back(qobject_cast<LumetTrackElement*>(sender));
        return;
    }
    const int32_t index = IndexOf(sender);
    const auto asserted = [index] { QVDebug::Assert(index != 0); };
    if (messageType == QLatin1String("CutSegment")) {
        asserted();
        emit SegmentCutRequested(index);
    } else if (messageType == QLatin1String("CopySegment")) {
        asserted();
        emit SegmentCopyRequested(index);
    } else if (messageType == QLatin1String("PasteSegment")) {
        asserted();
        emit SegmentPasteRequested(index);
    } else if (messageType == QLatin1String("DeleteSegment")) {
        asserted();
        emit SegmentDeleteRequested(index);
    } else if (messageType == QLatin1String("InsertSegment")) {
        asserted();
        emit SegmentInsertRequested(index);
    } else if (messageType == QLatin1String("AddSegment")) {
        asserted();
        emit SegmentAddRequested();
    } else if (messageType == QLatin1String("FocusRequested")) {
        asserted();
        emit FocusRequested();
        if (SelectedIndexCount() < 2) {
            SetSelectedIndex(index);
        }
        FocusOn(index);
    } else if (messageType == QLatin1String("SelectOnly")) {
        if (index != 0) {
            SetSelectedIndex(index);
        }
    } else if (messageType == QLatin1String("SelectRange")) {
        if (index != 0) {
            SelectRange(index);
        }
    } else if (messageType == QLatin1String("PasteStateRequested")) {
        bool state = e.toBool();
        emit PasteStateRequested(state);
        e = state;
    } else if (messageType == QLatin1String("BrightnessChanged")) {
        asserted();
        emit BrightnessChanged(index, e.toInt());
    } else if (messageType == QLatin1String("TimeChanged")) {
        asserted();
        emit TimeChanged(index, e.toDouble());
    }
}

void LumetTrack::TwipsResized() {
    // Scrolling and zooming change only the width.
    if (segmentHeight_ == TwipsHeight()) {
        return;
    }
    segmentHeight_ = TwipsHeight();
    for (LumetTrackElement* segment : segments) {
        if (segment->TwipsHeight() != TwipsHeight()) {
            segment->SetTwipsHeight(TwipsHeight());
        }
    }
}

void LumetTrack::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        return;
    }
    emit FocusRequested();
    Commit();
    bool state = false;
    emit PasteStateRequested(state);
    mnuPopupPaste->setEnabled(state);
    mnuPopup->popup(event->globalPosition().toPoint());
}

void LumetTrack::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), selected_ ? QColor(128, 0, 0) : QColor(64, 0, 0));
}

const ControlFactory& LumetTrackControls() {
    static const ControlFactory factory = [] {
        ControlFactory f;
        f.Register(LumetTrackElement::kClassName,
                   [](QWidget* parent) { return new LumetTrackElement(parent); });
        f.Register(LumetTrack::kClassName, [](QWidget* parent) { return new LumetTrack(parent); });
        return f;
    }();
    return factory;
}
