#pragma once

#include "app/history/undoable_change.h"

// The marker record: it changes nothing and stands for every "Marker" line of a document file.
class QVDoNothingChange : public UndoableChange {
  public:
    void Redo() override {}
    void Undo() override {}
    bool Deserialize(History& history, QString& prefix, QStringList& args) override;
    void Serialize(QString& prefix, QStringList& args) override;
    void Initialize() {}
};
