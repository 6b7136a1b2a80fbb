#include "app/history/history.h"

#include "app/core/qv_debug.h"

History::History(QObject* managingControl) : QObject(managingControl) {
    emit UndoStateChanged();
}

History::~History() = default;

bool History::AskFilter(UndoableChange* record, bool undoing) {
    bool cancel = false;
    emit FilteringRequested(record, undoing, cancel);
    return !cancel;
}

void History::CommitEdits() {
    emit CommittingEdits();
}

void History::Record(std::shared_ptr<UndoableChange> action, bool dontCountAsDirty) {
    QVDebug::Assert(action != nullptr, QString());
    QVDebug::Assert(!applying_, QStringLiteral("A record was made while another was applied or undone."));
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
            emit UndoStateChanged();
            emit SaveStateChanged();
        });
    });
    emit Changed();
}

void History::Redo(bool dontCountAsDirty) {
    if (!dontCountAsDirty) {
        CommitEdits();
        // What was committed dropped the redo tail.
        if (!CanRedo()) {
            return;
        }
    }
    QVDebug::Assert(!applying_ && CanRedo(), QString());
    // Held here so a handler that edits the history cannot free the record under us.
    const std::shared_ptr<UndoableChange> record = records_[position_];
    TakeStep(*record, false, dontCountAsDirty, [&] {
        ++position_;
        try {
            record->Redo();
        } catch (...) {
            --position_;
            throw;
        }
    });
}

void History::Undo(bool dontCountAsDirty) {
    if (!dontCountAsDirty) {
        CommitEdits();
    }
    QVDebug::Assert(!applying_ && position_ >= 1, QString());
    const std::shared_ptr<UndoableChange> record = records_[position_ - 1];
    TakeStep(*record, true, dontCountAsDirty, [&] {
        record->Undo();
        --position_;
        if (stopPoint_ > position_) {
            stopPoint_ = position_;
        }
    });
}

void History::TakeStep(UndoableChange& record, bool undoing, bool dontCountAsDirty,
                       const std::function<void()>& apply) {
    const bool taken = WhileApplying([&] {
        if (!dontCountAsDirty && !AskFilter(&record, undoing)) {
            return false;
        }
        WhileFrozen([&] {
            apply();
            if (!dontCountAsDirty) {
                dirty_ = true;
                emit SaveStateChanged();
            }
            emit UndoStateChanged();
        });
        return true;
    });
    if (taken) {
        emit Changed();
    }
}

void History::ResetHistory() {
    WhileFrozen([&] {
        AsReplay([&] {
            while (position_ >= 1) {
                Undo(true);
            }
        });
    });
    emit ResettingToDefaults();
    records_.clear();
}

void History::Freeze() {
    if (freezeCount_ == 0) {
        emit Freezing();
    }
    ++freezeCount_;
}

void History::QuickFreeze() {
    emit Freezing();
}

void History::QuickUnfreeze() {
    emit Unfreezing(true);
}

void History::Unfreeze() {
    --freezeCount_;
    if (freezeCount_ == 0) {
        emit Unfreezing(false);
    }
}
