// The clips appearing and going, handed from the loader to every client of
// the event stream. The loader never waits for a client: the latest events
// are kept in a ring of fixed size, each client reads from its own place in
// it, and a client that falls behind by more than the ring holds is told to
// start over instead of being waited for.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_EVENT_STREAM_H_
#define TORVANE_TOOLS_TORVANE_SERVE_EVENT_STREAM_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace torvane::tool {

class EventStream {
 public:
  explicit EventStream(size_t kept) : kept_(kept) {}

  // Adds events (each one Server-Sent Event's text) and wakes the readers.
  void Publish(const std::vector<std::string>& events);
  // No more events: every Next answers false from now on.
  void Close();

  // The sequence number the next published event will have.
  uint64_t Head() const;
  // Waits up to `wait` for events after `*cursor`; appends them to `*out`
  // and moves the cursor. A cursor the ring has passed gets one "reset"
  // event. False once closed.
  bool Next(uint64_t* cursor, std::chrono::milliseconds wait, std::string* out);

 private:
  const size_t kept_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> events_;
  uint64_t first_ = 0;  // sequence number of events_.front()
  bool closed_ = false;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_EVENT_STREAM_H_
