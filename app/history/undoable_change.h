#pragma once

// What a History asks of its records and of the factory that rebuilds them from a document file.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class History;

// One undoable edit. The History owns its records once they are recorded or read.
class UndoableChange {
  public:
    virtual ~UndoableChange() = default;

    // Applies the change; also called the first time, when the change is recorded.
    virtual void Redo() = 0;
    // Reverts the change.
    virtual void Undo() = 0;
    // Describes the change as one document line: prefix names the kind of record, args are the
    // arguments after it (args[0] is the first). The History empties args before the call.
    virtual void Serialize(QString& prefix, QStringList& args) = 0;
    // Rebuilds the change from one document line; false when the line cannot be read. The record
    // reaches its editor through history.ManagingControl().
    virtual bool Deserialize(History& history, QString& prefix, QStringList& args) = 0;
};

// Makes the empty record for a line prefix while a document is read.
class HistoryLoader {
  public:
    virtual ~HistoryLoader() = default;

    // A new, empty record for a prefix this loader knows; null for any other prefix.
    virtual std::shared_ptr<UndoableChange> Load(const QString& prefix) = 0;
    // Whether the records of one document, as read, can be applied one after the other to an empty
    // document, each where it stands (the redo tail too: the user may redo it). Asked while the file
    // is read, so a document that cannot be replayed is refused before the open one is given up.
    // A loader that refuses for a reason the user should hear sets refusal to the message to show;
    // left empty, the file is refused as one not understood.
    virtual bool CanReplay(const std::vector<std::shared_ptr<UndoableChange>>& records,
                           QString& refusal) const {
        (void)records;
        (void)refusal;
        return true;
    }
};
