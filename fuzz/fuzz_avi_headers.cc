// The POSIX AVI header reader: the bytes are an AVI file on disk, opened as
// the clip probe opens one; every stream is enumerated and asked for its
// type and length.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace torvane::fuzz {
namespace {

// More streams than a file of the fuzzer's sizes can declare, each stream
// list taking 12 bytes or more; reaching it means the enumeration never ends.
constexpr int kStreamLimit = 1 << 20;

void CheckFile(const std::string& host_path) {
  std::unique_ptr<platform::AviFile> file;
  // A host path from the root is of Windows form as well: both slashes
  // separate.
  const platform::Status status = platform::posix::OpenAviFile(host_path, &file);
  if (status != platform::Status::kOk) {
    TORVANE_FUZZ_CHECK(file == nullptr);
    return;
  }
  TORVANE_FUZZ_CHECK(file != nullptr);

  std::unique_ptr<platform::AviStream> stream;
  TORVANE_FUZZ_CHECK(file->OpenStream(-1, &stream) == platform::Status::kNotFound);
  TORVANE_FUZZ_CHECK(stream == nullptr);

  int count = 0;
  std::unique_ptr<platform::AviStream> first;
  for (; count < kStreamLimit; ++count) {
    if (file->OpenStream(count, &stream) != platform::Status::kOk) {
      TORVANE_FUZZ_CHECK(stream == nullptr);
      break;
    }
    TORVANE_FUZZ_CHECK(stream != nullptr);
    // Any value is an answer: a length of 2^31 samples or more reads as a
    // negative count, as the Windows library reports it.
    static_cast<void>(stream->Type());
    static_cast<void>(stream->Length());
    if (count == 0) first = std::move(stream);
  }
  TORVANE_FUZZ_CHECK(count < kStreamLimit);
  // A stream outlives its file and keeps answering the same.
  if (first != nullptr) {
    const uint32_t type = first->Type();
    const int32_t length = first->Length();
    file.reset();
    TORVANE_FUZZ_CHECK(first->Type() == type);
    TORVANE_FUZZ_CHECK(first->Length() == length);
  }
}

}  // namespace
}  // namespace torvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = torvane::fuzz::ScratchFolder() + "Event20240102030405123.avi";
  torvane::fuzz::WriteHostFile(path, data, size);
  torvane::fuzz::CheckFile(path);
  return 0;
}
