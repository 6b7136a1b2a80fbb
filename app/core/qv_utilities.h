#pragma once

// Small shared utilities: number functions, millisecond timers, operating-system services, the
// repaint lock, keyboard state and the tolerant text-to-number conversion.

#include <QString>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "platform/osversion/os_version.h"

class QWidget;

namespace QVMath {

template <typename T>
T Floor(T x) {
    if constexpr (std::is_integral_v<T>) {
        return x;
    } else {
        return std::floor(x);
    }
}

// The negation of the floor of -x.
template <typename T>
T Ceiling(T x) {
    if constexpr (std::is_integral_v<T>) {
        return x;
    } else {
        return -std::floor(-x);
    }
}

// On a tie both give b.
template <typename A, typename B>
std::common_type_t<A, B> Min(A a, B b) {
    return a < b ? a : b;
}

template <typename A, typename B>
std::common_type_t<A, B> Max(A a, B b) {
    return a > b ? a : b;
}

// When low > high the result is high.
template <typename V, typename L, typename H>
std::common_type_t<V, L, H> Clamp(V value, L low, H high) {
    return Min(Max(value, low), high);
}

// The remainder of x / m for x >= 0 and m > 0, never more than m.
double FMod(double x, double m);

}  // namespace QVMath

// Milliseconds since the last Reset on the millisecond clock; created reset.
class QVStopWatch {
  public:
    QVStopWatch();
    int32_t TimeElapsed() const;
    void Reset();

  private:
    uint32_t resetTime_;
};

// The milliseconds between the last two Updates; created reset.
class QVFrameTimer {
  public:
    QVFrameTimer();
    int32_t TimeStep() const { return step_; }
    float TimeStepInSeconds() const { return static_cast<float>(step_) / 1000.0f; }
    void Update();
    void Reset();

  private:
    uint32_t lastReading_;
    int32_t step_ = 0;
};

namespace QVOS {

// Sets the record's size field to 148 and fills it; the record stays as it was when the query fails.
void GetVersionInfo(qvos::OsVersionInfoA& record);
bool IsWinNT();
bool SupportsHandCursor();

// folder + "/" + name, the "/" only when folder is not empty and does not end in one.
QString PathInFolder(const QString& folder, const QString& name);
// Starts the named program from the main program's own folder, without arguments and without
// waiting; shows "Failed to start <path>." when it cannot be started. True when it was started.
bool RunBesideExe(const QString& name);

// Only absolute http and https addresses with a host are opened.
bool IsOpenableAddress(const QString& target);
// Opens a web address with the desktop's browser; anything but an openable address is ignored.
void OpenDocument(const QString& target);

}  // namespace QVOS

// Stops and restarts a window's repainting; used in balanced pairs.
namespace QVRedraw {

void LockRedraw(QWidget* window);
void UnlockRedraw(QWidget* window);
void UnlockRedrawAndRefresh(QWidget* window);

}  // namespace QVRedraw

namespace QVKeyboard {

bool IsCtrlDown();
bool IsShiftDown();

}  // namespace QVKeyboard

namespace QVLib {

// The number in text: first by the locale's rules (its decimal separator and grouping), else the
// number at the start of text with "." as the decimal point, spaces and tabs ignored. Any number a
// double holds, also an infinity the locale spells out; a number beyond a double's range, and text
// that holds none, read as 0. Callers that keep a whole number clamp the double first.
double ParseDouble(const QString& text);
// Only the number at the start of text, "." as the decimal point, spaces and tabs ignored; 0 when
// text does not begin with one or its number lies beyond a double's range.
double LeadingNumber(const QString& text);

}  // namespace QVLib
