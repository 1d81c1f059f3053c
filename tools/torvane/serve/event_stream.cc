/*
 * Keeps the latest events in a deque under one mutex, where first_ plus an index is an event's
 * sequence number. Publish drops from the front and advances first_, so the numbers stay valid;
 * readers sleep in Next until the head passes their cursor.
 */
#include "serve/event_stream.h"

namespace torvane::tool {

void EventStream::Publish(const std::vector<std::string>& events) {
  if (events.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& event : events) {
      events_.push_back(event);
      if (events_.size() > kept_) {
        events_.pop_front();
        ++first_;
      }
    }
  }
  changed_.notify_all();
}

void EventStream::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

uint64_t EventStream::Head() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_ + events_.size();
}

bool EventStream::Next(uint64_t* cursor, std::chrono::milliseconds wait, std::string* out) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, wait, [&] { return closed_ || first_ + events_.size() > *cursor; });
  if (closed_) return false;
  if (*cursor < first_) {
    *out += "event: reset\ndata: {}\n\n";
    *cursor = first_;
  }
  for (uint64_t i = *cursor - first_; i < events_.size(); ++i) *out += events_[i];
  *cursor = first_ + events_.size();
  // Also reached when the wait runs out with nothing new; `*out` is then untouched.
  return true;
}

}  // namespace torvane::tool
