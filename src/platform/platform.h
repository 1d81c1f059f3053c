// Everything the core asks of the operating system, in the core's terms.
//
// Paths are Windows-form narrow text on every build ("D:\Rec\Cam1.db",
// "\\server\share\x.avi"); a backend converts them at its own edge. No call
// throws. Calls that can fail answer a Status and reset their out-parameters
// on failure. Each backend defines Platform::Default() and nothing else that
// is public.
#ifndef TORVANE_PLATFORM_PLATFORM_H_
#define TORVANE_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace torvane::platform {

// The formatter of the tree (clang-format 14) takes an enum with an
// attribute for a braced list and would indent it as one.
// clang-format off
enum class [[nodiscard]] Status {
  kOk,
  kNotFound,          // no such file, folder, stream or name
  kAccessDenied,      // a folder opened as a file, a right refused
  kWriteRefused,      // a read/write open refused by a file that may be read: its
                      // mode or read-only attribute, a read-only volume
  kSharingViolation,  // another opener's share mode refuses ours
  kIoError,           // any other failure of an existing object
  kInvalid,           // the object is not what was asked for (not an AVI file, ...)
};
// clang-format on

// Wait outcomes of a named mutex, as WaitForSingleObject reports them.
enum class WaitResult {
  kSignalled,  // the calling thread now owns the mutex
  kAbandoned,  // the last owner ended while holding it; the caller now owns it
  kTimedOut,
  kFailed,
};

constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

// A system-wide mutex known by name, shared with other processes. Owned per
// thread and recursive: each successful wait is matched by one Release.
// Destruction closes the handle and does not release ownership.
class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
  virtual WaitResult Wait(uint32_t timeout_ms) = 0;
  // False when the calling thread does not own the mutex; nothing changes then.
  virtual bool Release() = 0;
};

enum class OpenMode {
  kReadWrite,  // read and write access
  kRead,       // read access
};

// An open file. Every opener shares read and write access with every other.
// Offsets are unsigned 32-bit; the length is the whole length, so that a
// caller can tell a file of 4 GiB or more, which is outside the system's
// formats. Destruction closes the file.
class File {
 public:
  virtual ~File() = default;
  virtual Status Length(uint64_t* length) = 0;
  virtual Status Seek(uint32_t offset) = 0;
  // Reads up to `size` bytes at the file pointer; `*got` is what arrived (0 at
  // the end of the file, which is not an error).
  virtual Status Read(void* buffer, uint32_t size, uint32_t* got) = 0;
  // Reads up to `size` bytes from `offset` in one call, with no seek first;
  // `*got` is what arrived, all that was asked for unless the end of the
  // file comes first (0 at or past the end, which is not an error). On a
  // failure `*got` is what arrived before it. Where the file pointer stands
  // afterwards is left open: Windows moves it past what was read, POSIX
  // leaves it.
  virtual Status ReadAt(uint32_t offset, void* buffer, uint32_t size, uint32_t* got) = 0;
  virtual Status Write(const void* data, uint32_t size) = 0;
  // Closes the file; the object must not be used afterwards but by its
  // destructor. Reports an error the close itself met.
  virtual Status Close() = 0;
};

// One stream of an open AVI file.
class AviStream {
 public:
  virtual ~AviStream() = default;  // AVIStreamRelease
  // The stream's fccType as AVIStreamInfoA reports it.
  virtual uint32_t Type() = 0;
  // The stream's length in samples as AVIStreamLength reports it; -1 when
  // the library cannot tell it.
  virtual int32_t Length() = 0;
};

// An AVI file opened read-only through the AVI file library. Destruction
// drops the file's references (AVIFileRelease); streams keep the file alive
// until they are destroyed.
class AviFile {
 public:
  virtual ~AviFile() = default;
  // The stream of that index, of any type, in file order. kNotFound past the
  // last stream.
  virtual Status OpenStream(int index, std::unique_ptr<AviStream>* stream) = 0;
};

// The platform's SYSTEMTIME, field for field.
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day_of_week = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t millisecond = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The backend of this build, alive for the whole process.
  static Platform& Default();

  // --- Named mutexes. Creates the mutex, or opens the one of that name that
  // exists already (another process's); the two cases are not told apart.
  virtual Status CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex) = 0;
  // Why the calling thread's latest CreateNamedMutex, or Wait on a named
  // mutex, failed when the fault lay with the mutex's shared object rather
  // than with the call (another user has taken its place, the object is
  // damaged): one line for a person, naming the object and what was found.
  // Empty when that call met no such fault. The backend also writes each
  // such line to the debugger output.
  virtual std::string NamedMutexProblem() = 0;

  // --- Private profile, as GetPrivateProfileStringA: a bare file name is
  // looked up in the Windows directory. Answers the value as that call gives
  // it into a buffer of `buffer_size` characters: at most buffer_size - 1
  // characters (none when buffer_size is 0), ending at the value's first
  // NUL. The default is the value when the file, section or key is missing.
  virtual std::string ReadProfileString(const char* section, const char* key,
                                        const char* default_value, uint32_t buffer_size,
                                        const char* file_name) = 0;

  // --- The full path of the process's executable, Windows form, or empty
  // text when it cannot be told.
  virtual std::string ExecutablePath() = 0;

  // --- Files.
  // The find-first existence test: true when a file or folder of that name
  // exists (wildcards match any entry; a name ending in a backslash, an empty
  // name and a drive root are never found).
  virtual bool FindFirstExists(const std::string& path) = 0;
  // The find-first test of each path in turn, up to the first that is found:
  // answers its index, or paths.size() when none is found. The answers are
  // those of FindFirstExists, but a backend may look at a folder once for
  // the paths of it that follow one another, so that a file made in that
  // folder while the call runs may go unseen by the call.
  virtual size_t CountLeadingMissing(const std::vector<std::string>& paths) {
    for (size_t i = 0; i < paths.size(); ++i) {
      if (FindFirstExists(paths[i])) return i;
    }
    return paths.size();
  }
  // The size of an existing file or folder (low 32 bits); kNotFound if none.
  virtual Status FileSize(const std::string& path, uint32_t* size) = 0;
  // Opens an existing file, never creating one. A folder gives kAccessDenied;
  // a read/write open of a file that may be read but not written gives
  // kWriteRefused.
  virtual Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  // Opens an existing file read-only for a caller that reads nothing through
  // it and only keeps it open until it closes or drops it. A Windows handle
  // has effects on other openers while it is open (the file can be neither
  // deleted nor renamed, nor opened without sharing); an open POSIX file has
  // none, so the POSIX backend checks that the file opens for reading and
  // keeps no descriptor for it. Only Close may be called on the file.
  virtual Status HoldFile(const std::string& path, std::unique_ptr<File>* file) = 0;

  // --- AVI file library. The calling program initialises the library.
  virtual Status OpenAviFile(const std::string& path, std::unique_ptr<AviFile>* file) = 0;

  // --- OLE automation dates. False when the conversion refuses its input;
  // the output is then untouched.
  virtual bool SystemTimeToVariantTime(const SystemTime& time, double* variant_time) = 0;
  virtual bool VariantTimeToSystemTime(double variant_time, SystemTime* time) = 0;

  // --- Debugger output.
  virtual void DebugOutput(const char* text) = 0;

  // --- Where the host keeps what the calls above reach, for tools that
  // show or follow it; the core asks none of these.
  // The host path of a Windows-form path as the file calls reach it: on
  // POSIX through the drive and prefix maps, names matched without regard
  // to case; on Windows the path itself. Empty when the path names nothing
  // on this host (a drive that is not mapped, a "\\server" path on POSIX).
  virtual std::string HostPath(const std::string& path) = 0;
  // Where ReadProfileString finds the profile file `file_name` (a bare name,
  // in the Windows directory): its host path with `*found` true, or the path
  // it was looked for at with `*found` false.
  virtual std::string ProfilePlace(const char* file_name, bool* found) = 0;
  // One line when the file at `path` (Windows form) belongs to another user
  // and this process's named mutexes are not shared with that user's (POSIX,
  // where each user's mutexes live in a place of that user's own unless a
  // group shares one): that user's programs are not kept out by them. Empty
  // otherwise, and always on Windows, where mutex names are the machine's.
  virtual std::string LockSharingProblem(const std::string& path) = 0;
  // The path settings of this process, for the calls that follow: on POSIX
  // `host_folder` stands for drive `letter`, and each Windows-form prefix of
  // `maps` for its host folder, ahead of the maps the process was given.
  // kInvalid on Windows, where drives and paths are the machine's own;
  // kIoError when the setting cannot be made.
  virtual Status MapDrive(char letter, const std::string& host_folder) = 0;
  virtual Status MapPathPrefixes(const std::vector<std::pair<std::string, std::string>>& maps) = 0;
  // The Windows form in which the records name a host path: each '/' a
  // '\', and on POSIX each name in the records' ANSI code page, which the
  // file calls map back; empty when a name has no character in it.
  virtual std::string RecordPath(const std::string& host_path) = 0;
  // The records' code page, a Windows code page number ("1252"), and its
  // setting for this process: kInvalid for one the host cannot convert,
  // and on Windows, where the records are in the system's code page (whose
  // CodePage() is "").
  virtual std::string CodePage() = 0;
  virtual Status UseCodePage(const std::string& code_page) = 0;
};

// Forwards every call to another platform, so that a test double overrides
// only what it changes. CountLeadingMissing is the one exception: it runs
// this platform's FindFirstExists on each path, so that a double that changes
// FindFirstExists changes it as well; a double that leaves FindFirstExists
// alone may forward it to target(), for the target's own answer.
class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(&target) {}

  Platform& target() const { return *target_; }

  Status CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex) override {
    return target_->CreateNamedMutex(name, mutex);
  }
  std::string NamedMutexProblem() override { return target_->NamedMutexProblem(); }
  std::string ReadProfileString(const char* section, const char* key, const char* default_value,
                                uint32_t buffer_size, const char* file_name) override {
    return target_->ReadProfileString(section, key, default_value, buffer_size, file_name);
  }
  std::string ExecutablePath() override { return target_->ExecutablePath(); }
  bool FindFirstExists(const std::string& path) override { return target_->FindFirstExists(path); }
  Status FileSize(const std::string& path, uint32_t* size) override {
    return target_->FileSize(path, size);
  }
  Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    return target_->OpenFile(path, mode, file);
  }
  Status HoldFile(const std::string& path, std::unique_ptr<File>* file) override {
    return target_->HoldFile(path, file);
  }
  Status OpenAviFile(const std::string& path, std::unique_ptr<AviFile>* file) override {
    return target_->OpenAviFile(path, file);
  }
  bool SystemTimeToVariantTime(const SystemTime& time, double* variant_time) override {
    return target_->SystemTimeToVariantTime(time, variant_time);
  }
  bool VariantTimeToSystemTime(double variant_time, SystemTime* time) override {
    return target_->VariantTimeToSystemTime(variant_time, time);
  }
  void DebugOutput(const char* text) override { target_->DebugOutput(text); }
  std::string HostPath(const std::string& path) override { return target_->HostPath(path); }
  std::string ProfilePlace(const char* file_name, bool* found) override {
    return target_->ProfilePlace(file_name, found);
  }
  std::string LockSharingProblem(const std::string& path) override {
    return target_->LockSharingProblem(path);
  }
  Status MapDrive(char letter, const std::string& host_folder) override {
    return target_->MapDrive(letter, host_folder);
  }
  Status MapPathPrefixes(const std::vector<std::pair<std::string, std::string>>& maps) override {
    return target_->MapPathPrefixes(maps);
  }
  std::string RecordPath(const std::string& host_path) override {
    return target_->RecordPath(host_path);
  }
  std::string CodePage() override { return target_->CodePage(); }
  Status UseCodePage(const std::string& code_page) override {
    return target_->UseCodePage(code_page);
  }

 private:
  Platform* target_;
};

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_PLATFORM_H_
