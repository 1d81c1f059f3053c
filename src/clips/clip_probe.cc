#include "clips/clip_probe.h"

#include <cstdint>
#include <utility>

namespace torvane::clips {

namespace {

// fccType of a text stream: 't', 'x', 't', 's' as a little-endian word.
constexpr uint32_t kStreamTypeText = 0x73747874u;

}  // namespace

ClipProbe::ClipProbe(platform::Platform& platform) : platform_(platform) {}

int ClipProbe::OpenClip(const std::string& path) {
  std::unique_ptr<platform::AviFile> file;
  if (platform_.OpenAviFile(path, &file) != platform::Status::kOk || file == nullptr) return 0;

  clip_time_ = ParseClipTime(path);
  ReleaseClip();

  int count = 0;
  for (int index = 0; index <= kMaxStreams; ++index) {
    std::unique_ptr<platform::AviStream> stream;
    if (file->OpenStream(index, &stream) != platform::Status::kOk || stream == nullptr) break;
    // A stream past the table is only looked for, to end the enumeration:
    // it is released at once, here, as `stream` goes.
    if (index == kMaxStreams) break;
    streams_[index] = std::move(stream);
    ++count;
  }
  if (count == 0) return 0;  // `file` is released on the way out

  file_ = std::move(file);
  stream_count_ = count;
  for (int index = 0; index < stream_count_; ++index) {
    if (streams_[index]->Type() == kStreamTypeText) {
      text_stream_ = streams_[index].get();
      text_sample_count_ = text_stream_->Length();
    }
  }
  return text_sample_count_;
}

ClipTime ClipProbe::GetClipTime() const { return clip_time_; }

void ClipProbe::ReleaseClip() {
  std::lock_guard<std::mutex> hold(lock_);
  // Streams first: each holds the file, which goes last.
  for (auto& stream : streams_) stream.reset();
  file_.reset();
  text_stream_ = nullptr;
  stream_count_ = 0;
  text_sample_count_ = 0;
}

}  // namespace torvane::clips
