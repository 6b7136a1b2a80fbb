/*
 * Keeps changed widgets in a list without duplicates and repaints them together once the interval
 * since the last repaint has passed. Flush empties the list and can be called on its own; it does
 * not touch the repaint timing.
 */
#include "app/core/repaint_throttle.h"

#include <algorithm>

#include "platform/clock/ms_clock.h"

void RepaintThrottle::Changed(QWidget* widget) {
    if (!widget) {
        return;
    }
    if (std::find(waiting_.begin(), waiting_.end(), widget) == waiting_.end()) {
        waiting_.emplace_back(widget);
    }
    const uint32_t now = qvclock::Now();
    // repainted_ starts false, so the first change repaints at once, whatever lastRepaint_ holds.
    if (!repainted_ || qvclock::Elapsed(lastRepaint_, now) >= intervalMs_) {
        Flush();
        lastRepaint_ = now;
        repainted_ = true;
    }
}

void RepaintThrottle::Flush() {
    std::vector<QPointer<QWidget>> waiting;
    // Swapping empties the member list before any widget is drawn.
    waiting.swap(waiting_);
    // A repaint draws everything waiting in its window at once: one for each window, so that no
    // widget is drawn twice.
    std::vector<QWidget*> windows;
    for (const QPointer<QWidget>& widget : waiting) {
        if (widget) {
            widget->update();
            if (std::find(windows.begin(), windows.end(), widget->window()) == windows.end()) {
                windows.push_back(widget->window());
            }
        }
    }
    for (const QPointer<QWidget>& widget : waiting) {
        if (widget) {
            // Only the first live widget of each window calls repaint. Its window-mates were
            // marked by the update calls above and are drawn in the same pass.
            const auto window = std::find(windows.begin(), windows.end(), widget->window());
            if (window != windows.end()) {
                windows.erase(window);
                widget->repaint();
            }
        }
    }
}
