// An interval of a lane as one video file, joined by ffmpeg from the clip
// files without re-encoding and read as ffmpeg writes it: the concat list
// goes to ffmpeg's standard input, the Matroska stream comes from its
// standard output. Ending the read (the client went away, the server
// stops) ends ffmpeg.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_INTERVAL_VIDEO_H_
#define TORVANE_TOOLS_TORVANE_SERVE_INTERVAL_VIDEO_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace torvane::tool {

// The host path of ffmpeg found on the PATH, or "".
std::string FindFfmpeg();

class IntervalVideo {
 public:
  IntervalVideo() = default;
  IntervalVideo(const IntervalVideo&) = delete;
  IntervalVideo& operator=(const IntervalVideo&) = delete;
  // Ends ffmpeg if it still runs and waits for it.
  ~IntervalVideo();

  // Starts `ffmpeg` on the concat list `list`. False with the reason when
  // it cannot be started.
  bool Start(const std::string& ffmpeg, const std::string& list, std::string* reason);
  // Up to `length` bytes of the video; 0 at its end or when ffmpeg failed.
  size_t Read(char* buffer, size_t length);
  // True when ffmpeg ended with status 0 (after Read answered 0).
  bool Succeeded();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int status_ = -1;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_INTERVAL_VIDEO_H_
