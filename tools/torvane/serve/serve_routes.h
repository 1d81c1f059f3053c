// What the server answers: the page, the JSON API (docs/serve.md), the
// event stream, the clip files and the interval exports. Every answer is
// built from the snapshot current when the request came, never from the
// library.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_SERVE_ROUTES_H_
#define TORVANE_TOOLS_TORVANE_SERVE_SERVE_ROUTES_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "serve/event_stream.h"
#include "serve/recording_snapshot.h"

namespace httplib {
class Server;
}

namespace torvane::tool {

// The bounds of one request.
inline constexpr int64_t kMostBuckets = 4000;
inline constexpr int64_t kMostClipsPerPage = 1000;
inline constexpr int64_t kMostExportClips = 10000;
inline constexpr int kMostEventStreams = 32;
inline constexpr int kMostExports = 4;

struct ServeContext {
  SnapshotStore* store = nullptr;
  EventStream* events = nullptr;
  std::string ffmpeg;  // "" when there is none: no joined video
  std::string token;   // "" when none is asked for
  // The Host header values the server answers to.
  std::vector<std::string> hosts;
  std::atomic<int> event_streams{0};
  std::atomic<int> exports{0};
};

void AddRoutes(ServeContext* context, httplib::Server* server);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_SERVE_ROUTES_H_
