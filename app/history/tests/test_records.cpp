/*
 * Implements the test records, the loader and the event recorder on one shared log. Redo and Undo
 * append "<name>.Redo" or "<name>.Undo" before they may throw, so a failed call still shows in the
 * log. The recorder adds the history's events to the same log, so calls and events can be compared
 * as one ordered sequence.
 */
#include "app/history/tests/test_records.h"

#include <stdexcept>

#include "app/history/qv_do_nothing_change.h"

namespace historytest {

namespace {

// rfind starting at position 0 can only match at the front, so this is true exactly when name
// begins with start.
bool Starts(const std::string& name, const char* start) {
    return name.rfind(start, 0) == 0;
}

}  // namespace

void LoggedChange::Redo() {
    log_.push_back(name_ + ".Redo");
    ++redoCount_;
    // The count is raised before the check: "throw-reredo" passes its first Redo (count 1) and
    // throws from the second on.
    if (Starts(name_, "throw-redo") || (Starts(name_, "throw-reredo") && redoCount_ > 1)) {
        throw std::runtime_error("redo failed");
    }
}

void LoggedChange::Undo() {
    log_.push_back(name_ + ".Undo");
    if (Starts(name_, "throw-undo")) {
        throw std::runtime_error("undo failed");
    }
}

void LoggedChange::Serialize(QString& prefix, QStringList& args) {
    ++serialized;
    prefix = QStringLiteral("Test");
    args.append(QString::fromStdString(name_));
}

// The history is noted before any check, so even a failed or throwing read shows which history
// asked. Empty args fail; "throw-read…" throws only after the name is stored.
bool LoggedChange::Deserialize(History& history, QString&, QStringList& args) {
    deserializedBy = &history;
    if (args.isEmpty()) {
        return false;
    }
    name_ = args[0].toStdString();
    if (Starts(name_, "throw-read")) {
        throw std::runtime_error("read failed");
    }
    return name_ != "unreadable";
}

std::shared_ptr<LoggedChange> Change(Log& log, const std::string& name) {
    return std::make_shared<LoggedChange>(log, name);
}

std::shared_ptr<UndoableChange> TestLoader::Load(const QString& prefix) {
    if (prefix == QStringLiteral("Test")) {
        // Created nameless; Deserialize fills in the name later. Each record is kept in made, in
        // order, for the test to inspect.
        made.push_back(std::make_shared<LoggedChange>(log_));
        return made.back();
    }
    return nullptr;
}

std::string NameOf(UndoableChange* record) {
    if (auto* logged = dynamic_cast<LoggedChange*>(record)) {
        return logged->name();
    }
    // A null record passes both casts as null and yields "?".
    if (dynamic_cast<QVDoNothingChange*>(record)) {
        return "marker";
    }
    return "?";
}

EventRecorder::EventRecorder(History& history, Log& log) : log_(log) {
    // The connections below have no context object, so they stay alive as long as the history
    // does. This recorder and the log must outlive every emitted event.
    auto add = [this](std::string entry) { log_.push_back(std::move(entry)); };
    QObject::connect(&history, &History::Changed, [add] { add("Changed"); });
    QObject::connect(&history, &History::NewFileCreating, [add] { add("NewFileCreating"); });
    QObject::connect(&history, &History::NewFileCreated, [add] { add("NewFileCreated"); });
    QObject::connect(&history, &History::FileOpened,
                     [add](const QString& f) { add("FileOpened(" + f.toStdString() + ")"); });
    QObject::connect(&history, &History::FileOpenFailed,
                     [add](const QString& f) { add("FileOpenFailed(" + f.toStdString() + ")"); });
    QObject::connect(&history, &History::FileSaved, [add](const QString& f, const QString& previous) {
        add("FileSaved(" + f.toStdString() + "," + previous.toStdString() + ")");
    });
    QObject::connect(&history, &History::FilteringRequested,
                     [this, add](UndoableChange* o, bool undoing, bool& cancel) {
                         add("Filtering(" + NameOf(o) + (undoing ? ",undo)" : ",redo)"));
                         // The flag is cleared once it is used, so only the single next filtering
                         // request is cancelled.
                         if (cancelNext) {
                             cancel = true;
                             cancelNext = false;
                         }
                     });
    QObject::connect(&history, &History::Freezing, [add] { add("Freezing"); });
    QObject::connect(&history, &History::ResettingToDefaults, [add] { add("ResettingToDefaults"); });
    QObject::connect(&history, &History::SaveStateChanged, [add] { add("SaveStateChanged"); });
    QObject::connect(&history, &History::UndoStateChanged, [add] { add("UndoStateChanged"); });
    QObject::connect(&history, &History::Unfreezing,
                     [add](bool quick) { add(quick ? "Unfreezing(true)" : "Unfreezing(false)"); });
}

}  // namespace historytest
