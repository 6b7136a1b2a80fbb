#pragma once

// A queue of events that one thread posts and another drains, guarded by one mutex that is never
// held while an event is acted on.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace EventHelp {

template <class Event>
class EventMixin {
  public:
    void PostEvent(std::shared_ptr<Event> event) {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.push_back(std::move(event));
    }

    // The oldest event; std::runtime_error "No queued events!" when there is none.
    std::shared_ptr<Event> PopEvent() {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (queue.empty()) {
            throw std::runtime_error("No queued events!");
        }
        std::shared_ptr<Event> event = std::move(queue.front());
        queue.pop_front();
        return event;
    }

    std::size_t QueuedEventCount() const {
        std::lock_guard<std::mutex> lock(queueMutex);
        return queue.size();
    }

  private:
    std::deque<std::shared_ptr<Event>> queue;
    mutable std::mutex queueMutex;
};

}  // namespace EventHelp
