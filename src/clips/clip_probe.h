// Opens one recorded AVI clip to count the samples of its text stream and to
// read its clip time from its file name.
#ifndef TORVANE_CLIPS_CLIP_PROBE_H_
#define TORVANE_CLIPS_CLIP_PROBE_H_

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "clips/time_stamp.h"
#include "platform/platform.h"

namespace torvane::clips {

// One probe serves the whole library. A probe sequence (OpenClip, any number
// of GetClipTime, ReleaseClip) is not guarded against a second sequence on
// another thread: the library runs at most one load at a time, and only a
// load probes, so the callers' own serialisation keeps sequences apart. The
// probe's lock covers only the release of the handles it holds.
class ClipProbe {
 public:
  static constexpr int kMaxStreams = 10;

  explicit ClipProbe(platform::Platform& platform);
  ClipProbe(const ClipProbe&) = delete;
  ClipProbe& operator=(const ClipProbe&) = delete;

  // The text stream's sample count of the AVI clip at `path` (-1 when the AVI
  // library cannot tell its length), or 0 when the file cannot be opened, has
  // no stream or no text stream among its first ten. A file that cannot be
  // opened changes nothing, the clip time included.
  int OpenClip(const std::string& path);
  // The clip time parsed from the name of the clip opened last.
  ClipTime GetClipTime() const;
  // Releases the streams and the file that the last OpenClip left.
  void ReleaseClip();

 private:
  platform::Platform& platform_;
  ClipTime clip_time_;
  std::mutex lock_;
  std::unique_ptr<platform::AviFile> file_;
  std::array<std::unique_ptr<platform::AviStream>, kMaxStreams> streams_;
  int stream_count_ = 0;
  platform::AviStream* text_stream_ = nullptr;
  int text_sample_count_ = 0;
};

}  // namespace torvane::clips

#endif  // TORVANE_CLIPS_CLIP_PROBE_H_
