// The document members of History: the file that stores the whole history, and the prompts around it.

#include <algorithm>

#include "app/core/prompt_service.h"
#include "app/core/qv_debug.h"
#include "app/core/qv_paths.h"
#include "app/history/header_number.h"
#include "app/history/history.h"
#include "app/history/qv_do_nothing_change.h"
#include "app/history/qv_io.h"

namespace {

// Appended to filter_ so the file dialogs also offer every file; the filter is a run of
// description|pattern pairs joined by bars.
const QString kAllFiles = QStringLiteral("|All Files (*.*)|*.*");
const QString kFileNotFound = QStringLiteral("File not found.");
const QString kFormatError = QStringLiteral("Can't understand the file format.");
const QString kUnknownPrefix = QStringLiteral("Can't understand the file format (unrecognized prefix).");
const QString kUnreadableRecord = QStringLiteral("Can't understand the file format (deserialization error).");
const QString kNewerVersion = QStringLiteral(
    "This file was made with a newer version of the program.\r\n\r\n"
    "You will need to get the new version to view it.");
const QString kCannotSave = QStringLiteral("Can't save the file.");
const QString kTooLarge = QStringLiteral(
    "The document would become too large to save (a document holds at most 256 MB, its undo steps "
    "included). Nothing was changed.");
const QString kSavePrompt = QStringLiteral("Changes have been made. Would you like to save them?");

void SetHourglass(bool on) {
    PromptService::Current().SetHourglass(on);
}

// Clears the hourglass first, so no error box ever shows under a busy cursor, whichever step
// failed.
void ShowError(const QString& text) {
    SetHourglass(false);
    Prompts::ShowError(text);
}

}  // namespace

// Adds the trimmed save path, or only its file name when shortened, then a star while unsaved; a
// path of blanks adds nothing. Example: "Wyndle", path /d/y.Wyndle, shortened and dirty gives
// "Wyndle - y.Wyndle*".
QString History::GetCaption(const QString& basicTitle, bool shortened) const {
    QString caption = basicTitle;
    const QString path = QVIO::TrimBlanks(savePath_);
    if (!path.isEmpty()) {
        caption += QStringLiteral(" - ") + (shortened ? QVIO::GetFileName(path) : path);
    }
    if (dirty_) {
        caption += u'*';
    }
    return caption;
}

// True means the caller may go on: the history is clean, the user said No, or Yes led to a Save As
// that wrote the file. Yes shows the dialog even when a path is known; Cancel, a cancelled dialog
// or a failed write give false.
bool History::PromptToSave() {
    if (!dirty_) {
        return true;
    }
    const PromptButton answer =
        Prompts::ShowMessage(kSavePrompt, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                             PromptIcon::Question, QString(), QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        return SaveHistoryAs();
    }
    return answer == QMessageBox::No;
}

bool History::ExitHistory() {
    CommitEdits();
    return PromptToSave();
}

// False leaves records, position and path as they were.
bool History::PromptAndReset() {
    if (!PromptToSave()) {
        return false;
    }
    DefaultPointerAtEnd pointer;
    SetHourglass(true);
    ResetHistory();
    return true;
}

void History::NewHistory() {
    CommitEdits();
    if (!PromptAndReset()) {
        return;
    }
    // Clean and untitled before the state signals, so their handlers read the new state;
    // NewFileCreating comes before NewFileCreated.
    dirty_ = false;
    savePath_.clear();
    emit UndoStateChanged();
    emit SaveStateChanged();
    emit NewFileCreating();
    emit NewFileCreated();
}

bool History::OpenHistory(const QString& fileToOpen) {
    CommitEdits();
    // Cancelled, the open did not fail: the file was never tried.
    if (!PromptToSave()) {
        return false;
    }
    QVDebug::Assert(!filter_.isEmpty(), QString());
    QString path = fileToOpen;
    // An empty path means ask; a cancelled dialog or an empty answer returns false without
    // FileOpenFailed, as nothing was tried.
    if (path.isEmpty()) {
        FileRequest request;
        request.filter = filter_ + kAllFiles;
        const std::optional<FileAnswer> answer = PromptService::Current().OpenFile(request);
        if (!answer || answer->path.isEmpty()) {
            return false;
        }
        path = answer->path;
    }

    DefaultPointerAtEnd pointer;
    Document document;
    // ReadDocument shows its own error box; the open history is untouched, since a failed read
    // only leaves document unfilled.
    if (!ReadDocument(path, document)) {
        emit FileOpenFailed(path);
        return false;
    }
    dirty_ = false;
    // One freeze spans the replay and its cleanup; each path below unfreezes it once.
    Freeze();
    if (!Replay(document)) {
        // Nothing of the file stays applied, and the history does not claim the new path.
        try {
            ResetHistory();
        } catch (...) {
            ReplaceRecords();
            position_ = 0;
            stopPoint_ = 0;
        }
        dirty_ = false;
        savePath_.clear();
        emit UndoStateChanged();
        emit SaveStateChanged();
        Unfreeze();
        ShowError(kFormatError);
        emit FileOpenFailed(path);
        return false;
    }
    QVDebug::Assert(!dirty_, QString());
    emit UndoStateChanged();
    emit SaveStateChanged();
    emit FileOpened(path);
    Unfreeze();
    return true;
}

// Resets the history, installs every record, then redoes from position 0 up to document.position.
// The stop point is set when the position meets it: position 2, stop point 1 sets it after the
// first redo; 0 or a value above the position is never met. Any exception gives false and the
// caller cleans up.
bool History::Replay(const Document& document) {
    try {
        AsReplay([&] {
            ResetHistory();
            ReplaceRecords(document.records);
            position_ = 0;
            QVDebug::Assert(stopPoint_ == 0, QString());
            while (position_ < document.position) {
                Redo(true);
                if (position_ == document.stopPoint) {
                    SetUndoStopPoint();
                }
            }
        });
    } catch (...) {
        return false;
    }
    return true;
}

// Fills document and sets savePath_ only when every check passes; each failure shows its message
// and returns false.
bool History::ReadDocument(const QString& path, Document& document) {
    QVDebug::Assert(loader_ != nullptr, QString());
    QVDebug::Assert(!typeCode_.isEmpty(), QString());
    const auto fail = [](const QString& message) {
        ShowError(message);
        return false;
    };

    SetHourglass(true);
    QVIOReader reader;
    const int32_t status = reader.Load(path);
    // Status 1 is a file that cannot be opened; any other nonzero status is a damaged or unknown
    // file.
    if (status == 1) {
        return fail(kFileNotFound);
    }
    if (status != 0) {
        return fail(kFormatError);
    }

    QString prefix;
    QStringList header;
    // The header's prefix must equal typeCode_ exactly, case included, and carry at least four
    // numbers: count, position, stop point, version.
    if (!reader.More() || !reader.ReadArray(prefix, header) || header.size() < 4 || prefix != typeCode_) {
        return fail(kFormatError);
    }
    int32_t numbers[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<int32_t> number = ReadHeaderNumber(header[i]);
        if (!number && i != 2) {
            return fail(kFormatError);
        }
        // A stop point is used only where the replay meets it (1 to the position); any other leaves it
        // at 0, one beyond 32 bits too.
        numbers[i] = number.value_or(0);
    }
    const int32_t count = numbers[0];
    const int32_t position = numbers[1];
    const int32_t stopPoint = numbers[2];
    const int32_t version = numbers[3];
    // Only a newer version is refused; older, zero and negative versions are read.
    if (version > versionCode_) {
        return fail(kNewerVersion);
    }
    // The header must describe records the file really holds.
    if (count < 0 || position < 0 || position > count || count > reader.Remaining()) {
        return fail(kFormatError);
    }

    RecordList records;
    // count is at most the lines left, so a header claiming 2147483647 records over one line is
    // refused before this reserve. Example: count 3 with 2 record lines leaves Remaining 2.
    records.reserve(static_cast<size_t>(count));
    for (int32_t i = 1; i <= count; ++i) {
        QStringList args;
        if (!reader.ReadArray(prefix, args)) {
            return fail(kFormatError);
        }
        std::shared_ptr<UndoableChange> record;
        bool readable = false;
        try {
            // Marker lines are built without the loader, the prefix compared case-sensitively;
            // their arguments are ignored.
            if (prefix == QStringLiteral("Marker")) {
                record = std::make_shared<QVDoNothingChange>();
            } else {
                record = loader_->Load(prefix);
            }
            if (!record) {
                return fail(kUnknownPrefix);
            }
            // The record reads itself against this history; a throw counts as a false return.
            readable = record->Deserialize(*this, prefix, args);
        } catch (...) {
            readable = false;
        }
        if (!readable) {
            return fail(kUnreadableRecord);
        }
        records.push_back(std::move(record));
    }
    QString refusal;
    // A last check over the whole list; the loader's own refusal text is shown when it gives one.
    if (!loader_->CanReplay(records, refusal)) {
        return fail(refusal.isEmpty() ? kFormatError : refusal);
    }

    document.records = std::move(records);
    document.position = position;
    document.stopPoint = stopPoint;
    // Taken before the replay; OpenHistory clears it again if the replay fails.
    savePath_ = path;
    return true;
}

// Writes the header, then one line per record, the redo tail included; only a successful save
// clears dirty_ and takes path.
bool History::WriteDocument(const QString& path) {
    QVDebug::Assert(!typeCode_.isEmpty(), QString());
    const QString previous = savePath_;
    DefaultPointerAtEnd pointer;
    SetHourglass(true);
    int32_t status = 0;
    {
        QVIOWriter writer;
        writer.WriteArray(typeCode_, HeaderArgs(Length(), position_));
        for (const std::shared_ptr<UndoableChange>& record : records_) {
            QString prefix;
            QStringList args;
            record->Serialize(prefix, args);
            writer.WriteArray(prefix, args);
        }
        status = writer.Save(path);
    }
    SetHourglass(false);
    if (status != 0) {
        ShowError(kCannotSave);
        return false;
    }
    dirty_ = false;
    savePath_ = path;
    emit SaveStateChanged();
    emit UndoStateChanged();
    // The previous path goes along too, empty on a first save.
    emit FileSaved(path, previous);
    return true;
}

// Decimal count, position, stop point and version: 3 records, position 2, stop point 1, version 1
// give "3","2","1","1".
QStringList History::HeaderArgs(int32_t count, int32_t position) const {
    return {QString::number(count), QString::number(position), QString::number(stopPoint_),
            QString::number(versionCode_)};
}

// measuredTotals_[i] is the byte sum of records 0..i: lines of 10 and 12 bytes give [10, 22], and
// position 2 returns 22; position 0 returns 0.
int64_t History::AppliedRecordBytes() {
    // Only records never measured (those of a document just read) are measured here, each once.
    const auto applied = static_cast<size_t>(position_);
    for (size_t i = measuredTotals_.size(); i < applied; ++i) {
        QString prefix;
        QStringList args;
        records_[i]->Serialize(prefix, args);
        const int64_t before = i == 0 ? 0 : measuredTotals_[i - 1];
        measuredTotals_.push_back(before + QVIOWriter::LineBytes(prefix, args));
    }
    return applied == 0 ? 0 : measuredTotals_[applied - 1];
}

// Returns the record's line bytes when the file would still hold it, else shows an error and
// returns -1. The count is position_ + 1 because recording drops the redo tail.
int64_t History::RoomFor(UndoableChange& action) {
    QString prefix;
    QStringList args;
    action.Serialize(prefix, args);
    const int64_t recordBytes = QVIOWriter::LineBytes(prefix, args);
    const int32_t count = position_ + 1;
    const int64_t bytes =
        QVIOWriter::LineBytes(typeCode_, HeaderArgs(count, count)) + AppliedRecordBytes() + recordBytes;
    // The header line and one line per record.
    if (bytes < maxFileBytes_ && int64_t{count} + 1 <= maxFileLines_) {
        return recordBytes;
    }
    // A view may record while it is frozen (a command that also moves the selection): the message is
    // shown over views that paint, and the freeze goes on after it.
    const bool frozen = freezeCount_ > 0;
    if (frozen) {
        QuickUnfreeze();
    }
    ShowError(kTooLarge);
    if (frozen) {
        QuickFreeze();
    }
    return -1;
}

// Drops the totals from index on and appends this record's: [10, 22, 30], index 1, 5 bytes gives
// [10, 15].
void History::KeepMeasure(int32_t index, int64_t bytes) {
    // RoomFor measured every record before index; the redo tail the record dropped takes its measures
    // with it.
    const auto at = static_cast<size_t>(index);
    measuredTotals_.resize(at);
    const int64_t before = at == 0 ? 0 : measuredTotals_[at - 1];
    measuredTotals_.push_back(before + bytes);
}

void History::SaveHistory() {
    CommitEdits();
    // A known path, even one of blanks, is written without a dialog.
    if (!savePath_.isEmpty()) {
        WriteDocument(savePath_);
    } else {
        SaveHistoryAs();
    }
}

// The dialog starts at the current path; cancelling or an empty answer writes nothing and returns
// false.
bool History::SaveHistoryAs() {
    CommitEdits();
    QVDebug::Assert(!filter_.isEmpty(), QString());
    FileRequest request;
    request.filter = filter_ + kAllFiles;
    request.fileName = savePath_;
    const std::optional<FileAnswer> answer = PromptService::Current().SaveFile(request);
    if (!answer || answer->path.isEmpty()) {
        return false;
    }
    return WriteDocument(answer->path);
}
