/*
 * Implements the lighting document's undo records and the loader that rebuilds them. Each record
 * is filled either from the editor (Initialize) or from a line's arguments (Deserialize), writes
 * itself back as a prefix and argument list (Serialize), and applies itself to the editor's
 * settings or tracks in Redo and Undo. Deserialize checks only the form of a line. Whether the
 * named segments exist is checked twice: by Follow, which CanReplay runs over every record on
 * counts starting at zero, and by Insert, Remove and Segment at apply time, which throw
 * LumetRecordError before changing anything.
 */
#include "app/lighting_editor/editor/lumet_records.h"

#include <cmath>
#include <optional>

#include "app/history/history.h"
#include "app/lighting_editor/editor/lumet_control.h"
#include "app/lighting_editor/simulator/lumet_numbers.h"
#include "app/lighting_editor/tracks/lumet_scrollable_tracks.h"
#include "app/lighting_editor/tracks/lumet_track.h"
#include "app/lighting_editor/tracks/lumet_track_element.h"

using LumetNumbers::Decimal;
using LumetNumbers::ReadWhole;

// Load matches a line's first word against these, so changing one stops lines already written with
// the old word from loading.
const QString LumetUndoableTextChange::kPrefix = QStringLiteral("LumetText");
const QString LumetUndoableTrackChange::kInsertPrefix = QStringLiteral("LumetTrackInsert");
const QString LumetUndoableTrackChange::kRemovePrefix = QStringLiteral("LumetTrackRemove");
const QString LumetUndoableTimeChange::kPrefix = QStringLiteral("LumetTime");
const QString LumetUndoableBrightnessChange::kPrefix = QStringLiteral("LumetBrightness");
// Both messages spell the limit out; the static_assert in CanReplay keeps kSegmentLimit at the
// number they name.
const QString LumetHistoryLoader::kSegmentLimitEdit =
    QStringLiteral("A lighting program can hold at most 10,000 segments in all. Nothing was added.");
const QString LumetHistoryLoader::kSegmentLimitOpen = QStringLiteral(
    "Can't open the file: its tracks hold more than 10,000 segments at some point of its history. A "
    "lighting program can hold at most 10,000 segments in all.");

namespace {

// A property name starting with this marks a simulator setting, which the text change's
// Deserialize lets through without the editor's channel range check.
const QString kSimPrefix = QStringLiteral("Sim ");

// Null when the history's managing control is not a LumetControl; every Deserialize fails on null.
LumetControl* EditorOf(History& history) {
    return qobject_cast<LumetControl*>(history.ManagingControl());
}

// Records hold a QPointer, which becomes null once the control is destroyed; this checks that
// before any apply reaches it.
LumetControl& Target(const QPointer<LumetControl>& target) {
    QVDebug::Assert(!target.isNull(), QString());
    return *target;
}

// A whole number from 1 to kChannelCount; for example "0", or one past kChannelCount, gives empty.
std::optional<int32_t> ReadChannel(const QString& text) {
    const std::optional<int32_t> channel = ReadWhole(text);
    if (!channel || *channel < 1 || *channel > LumetControl::kChannelCount) {
        return std::nullopt;
    }
    return channel;
}

// Positions count from 1; the upper bound depends on the track at the record's turn, so Follow and
// the apply methods check it.
std::optional<int32_t> ReadPosition(const QString& text) {
    const std::optional<int32_t> position = ReadWhole(text);
    if (!position || *position < 1) {
        return std::nullopt;
    }
    return position;
}

// Any finite number other than 0 reads as on: "2" gives true just as "1" does. A reading that is
// not finite is refused.
std::optional<bool> ReadIsOn(const QString& text) {
    const double value = LumetNumbers::Read(text);
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value != 0;
}

// Any finite time is accepted, negative ones included.
std::optional<double> ReadTime(const QString& text) {
    const double value = LumetNumbers::Read(text);
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Written so that ReadIsOn reads it back to the same value.
QString IsOnText(bool isOn) {
    return isOn ? QStringLiteral("1") : QStringLiteral("0");
}

// Lays the tracks out once for a group of segments: laid out per segment, a paste into a long track
// would move every segment after the place once for each segment pasted.
class GroupArrangement {
  public:
    // Holds the arrangement only for two or more segments. Because the destructor releases it, a
    // throw from inside the loop still releases the hold.
    GroupArrangement(LumetControl& target, size_t count) : tracks_(count > 1 ? target.Tracks() : nullptr) {
        if (tracks_) {
            tracks_->HoldArrangement();
        }
    }
    ~GroupArrangement() {
        if (tracks_) {
            tracks_->ReleaseArrangement();
        }
    }
    GroupArrangement(const GroupArrangement&) = delete;
    GroupArrangement& operator=(const GroupArrangement&) = delete;

  private:
    LumetScrollableTracks* tracks_;
};

}  // namespace

// Text change.

void LumetUndoableTextChange::Initialize(LumetControl* target, int32_t channel, const QString& what,
                                         const QString& newValue) {
    target_ = target;
    channel_ = channel;
    propertyName_ = what;
    newValue_ = newValue;
    // Read through Target after target_ is set, so a null control fails the check before data is
    // asked.
    oldValue_ = Target(target_).data(channel, what);
}

void LumetUndoableTextChange::Redo() {
    Target(target_).setData(channel_, propertyName_, newValue_);
}

void LumetUndoableTextChange::Undo() {
    Target(target_).setData(channel_, propertyName_, oldValue_);
}

void LumetUndoableTextChange::Serialize(QString& prefix, QStringList& args) {
    prefix = kPrefix;
    // The order here is the one Deserialize reads back: args[0] channel, args[1] name, args[2]
    // old, args[3] new.
    args = QStringList{Decimal(channel_), propertyName_, oldValue_, newValue_};
}

bool LumetUndoableTextChange::Deserialize(History& history, QString& prefix, QStringList& args) {
    (void)prefix;  // the loader chose the record by it
    // Arguments past the fourth are ignored.
    if (args.size() < 4) {
        return false;
    }
    const std::optional<int32_t> channel = ReadWhole(args[0]);
    // The simulator's settings name channels of their own and check them when they are applied.
    const bool simulator = args[1].startsWith(kSimPrefix);
    LumetControl* target = EditorOf(history);
    // The channel must still parse as a whole number for simulator settings; only its range check
    // is skipped.
    if (!target || !channel || (!simulator && (*channel < 1 || *channel > LumetControl::kChannelCount))) {
        return false;
    }
    target_ = target;
    channel_ = *channel;
    propertyName_ = args[1];
    oldValue_ = args[2];
    newValue_ = args[3];
    return true;
}

// Track change.

void LumetUndoableTrackChange::Initialize(LumetControl* target, bool inserting, int32_t channel, bool isOn,
                                          int32_t position, int32_t brightness, double time) {
    InitializeGroup(target, inserting, channel, isOn, {position}, {brightness}, {time});
}

void LumetUndoableTrackChange::InitializeGroup(LumetControl* target, bool inserting, int32_t channel,
                                               bool isOn, const std::vector<int32_t>& positions,
                                               const std::vector<int32_t>& brightnesses,
                                               const std::vector<double>& times) {
    // Group records depend on this: Insert walks the positions upward and Remove walks them
    // downward, both assuming strict ascent.
    QVDebug::Assert(positions.size() == brightnesses.size() && positions.size() == times.size(), QString());
    for (size_t i = 1; i < positions.size(); ++i) {
        QVDebug::Assert(positions[i - 1] < positions[i], QString());
    }
    target_ = target;
    inserting_ = inserting;
    channel_ = channel;
    isOn_ = isOn;
    positions_ = positions;
    brightnesses_ = brightnesses;
    times_ = times;
}

// The positions are final places after the whole group is inserted. Example: a track of 6 with
// positions {2, 4, 9} allows up to 7, 8 and 9 in turn, so 9 fits and 10 would not.
bool LumetUndoableTrackChange::InsertFits(int32_t count) const {
    // Every insertion moves the later segments on by one: the i-th position may be at most one past
    // the end of the track as it is after the i - 1 insertions before it.
    for (size_t i = 0; i < positions_.size(); ++i) {
        // Widened to 64 bits so that count + i + 1 cannot overflow for a count near the int32
        // maximum.
        if (positions_[i] < 1 || int64_t{positions_[i]} > int64_t{count} + static_cast<int64_t>(i) + 1) {
            return false;
        }
    }
    return true;
}

// These positions name segments of the track before any are removed; an empty list fits any track.
bool LumetUndoableTrackChange::RemoveFits(int32_t count) const {
    // The positions ascend: the lowest and the highest tell.
    return positions_.empty() || (positions_.front() >= 1 && positions_.back() <= count);
}

// Of gives null for a channel out of range. The count changes only when the positions fit.
// Example: removing {1, 6} from a count of 6 leaves 4.
bool LumetUndoableTrackChange::Follow(LumetSegmentCounts& counts) const {
    int32_t* count = counts.Of(channel_, isOn_);
    if (!count || !(inserting_ ? InsertFits(*count) : RemoveFits(*count))) {
        return false;
    }
    const auto n = static_cast<int32_t>(positions_.size());
    *count += inserting_ ? n : -n;
    return true;
}

void LumetUndoableTrackChange::Insert() {
    LumetControl& target = Target(target_);
    LumetTrack* track = target.Channel(channel_, isOn_);
    // Checked before the first insertion, so a record that does not fit leaves the track
    // untouched.
    if (!InsertFits(track->GetTrackCount())) {
        throw LumetRecordError("segment position outside its track");
    }
    const GroupArrangement once(target, positions_.size());
    for (size_t i = 0; i < positions_.size(); ++i) {
        // Inserting in ascending order puts each segment straight at its final place. A group
        // pasted at 2 with positions {2, 3} ends there.
        track->InsertTrack(positions_[i], times_[i], brightnesses_[i]);
    }
}

void LumetUndoableTrackChange::Remove() {
    LumetControl& target = Target(target_);
    LumetTrack* track = target.Channel(channel_, isOn_);
    if (!RemoveFits(track->GetTrackCount())) {
        throw LumetRecordError("segment position outside its track");
    }
    const GroupArrangement once(target, positions_.size());
    // From the highest position down, so the lower ones stay where they are.
    for (size_t i = positions_.size(); i-- > 0;) {
        track->RemoveTrack(positions_[i]);
    }
}

void LumetUndoableTrackChange::Redo() {
    // Undo is the inverse operation on the same positions. After an ascending insertion the
    // segments sit exactly at those positions, and re-inserting what was removed restores them.
    inserting_ ? Insert() : Remove();
}

void LumetUndoableTrackChange::Undo() {
    inserting_ ? Remove() : Insert();
}

void LumetUndoableTrackChange::Serialize(QString& prefix, QStringList& args) {
    // The direction travels in the prefix alone; the arguments are the same for both directions.
    prefix = inserting_ ? kInsertPrefix : kRemovePrefix;
    args.clear();
    // Two leading arguments, then three for each segment.
    args.reserve(2 + 3 * static_cast<qsizetype>(positions_.size()));
    args << Decimal(channel_) << IsOnText(isOn_);
    for (size_t i = 0; i < positions_.size(); ++i) {
        args << Decimal(positions_[i]) << Decimal(brightnesses_[i]) << LumetNumbers::Time(times_[i]);
    }
}

bool LumetUndoableTrackChange::Deserialize(History& history, QString& prefix, QStringList& args) {
    const qsizetype u = args.size();
    // At least one segment, and whole triples after the first two. For example, 8 arguments mean 2
    // segments, while 6 are refused.
    if (u < 5 || (u - 2) % 3 != 0) {
        return false;
    }
    LumetControl* target = EditorOf(history);
    const std::optional<int32_t> channel = ReadChannel(args[0]);
    const std::optional<bool> isOn = ReadIsOn(args[1]);
    if (!target || !channel || !isOn) {
        return false;
    }
    const size_t n = static_cast<size_t>((u - 2) / 3);
    std::vector<int32_t> positions(n);
    std::vector<int32_t> brightnesses(n);
    std::vector<double> times(n);
    for (size_t i = 0; i < n; ++i) {
        const qsizetype at = 2 + 3 * static_cast<qsizetype>(i);
        const std::optional<int32_t> position = ReadPosition(args[at]);
        // Brightness is any whole number here; no range is checked.
        const std::optional<int32_t> brightness = ReadWhole(args[at + 1]);
        const std::optional<double> time = ReadTime(args[at + 2]);
        // The same strict ascent that InitializeGroup asserts, refused here instead of asserted,
        // since it comes from a file.
        if (!position || !brightness || !time || (i > 0 && *position <= positions[i - 1])) {
            return false;
        }
        positions[i] = *position;
        brightnesses[i] = *brightness;
        times[i] = *time;
    }
    target_ = target;
    // Load creates this record only for the insert and remove prefixes, so anything other than the
    // insert prefix means remove.
    inserting_ = prefix == kInsertPrefix;
    channel_ = *channel;
    isOn_ = *isOn;
    positions_ = std::move(positions);
    brightnesses_ = std::move(brightnesses);
    times_ = std::move(times);
    return true;
}

// Time and brightness changes.

std::optional<LumetSegmentChange::Place> LumetSegmentChange::ReadPlace(History& history,
                                                                       const QStringList& args) {
    // Requiring five arguments lets both callers read args[3] and args[4] without a size check of
    // their own.
    if (args.size() < 5) {
        return std::nullopt;
    }
    LumetControl* target = EditorOf(history);
    const std::optional<int32_t> channel = ReadChannel(args[0]);
    const std::optional<bool> isOn = ReadIsOn(args[1]);
    const std::optional<int32_t> position = ReadPosition(args[2]);
    if (!target || !channel || !isOn || !position) {
        return std::nullopt;
    }
    return Place{target, *channel, *isOn, *position};
}

void LumetSegmentChange::Take(const Place& place) {
    target_ = place.target;
    channel_ = place.channel;
    isOn_ = place.isOn;
    position_ = place.position;
}

QStringList LumetSegmentChange::PlaceArgs() const {
    return QStringList{Decimal(channel_), IsOnText(isOn_), Decimal(position_)};
}

// Only checks the position; a time or brightness change never alters the counts.
bool LumetSegmentChange::Follow(LumetSegmentCounts& counts) const {
    const int32_t* count = counts.Of(channel_, isOn_);
    return count && position_ >= 1 && position_ <= *count;
}

LumetTrackElement& LumetSegmentChange::Segment() const {
    LumetTrack* track = Target(target_).Channel(channel_, isOn_);
    // Checked before GetTrack, so an out-of-range position throws instead of being looked up.
    if (position_ < 1 || position_ > track->GetTrackCount()) {
        throw LumetRecordError("segment position outside its track");
    }
    return *track->GetTrack(position_);
}

void LumetUndoableTimeChange::Initialize(LumetControl* target, int32_t channel, bool isOn, int32_t position,
                                         double oldTime, double newTime) {
    Take({target, channel, isOn, position});
    oldTime_ = oldTime;
    newTime_ = newTime;
}

void LumetUndoableTimeChange::Redo() {
    Segment().SetTime(newTime_);
}

void LumetUndoableTimeChange::Undo() {
    Segment().SetTime(oldTime_);
}

void LumetUndoableTimeChange::Serialize(QString& prefix, QStringList& args) {
    prefix = kPrefix;
    // PlaceArgs supplies arguments 0 to 2; old and new follow as args[3] and args[4], where
    // Deserialize reads them.
    args = PlaceArgs() << LumetNumbers::Time(oldTime_) << LumetNumbers::Time(newTime_);
}

bool LumetUndoableTimeChange::Deserialize(History& history, QString& prefix, QStringList& args) {
    (void)prefix;
    const std::optional<Place> place = ReadPlace(history, args);
    if (!place) {
        return false;
    }
    const std::optional<double> oldTime = ReadTime(args[3]);
    const std::optional<double> newTime = ReadTime(args[4]);
    if (!oldTime || !newTime) {
        return false;
    }
    Take(*place);
    oldTime_ = *oldTime;
    newTime_ = *newTime;
    return true;
}

void LumetUndoableBrightnessChange::Initialize(LumetControl* target, int32_t channel, bool isOn,
                                               int32_t position, double oldBrightness, double newBrightness) {
    Take({target, channel, isOn, position});
    // A value ToWhole cannot convert is stored as 0.
    oldBrightness_ = LumetNumbers::ToWhole(oldBrightness).value_or(0);
    newBrightness_ = LumetNumbers::ToWhole(newBrightness).value_or(0);
}

void LumetUndoableBrightnessChange::Redo() {
    Segment().SetBrightness(newBrightness_);
}

void LumetUndoableBrightnessChange::Undo() {
    Segment().SetBrightness(oldBrightness_);
}

void LumetUndoableBrightnessChange::Serialize(QString& prefix, QStringList& args) {
    prefix = kPrefix;
    args = PlaceArgs() << Decimal(oldBrightness_) << Decimal(newBrightness_);
}

bool LumetUndoableBrightnessChange::Deserialize(History& history, QString& prefix, QStringList& args) {
    (void)prefix;
    const std::optional<Place> place = ReadPlace(history, args);
    if (!place) {
        return false;
    }
    const std::optional<int32_t> oldBrightness = ReadWhole(args[3]);
    const std::optional<int32_t> newBrightness = ReadWhole(args[4]);
    if (!oldBrightness || !newBrightness) {
        return false;
    }
    Take(*place);
    oldBrightness_ = *oldBrightness;
    newBrightness_ = *newBrightness;
    return true;
}

// Following a document's records.

static_assert(LumetSegmentCounts::kTrackCount == 2 * LumetControl::kChannelCount);

// Off and on tracks of a channel sit side by side. Channel 1 off is slot 0 and on is slot 1;
// channel 3 on is slot 5.
int32_t* LumetSegmentCounts::Of(int32_t channel, bool isOn) {
    if (channel < 1 || channel > LumetControl::kChannelCount) {
        return nullptr;
    }
    return &counts_[static_cast<size_t>(2 * (channel - 1) + (isOn ? 1 : 0))];
}

// Summed in 64 bits so that twelve int32 counts cannot overflow.
int64_t LumetSegmentCounts::Total() const {
    int64_t total = 0;
    for (const int32_t count : counts_) {
        total += count;
    }
    return total;
}

// Loader.

std::shared_ptr<UndoableChange> LumetHistoryLoader::Load(const QString& prefix) {
    // Returns an empty record; the history fills it through Deserialize with the same prefix.
    if (prefix == LumetUndoableTextChange::kPrefix) {
        return std::make_shared<LumetUndoableTextChange>();
    }
    if (prefix == LumetUndoableTrackChange::kInsertPrefix ||
        prefix == LumetUndoableTrackChange::kRemovePrefix) {
        return std::make_shared<LumetUndoableTrackChange>();
    }
    if (prefix == LumetUndoableBrightnessChange::kPrefix) {
        return std::make_shared<LumetUndoableBrightnessChange>();
    }
    if (prefix == LumetUndoableTimeChange::kPrefix) {
        return std::make_shared<LumetUndoableTimeChange>();
    }
    return nullptr;
}

bool LumetHistoryLoader::CanReplay(const std::vector<std::shared_ptr<UndoableChange>>& records,
                                   QString& refusal) const {
    static_assert(kSegmentLimit == 10000, "the messages name the limit");
    // The replay starts from an empty document: the open one is emptied first.
    LumetSegmentCounts counts;
    for (const std::shared_ptr<UndoableChange>& record : records) {
        const auto* lumet = dynamic_cast<const LumetRecord*>(record.get());
        // The history's marker records change nothing.
        if (!lumet) {
            continue;
        }
        // A record that does not fit refuses the document but leaves refusal as it was; only the
        // limit sets a message here.
        if (!lumet->Follow(counts)) {
            return false;
        }
        // Checked after every record, so passing the limit at any point refuses the file even if
        // later removals bring the total back under it.
        if (counts.Total() > kSegmentLimit) {
            refusal = kSegmentLimitOpen;
            return false;
        }
    }
    return true;
}
