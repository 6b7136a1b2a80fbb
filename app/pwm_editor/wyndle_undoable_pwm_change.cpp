/*
 * Turns a record line's text into a PWM sample and implements the undo record, which calls the
 * control's AddBlock on Redo and RemoveBlock on Undo. Serialize writes the value as one decimal
 * argument, and Deserialize reads it back with ReadSample and binds the record to the history's
 * managing control. WyndleHistoryLoader creates the empty records that Deserialize then fills.
 */
#include "app/pwm_editor/wyndle_undoable_pwm_change.h"

#include <QStringList>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "app/core/qv_debug.h"
#include "app/history/history.h"
#include "app/pwm_editor/wyndle_control.h"

namespace WyndlePWM {

const QString kPrefix = QStringLiteral("WyndlePWM");

std::optional<int32_t> ReadSample(const QString& text) {
    const std::string s = text.toStdString();
    size_t i = 0;
    // Only spaces and tabs count as leading blanks.
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++digits;
        }
    }
    // Text with no digits, such as "+", "." or "-.", is refused; ".5" is accepted.
    if (digits == 0) {
        return std::nullopt;
    }
    // An exponent counts only when digits follow it; otherwise the number ends before the letter.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        // "3e" reads as 3, and "2e+5" reads as 200000, which the range check below refuses.
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
                ++j;
            }
            i = j;
        }
    }
    // from_chars reads the C locale's form whatever the program's locale is; it takes no "+".
    const size_t first = s[start] == '+' ? start + 1 : start;
    double number = 0.0;
    const auto [end, error] = std::from_chars(s.data() + first, s.data() + i, number);
    // A huge exponent makes from_chars report result_out_of_range, so the text is refused.
    if (error != std::errc() || end != s.data() + i || !std::isfinite(number)) {
        return std::nullopt;
    }
    // nearbyint rounds in the current mode, which is to nearest with halves to even.
    const double rounded = std::nearbyint(number);
    // "2.5" gives 2, "3.5" gives 4, and "255.5" gives 256, which is refused; "-0.4" rounds to -0,
    // which is not below 0 and so yields 0.
    if (rounded < 0.0 || rounded > 255.0) {
        return std::nullopt;
    }
    return static_cast<int32_t>(rounded);
}

}  // namespace WyndlePWM

void WyndleUndoablePWMChange::Initialize(WyndleControl* target, int32_t value) {
    target_ = target;
    value_ = value;
}

void WyndleUndoablePWMChange::Redo() {
    // target_ is a QPointer, so it reads null once the control has been destroyed.
    QVDebug::Assert(!target_.isNull(), QString());
    target_->AddBlock(value_);
}

void WyndleUndoablePWMChange::Undo() {
    QVDebug::Assert(!target_.isNull(), QString());
    target_->RemoveBlock();
}

void WyndleUndoablePWMChange::Serialize(QString& prefix, QStringList& args) {
    prefix = WyndlePWM::kPrefix;
    args = QStringList{QString::number(value_)};
}

bool WyndleUndoablePWMChange::Deserialize(History& history, QString& prefix, QStringList& args) {
    (void)prefix;  // the loader already chose the record by it
    if (args.isEmpty()) {
        return false;
    }
    // qobject_cast yields null when the managing control is not a WyndleControl.
    auto* control = qobject_cast<WyndleControl*>(history.ManagingControl());
    const std::optional<int32_t> sample = WyndlePWM::ReadSample(args.first());
    if (!control || !sample) {
        return false;
    }
    // The record is changed only when both the control and the sample are valid.
    target_ = control;
    value_ = *sample;
    return true;
}

std::shared_ptr<UndoableChange> WyndleHistoryLoader::Load(const QString& prefix) {
    if (prefix == WyndlePWM::kPrefix) {
        return std::make_shared<WyndleUndoablePWMChange>();
    }
    return nullptr;
}
