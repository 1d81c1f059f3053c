// The AVI file library: AVIFileOpenA, AVIFileGetStream, AVIStreamInfoA,
// AVIStreamLength and the two releases, each file with its own use of the
// library (AVIFileInit, AVIFileExit), so that the probe does not depend on
// the calling program's initialisation.
#include <new>
#include <utility>

#include "platform/win32/internal.h"

// After <windows.h>: the AVI header needs its multimedia types.
#include <mmsystem.h>
#include <objbase.h>
#include <vfw.h>

namespace torvane::platform::win32 {
namespace {

static_assert(sizeof(AVISTREAMINFOA) == 140, "AVIStreamInfoA is asked for 140 bytes");

// The AVI file library works only on a thread that has initialised it, and
// the programs of the recording system do so themselves; a client that has
// not would find every clip unreadable. So each opened file holds one use
// of the library on its thread, from before the open until the file and
// its streams are gone: AVIFileInit and AVIFileExit count their calls per
// thread, so a client's own initialisation stays as it is, and nothing is
// held once the probe is done (nor at unload). AVIFileInit initialises COM
// for a single-threaded apartment; on a thread of the multithreaded
// apartment, where it would fail and AVIFileExit would then take away the
// client's own COM use, the library works without it and none is taken.
class AviLibraryUse {
 public:
  AviLibraryUse() {
    const HRESULT apartment = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(apartment)) return;  // the multithreaded apartment, or no COM at all
    ::AVIFileInit();
    initialised_ = true;
  }
  ~AviLibraryUse() {
    if (!initialised_) return;
    ::AVIFileExit();
    ::CoUninitialize();
  }
  AviLibraryUse(const AviLibraryUse&) = delete;
  AviLibraryUse& operator=(const AviLibraryUse&) = delete;

 private:
  bool initialised_ = false;
};

// Shared by a file object and the streams taken from it, which may outlive
// it as the AVI library lets them (each stream holds the file): how many of
// those streams are alive, and the file's use of the library, which the
// last of its holders ends when it frees it. Made before the file is opened.
struct StreamCount {
  AviLibraryUse library;
  int alive = 0;    // streams alive
  int holders = 1;  // the file object and the streams alive
};

void DropHolder(StreamCount* count) {
  if (--count->holders == 0) delete count;
}

class Win32AviStream final : public AviStream {
 public:
  Win32AviStream(PAVISTREAM stream, StreamCount* count) : stream_(stream), count_(count) {
    ++count_->alive;
    ++count_->holders;
  }
  ~Win32AviStream() override {
    ::AVIStreamRelease(stream_);
    --count_->alive;
    DropHolder(count_);
  }
  Win32AviStream(const Win32AviStream&) = delete;
  Win32AviStream& operator=(const Win32AviStream&) = delete;

  uint32_t Type() override {
    AVISTREAMINFOA info = {};
    if (::AVIStreamInfoA(stream_, &info, sizeof(info)) != 0) return 0;
    return info.fccType;
  }

  int32_t Length() override { return ::AVIStreamLength(stream_); }

 private:
  PAVISTREAM stream_;
  StreamCount* count_;
};

class Win32AviFile final : public AviFile {
 public:
  Win32AviFile(PAVIFILE file, StreamCount* count) : file_(file), count_(count) {}
  ~Win32AviFile() override {
    // The library counts every open of a file, and a file that still reports
    // references once its streams are gone would stay open: drop it once
    // more. While one of its streams is alive the reference left is that
    // stream's, and the stream frees the file when it goes.
    if (::AVIFileRelease(file_) > 0 && count_->alive == 0) ::AVIFileRelease(file_);
    DropHolder(count_);
  }
  Win32AviFile(const Win32AviFile&) = delete;
  Win32AviFile& operator=(const Win32AviFile&) = delete;

  Status OpenStream(int index, std::unique_ptr<AviStream>* stream) override {
    stream->reset();
    PAVISTREAM raw = nullptr;
    HRESULT result = ::AVIFileGetStream(file_, &raw, 0, index);
    if (result != 0 || raw == nullptr) {
      if (raw != nullptr) ::AVIStreamRelease(raw);
      return result == AVIERR_NODATA || result == 0 ? Status::kNotFound : Status::kIoError;
    }
    stream->reset(new (std::nothrow) Win32AviStream(raw, count_));
    if (!*stream) {
      ::AVIStreamRelease(raw);
      return Status::kIoError;
    }
    return Status::kOk;
  }

 private:
  PAVIFILE file_;
  StreamCount* count_;
};

}  // namespace

Status OpenAviFile(const std::string& path, std::unique_ptr<AviFile>* file) {
  file->reset();
  std::unique_ptr<StreamCount> count(new (std::nothrow) StreamCount);
  if (!count) return Status::kIoError;
  PAVIFILE raw = nullptr;
  HRESULT result = ::AVIFileOpenA(&raw, path.c_str(), OF_READ, nullptr);
  if (result != 0 || raw == nullptr) {
    // AVIERR_FILEOPEN: no file to open (missing, a folder, an empty name, or
    // held by another opener that shares nothing). Anything else: the file is
    // there but is not an AVI file the library can read.
    return result == AVIERR_FILEOPEN ? Status::kNotFound : Status::kInvalid;
  }
  file->reset(new (std::nothrow) Win32AviFile(raw, count.get()));
  if (!*file) {
    ::AVIFileRelease(raw);
    return Status::kIoError;
  }
  count.release();  // now the file's and its streams'
  return Status::kOk;
}

}  // namespace torvane::platform::win32
