#pragma once

// The undo record of one PWM sample, and the factory that rebuilds such records from a program file.
//
// Recording the record appends its sample to the editor's current program and undoing it removes the
// last sample again, so a history undone newest first takes back exactly what it added. In the file
// it is the line "WyndlePWM" with the sample in decimal.

#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/history/undoable_change.h"

class WyndleControl;

class WyndleUndoablePWMChange final : public UndoableChange {
  public:
    void Redo() override;
    void Undo() override;
    // Takes the sample from the line's first argument; false (the line is refused) when there is
    // none, when it does not start with a number, or when the number, rounded, is outside 0..255.
    bool Deserialize(History& history, QString& prefix, QStringList& args) override;
    void Serialize(QString& prefix, QStringList& args) override;
    void Initialize(WyndleControl* target, int32_t value);

    int32_t Value() const { return value_; }

  private:
    QPointer<WyndleControl> target_;
    int32_t value_ = 0;
};

class WyndleHistoryLoader final : public HistoryLoader {
  public:
    // A new, empty record for exactly "WyndlePWM"; null for anything else.
    std::shared_ptr<UndoableChange> Load(const QString& prefix) override;
};

namespace WyndlePWM {

// The record line's prefix.
extern const QString kPrefix;

// A sample as a program file holds it: its leading decimal number (leading blanks skipped, a sign, a
// fraction and an exponent allowed), rounded to the nearest whole number, halves to even. Empty when
// the text does not start with a number or the rounded value is outside 0..255.
std::optional<int32_t> ReadSample(const QString& text);

}  // namespace WyndlePWM
