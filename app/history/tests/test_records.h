#pragma once

// Records and a loader for history tests: every call they receive and every event of a watched
// history lands in one shared log, so a test compares the whole sequence in one go.

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/history/history.h"

namespace historytest {

using Log = std::vector<std::string>;

// A record named by its one argument. Names starting with "throw-redo", "throw-undo" or
// "throw-read" make it throw in Redo, Undo or Deserialize, "throw-reredo" in every Redo after the
// first; "unreadable" makes Deserialize fail.
class LoggedChange : public UndoableChange {
  public:
    LoggedChange(Log& log, std::string name = std::string()) : log_(log), name_(std::move(name)) {}

    void Redo() override;
    void Undo() override;
    void Serialize(QString& prefix, QStringList& args) override;
    bool Deserialize(History& history, QString& prefix, QStringList& args) override;

    const std::string& name() const { return name_; }
    History* deserializedBy = nullptr;
    // How often Serialize was called.
    int serialized = 0;

  private:
    Log& log_;
    std::string name_;
    int redoCount_ = 0;
};

std::shared_ptr<LoggedChange> Change(Log& log, const std::string& name);

// Knows the prefix "Test" only.
class TestLoader : public HistoryLoader {
  public:
    explicit TestLoader(Log& log) : log_(log) {}
    std::shared_ptr<UndoableChange> Load(const QString& prefix) override;

    // Every record this loader made, in order.
    std::vector<std::shared_ptr<LoggedChange>> made;

  private:
    Log& log_;
};

// Writes every event of history into log: "Changed", "Unfreezing(false)", "FileOpened(<path>)",
// "Filtering(<record>,undo)"; set cancelNext to refuse the next filtering request.
class EventRecorder {
  public:
    EventRecorder(History& history, Log& log);
    bool cancelNext = false;

  private:
    Log& log_;
};

// The name of a record of the logged kind (or "marker" / "?").
std::string NameOf(UndoableChange* record);

}  // namespace historytest
