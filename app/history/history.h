#pragma once

// The edit history of one document, and the document file that stores it.
//
// Records 1..position are applied, the rest form the redo tail; the user may undo only down to the
// stop point. Every change is reported through the signals below, raised synchronously in a fixed
// order, so editors and the main window keep their views in step.

#include <QObject>
#include <QScopedValueRollback>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/history/qv_io.h"
#include "app/history/undoable_change.h"

class History : public QObject {
    Q_OBJECT
  public:
    // The history is placed on its editor: managingControl becomes its parent.
    explicit History(QObject* managingControl = nullptr);
    ~History() override;

    // basicTitle, then " - " and the path (or only its file name when shortened) when there is one,
    // then "*" while there are unsaved changes.
    QString GetCaption(const QString& basicTitle, bool shortened = false) const;
    QString savePath() const { return savePath_; }
    bool SaveDirty() const { return dirty_; }
    bool CanUndo() const { return position_ > stopPoint_; }
    bool CanRedo() const { return position_ < Length(); }
    int32_t Length() const { return static_cast<int32_t>(records_.size()); }

    // dontCountAsDirty is for steps that do not come from the user (replays, device data): they
    // leave the dirty flag alone and are not offered to FilteringRequested. A user's step first
    // asks the views for the edits they hold (CommitEdits), so it undoes what was just typed.
    void Redo(bool dontCountAsDirty = false);
    void Undo(bool dontCountAsDirty = false);
    // Drops the redo tail, stores action as the newest record and applies it; true when it did. A
    // record that would make the document too large to save (a line file's bytes and lines are
    // limited; the redo tail it drops does not count) is refused with a message and never applied:
    // the caller shows the document again where its view ran ahead. A record that throws while it is
    // applied is not kept and the history is as it was before. Recording while a record is applied
    // or undone is a fault of the caller: it would land inside that step.
    bool Record(std::shared_ptr<UndoableChange> action, bool dontCountAsDirty = false);
    // Raises CommittingEdits. Every member that reads, keeps or replaces the document on the user's
    // behalf (saving, opening, a new document, leaving it, undo, redo) calls it first; so does an
    // editor's own command that reads the document, such as sending it to a device.
    void CommitEdits();

    // The control this history is placed on, normally the editor.
    QObject* ManagingControl() const { return parent(); }

    // Set once by the owning editor.
    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter) { filter_ = filter; }
    std::shared_ptr<HistoryLoader> GetHistoryLoader() const { return loader_; }
    void SetHistoryLoader(std::shared_ptr<HistoryLoader> loader) { loader_ = std::move(loader); }
    QString TypeCode() const { return typeCode_; }
    void SetTypeCode(const QString& typeCode) { typeCode_ = typeCode; }
    int32_t VersionCode() const { return versionCode_; }
    void SetVersionCode(int32_t versionCode) { versionCode_ = versionCode; }

    // True when the caller may discard the document (after the save prompt).
    bool ExitHistory();
    // Begins a new, empty document after the save prompt.
    void NewHistory();
    // Opens a document, showing the open dialog when fileToOpen is empty; true when it was read and
    // replayed.
    bool OpenHistory(const QString& fileToOpen = QString());
    // The limits Record holds a document file to: the line file's own, unless lowered (so that tests
    // reach them with small documents).
    void SetFileLimits(int64_t bytes, int64_t lines) {
        maxFileBytes_ = bytes;
        maxFileLines_ = lines;
    }
    // Saves to savePath, or asks for a path when there is none.
    void SaveHistory();
    // Asks for a path and saves there; true when the file was written.
    bool SaveHistoryAs();

    void SetUndoStopPoint() { stopPoint_ = position_; }

    // Freeze/Unfreeze nest: Freezing when the count leaves 0, Unfreezing(false) when it returns.
    void Freeze();
    void QuickFreeze();
    void QuickUnfreeze();
    void Unfreeze();
    // Runs body between Freeze and Unfreeze; the counter is restored when body throws.
    template <typename Body>
    void WhileFrozen(Body&& body) {
        Freeze();
        try {
            body();
        } catch (...) {
            Unfreeze();
            throw;
        }
        Unfreeze();
    }

  signals:
    void Changed();
    // A view that holds an edit not recorded yet (text typed into a box that still has the focus, a
    // slider moved but not left) validates it now, exactly as when the focus leaves it. Connect
    // directly.
    void CommittingEdits();
    void NewFileCreating();
    void NewFileCreated();
    void FileOpened(const QString& filename);
    // A named document could not be read (not when the save prompt before it was cancelled).
    void FileOpenFailed(const QString& filename);
    void FileSaved(const QString& filename, const QString& previousFilename);
    // Before a user undo or redo of o, outside the step (a handler may ask a question); a handler
    // sets cancel to stop it. The step is taken only when the history still holds o at the same
    // place afterwards. Connect directly.
    void FilteringRequested(UndoableChange* o, bool undoing, bool& cancel);
    void Freezing();
    // Around a run of records applied or undone on their own, with nobody looking in between (a
    // document's replay, emptying the history): work a view would redo per record can wait for
    // ReplayEnded. They nest; every ReplayStarting is followed by one ReplayEnded, also on failure.
    void ReplayStarting();
    void ReplayEnded();
    void ResettingToDefaults();
    void SaveStateChanged();
    void UndoStateChanged();
    void Unfreezing(bool quick);

  private:
    using RecordList = std::vector<std::shared_ptr<UndoableChange>>;

    struct Document {
        RecordList records;
        int32_t position = 0;
        int32_t stopPoint = 0;
    };

    bool AskFilter(UndoableChange* record, bool undoing);
    void ResetHistory();
    bool PromptToSave();
    bool PromptAndReset();
    bool ReadDocument(const QString& path, Document& document);
    bool WriteDocument(const QString& path);
    QStringList HeaderArgs(int32_t count, int32_t position) const;
    // The line bytes of records 1..position in the document file.
    int64_t AppliedRecordBytes();
    // The line bytes of action when the document, with the redo tail dropped and action recorded
    // after the applied records, can still be saved; otherwise -1, after telling the user so.
    int64_t RoomFor(UndoableChange& action);
    // Keeps the measure of the record just stored at index; those before it are measured.
    void KeepMeasure(int32_t index, int64_t bytes);
    // Every record replaced at once (emptied, or a document's read): none of them is measured yet.
    void ReplaceRecords(RecordList records = {});
    bool Replay(const Document& document);
    void FailOpen(const QString& message, const QString& path);
    // Runs body, and returns what it returns, as the one step that applies or undoes a record.
    template <typename Body>
    auto WhileApplying(Body&& body) {
        const QScopedValueRollback<bool> applying(applying_, true);
        return body();
    }
    // A user's or a replay's undo or redo of the record at index: the filter asked (the user's only)
    // before the step, then apply run frozen as the step, the state reported.
    void TakeStep(int32_t index, bool undoing, bool dontCountAsDirty,
                  const std::function<void(UndoableChange&)>& apply);
    // Runs body between ReplayStarting and ReplayEnded.
    template <typename Body>
    void AsReplay(Body&& body) {
        struct Ending {
            History* history;
            ~Ending() { emit history->ReplayEnded(); }
        };
        emit ReplayStarting();
        const Ending ending{this};
        body();
    }

    RecordList records_;
    // measuredTotals_[i] is the line bytes of records 1..i + 1 together, for the first records only
    // (never more than records_ holds). Records never change, so a total stands until its record is
    // dropped: the measures are cut where records are, and never checked again record by record.
    std::vector<int64_t> measuredTotals_;
    int64_t maxFileBytes_ = QVIOWriter::kMaxBytes;
    int64_t maxFileLines_ = QVIOWriter::kMaxLines;
    int32_t position_ = 0;
    int32_t stopPoint_ = 0;
    bool dirty_ = false;
    int32_t freezeCount_ = 0;
    // A record is being applied or undone: Record is refused meanwhile.
    bool applying_ = false;
    QString savePath_;
    QString typeCode_;
    int32_t versionCode_ = 0;
    QString filter_;
    std::shared_ptr<HistoryLoader> loader_;
};
