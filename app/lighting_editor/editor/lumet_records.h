#pragma once

// The undo records of a lighting document, and the loader that rebuilds them from its lines.
//
// A lighting document is nothing but these records, one line each, in the order they were recorded:
//   LumetText        channel, setting name, old text, new text
//   LumetTrackInsert channel, isOn, then position, brightness, time for every segment
//   LumetTrackRemove (the same)
//   LumetTime        channel, isOn, position, old time, new time
//   LumetBrightness  channel, isOn, position, old brightness, new brightness
// Whole numbers are decimal, isOn is "1" or "0", times are written by LumetNumbers::Time.
//
// A line read from a file is checked before the record takes it: a channel of the editor (any
// channel for the simulator's settings, which check their own), positions from 1, strictly
// ascending within a segment group, and finite numbers. The loader then follows the records of the
// whole file, so that one naming segments that will not exist at its turn refuses the file while it
// is read. A record whose segments do not exist when it is applied throws LumetRecordError and
// changes nothing.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/qv_debug.h"
#include "app/history/undoable_change.h"

class LumetControl;
class LumetTrack;
class LumetTrackElement;

// A record that does not fit the document it is applied to (only a damaged file makes one). It
// abandons the operation like a failed internal check, without a message of its own: an open fails
// with the format message, a user's redo does not happen.
class LumetRecordError : public QVDebug::AssertionFailure {
  public:
    using QVDebug::AssertionFailure::AssertionFailure;
};

// The number of segments in each track of a document while its records are followed in their
// order without being applied: what a replay of them would meet.
class LumetSegmentCounts {
  public:
    static constexpr int kTrackCount = 12;

    // The count of channel's top (isOn false) or bottom track; null for a channel the editor lacks.
    int32_t* Of(int32_t channel, bool isOn);
    // The segments of all tracks.
    int64_t Total() const;

  private:
    std::array<int32_t, kTrackCount> counts_{};
};

// What the editor asks of every lighting record before it is undone or redone.
class LumetRecord : public UndoableChange {
  public:
    virtual int32_t Channel() const = 0;
    // The setting a text change changes; empty for the segment records.
    virtual QString PropertyName() const { return QString(); }
    // Changes counts as Redo would change the tracks; false when the record names a segment or a
    // place its track does not have at that point.
    virtual bool Follow(LumetSegmentCounts& counts) const {
        (void)counts;
        return true;
    }
};

class LumetUndoableTextChange final : public LumetRecord {
  public:
    static const QString kPrefix;

    int32_t Channel() const override { return channel_; }
    void Redo() override;
    void Undo() override;
    bool Deserialize(History& history, QString& prefix, QStringList& args) override;
    void Serialize(QString& prefix, QStringList& args) override;
    // Takes the old text from target's data now, so it is called before the change is applied.
    void Initialize(LumetControl* target, int32_t channel, const QString& what, const QString& newValue);
    QString PropertyName() const override { return propertyName_; }

    QString OldValue() const { return oldValue_; }
    QString NewValue() const { return newValue_; }

  private:
    int32_t channel_ = 0;
    QPointer<LumetControl> target_;
    QString oldValue_;
    QString newValue_;
    QString propertyName_;
};

class LumetUndoableTrackChange final : public LumetRecord {
  public:
    static const QString kInsertPrefix;
    static const QString kRemovePrefix;

    int32_t Channel() const override { return channel_; }
    int32_t Count() const { return static_cast<int32_t>(positions_.size()); }
    void Redo() override;
    void Undo() override;
    bool Deserialize(History& history, QString& prefix, QStringList& args) override;
    void Serialize(QString& prefix, QStringList& args) override;
    // One segment.
    void Initialize(LumetControl* target, bool inserting, int32_t channel, bool isOn, int32_t position,
                    int32_t brightness, double time);
    // positions must ascend strictly, the three lists be of one length.
    void InitializeGroup(LumetControl* target, bool inserting, int32_t channel, bool isOn,
                         const std::vector<int32_t>& positions, const std::vector<int32_t>& brightnesses,
                         const std::vector<double>& times);

    bool Follow(LumetSegmentCounts& counts) const override;

    bool Inserting() const { return inserting_; }
    bool IsOn() const { return isOn_; }
    const std::vector<int32_t>& Positions() const { return positions_; }
    const std::vector<int32_t>& Brightnesses() const { return brightnesses_; }
    const std::vector<double>& Times() const { return times_; }

  private:
    // Whether the positions fit a track of count segments.
    bool InsertFits(int32_t count) const;
    bool RemoveFits(int32_t count) const;
    void Insert();
    void Remove();

    int32_t channel_ = 0;
    std::vector<int32_t> brightnesses_;
    std::vector<double> times_;
    bool isOn_ = false;
    std::vector<int32_t> positions_;
    bool inserting_ = false;
    QPointer<LumetControl> target_;
};

// What the time and the brightness change share: the segment they change, named by its channel, its
// track (isOn) and its position.
class LumetSegmentChange : public LumetRecord {
  public:
    int32_t Channel() const override { return channel_; }
    bool Follow(LumetSegmentCounts& counts) const override;

  protected:
    struct Place {
        LumetControl* target = nullptr;
        int32_t channel = 0;
        bool isOn = false;
        int32_t position = 0;
    };

    // The place in arguments 1 to 3 of a line of at least 5 arguments; empty when it cannot be read.
    static std::optional<Place> ReadPlace(History& history, const QStringList& args);
    void Take(const Place& place);
    // Arguments 1 to 3.
    QStringList PlaceArgs() const;
    // The segment; LumetRecordError when its track has no such position.
    LumetTrackElement& Segment() const;

  private:
    int32_t channel_ = 0;
    bool isOn_ = false;
    int32_t position_ = 0;
    QPointer<LumetControl> target_;
};

class LumetUndoableTimeChange final : public LumetSegmentChange {
  public:
    static const QString kPrefix;

    void Redo() override;
    void Undo() override;
    bool Deserialize(History& history, QString& prefix, QStringList& args) override;
    void Serialize(QString& prefix, QStringList& args) override;
    void Initialize(LumetControl* target, int32_t channel, bool isOn, int32_t position, double oldTime,
                    double newTime);

    double OldTime() const { return oldTime_; }
    double NewTime() const { return newTime_; }

  private:
    double newTime_ = 0;
    double oldTime_ = 0;
};

class LumetUndoableBrightnessChange final : public LumetSegmentChange {
  public:
    static const QString kPrefix;

    void Redo() override;
    void Undo() override;
    bool Deserialize(History& history, QString& prefix, QStringList& args) override;
    void Serialize(QString& prefix, QStringList& args) override;
    // The two brightness values are rounded to whole percent, halves to even.
    void Initialize(LumetControl* target, int32_t channel, bool isOn, int32_t position, double oldBrightness,
                    double newBrightness);

  private:
    int32_t newBrightness_ = 0;
    int32_t oldBrightness_ = 0;
};

class LumetHistoryLoader final : public HistoryLoader {
  public:
    // A document whose tracks would hold more segments than this in all at any point of its replay
    // is refused: far beyond the controller's 106 blocks, and every segment is a control of its own.
    // The editor refuses every edit that would pass it, so every document it makes opens again.
    static constexpr int64_t kSegmentLimit = 10000;
    // Why an edit is refused, and why a document is.
    static const QString kSegmentLimitEdit;
    static const QString kSegmentLimitOpen;

    // A new, empty record for exactly one of the five prefixes; null for anything else.
    std::shared_ptr<UndoableChange> Load(const QString& prefix) override;
    // Every segment a record names exists at its turn, and the segment limit holds throughout; a
    // document past the limit is refused with kSegmentLimitOpen.
    bool CanReplay(const std::vector<std::shared_ptr<UndoableChange>>& records,
                   QString& refusal) const override;
};
