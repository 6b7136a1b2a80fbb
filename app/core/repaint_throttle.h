#pragma once

// Repaints for busy loops. A transfer runs no event loop, so its labels are repainted explicitly; done
// for every change, the drawing (slow under a real display) would pace the transfer. This repaints at
// most once an interval on the millisecond clock: a change within the interval waits for the next
// repaint after it, or for Flush when the loop ends (the change itself has marked the widget for the
// event loop's next paint as well).

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

class RepaintThrottle {
  public:
    static constexpr uint32_t kIntervalMs = 40;

    explicit RepaintThrottle(uint32_t intervalMs = kIntervalMs) : intervalMs_(intervalMs) {}

    // The widget's look changed. Every waiting widget is repainted now when the interval has passed
    // since the last repaint (the first change repaints at once).
    void Changed(QWidget* widget);
    // Repaints every waiting widget now.
    void Flush();

  private:
    uint32_t intervalMs_;
    bool repainted_ = false;
    uint32_t lastRepaint_ = 0;
    std::vector<QPointer<QWidget>> waiting_;
};
