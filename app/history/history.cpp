/*
 * Keeps a document's records and the position between applied records and the redo tail. Record,
 * Redo and Undo each apply one record inside WhileApplying, which makes a nested Record assert,
 * and inside WhileFrozen, which raises Freezing and Unfreezing around the step. Changed is raised
 * only after the freeze ends. User steps first commit the views' pending edits and ask the filter;
 * TakeStep then rechecks that the history is unchanged before applying. ResetHistory undoes every
 * record as one replay, then drops all records and their measures.
 */
#include "app/history/history.h"

#include "app/core/qv_debug.h"

History::History(QObject* managingControl) : QObject(managingControl) {
    emit UndoStateChanged();
}

History::~History() = default;

bool History::AskFilter(UndoableChange* record, bool undoing) {
    // A directly connected handler that sets cancel stops the step; with no handler, the step
    // proceeds.
    bool cancel = false;
    emit FilteringRequested(record, undoing, cancel);
    return !cancel;
}

void History::CommitEdits() {
    emit CommittingEdits();
}

bool History::Record(std::shared_ptr<UndoableChange> action, bool dontCountAsDirty) {
    QVDebug::Assert(action != nullptr, QString());
    QVDebug::Assert(!applying_, QStringLiteral("A record was made while another was applied or undone."));
    // Measured before anything changes, so a refused record leaves the records, position and dirty
    // flag untouched and is never applied.
    const int64_t bytes = RoomFor(*action);
    if (bytes < 0) {
        return false;
    }
    WhileApplying([&] {
        WhileFrozen([&] {
            const int32_t oldPosition = position_;
            const bool oldDirty = dirty_;
            // The redo tail is dropped, but kept aside until the new record has been applied.
            RecordList tail(records_.begin() + position_, records_.end());
            records_.resize(position_);
            records_.push_back(action);
            ++position_;
            try {
                if (!dontCountAsDirty) {
                    dirty_ = true;
                }
                action->Redo();
            } catch (...) {
                records_.resize(oldPosition);
                records_.insert(records_.end(), tail.begin(), tail.end());
                position_ = oldPosition;
                dirty_ = oldDirty;
                throw;
            }
            // Only after Redo succeeded is the new record's measure kept, at its index
            // oldPosition.
            KeepMeasure(oldPosition, bytes);
            emit UndoStateChanged();
            emit SaveStateChanged();
        });
    });
    // Raised after WhileFrozen has returned, so listeners see the history unfrozen.
    emit Changed();
    return true;
}

void History::Redo(bool dontCountAsDirty) {
    QVDebug::Assert(!applying_, QString());
    if (!dontCountAsDirty) {
        CommitEdits();
    }
    // What was committed dropped the redo tail.
    if (!CanRedo()) {
        QVDebug::Assert(!dontCountAsDirty, QString());
        return;
    }
    TakeStep(position_, false, dontCountAsDirty, [this](UndoableChange& record) {
        // Raised before Redo so the record runs as applied, and lowered back if it throws.
        ++position_;
        try {
            record.Redo();
        } catch (...) {
            --position_;
            throw;
        }
    });
}

void History::Undo(bool dontCountAsDirty) {
    QVDebug::Assert(!applying_, QString());
    if (!dontCountAsDirty) {
        CommitEdits();
    }
    // Only an applied record is required here, not CanUndo's stop point. A replay can undo below
    // the stop point, which is then lowered with the position.
    QVDebug::Assert(position_ >= 1, QString());
    TakeStep(position_ - 1, true, dontCountAsDirty, [this](UndoableChange& record) {
        record.Undo();
        --position_;
        // The stop point never stays above the position: with stop 3, undoing from 3 to 2 sets it
        // to 2.
        if (stopPoint_ > position_) {
            stopPoint_ = position_;
        }
    });
}

void History::TakeStep(int32_t index, bool undoing, bool dontCountAsDirty,
                       const std::function<void(UndoableChange&)>& apply) {
    // Held here so a handler that edits the history cannot free the record under us.
    const std::shared_ptr<UndoableChange> record = records_[static_cast<size_t>(index)];
    // Kept to detect any history change made while the filter's question ran its event loop.
    const int32_t position = position_;
    if (!dontCountAsDirty) {
        // The user's question comes before the step: it may run an event loop.
        if (!AskFilter(record.get(), undoing)) {
            return;
        }
        // The step is the one the user asked for, or none.
        if (position_ != position || index >= Length() || records_[static_cast<size_t>(index)] != record) {
            return;
        }
    }
    WhileApplying([&] {
        WhileFrozen([&] {
            apply(*record);
            // Replays leave the dirty flag and SaveStateChanged alone; UndoStateChanged is raised
            // for every step.
            if (!dontCountAsDirty) {
                dirty_ = true;
                emit SaveStateChanged();
            }
            emit UndoStateChanged();
        });
    });
    emit Changed();
}

void History::ResetHistory() {
    WhileFrozen([&] {
        AsReplay([&] {
            // Undo(true) skips CommitEdits and the filter; each pass lowers the position by one
            // until it is 0.
            while (position_ >= 1) {
                Undo(true);
            }
        });
    });
    emit ResettingToDefaults();
    // The position and stop point are already 0 here, so emptying the records leaves a consistent
    // empty history.
    ReplaceRecords();
}

void History::ReplaceRecords(RecordList records) {
    records_ = std::move(records);
    // None of the new records is measured yet, so every kept total is dropped.
    measuredTotals_.clear();
}

void History::Freeze() {
    // Freezing is raised only when the count leaves 0, so nested freezes raise it once.
    if (freezeCount_ == 0) {
        emit Freezing();
    }
    ++freezeCount_;
}

void History::QuickFreeze() {
    // Leaves the count alone and raises Freezing every time.
    emit Freezing();
}

void History::QuickUnfreeze() {
    emit Unfreezing(true);
}

void History::Unfreeze() {
    --freezeCount_;
    // Unfreezing(false) is raised only when the outermost Unfreeze brings the count back to 0.
    if (freezeCount_ == 0) {
        emit Unfreezing(false);
    }
}
