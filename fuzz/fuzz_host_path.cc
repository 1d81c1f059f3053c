// The POSIX path conversion: the bytes as a Windows-form path, normalised
// and mapped (ToHostPath), looked up without regard to case
// (ResolveHostPath) and tested (the find-first test, alone and as a run),
// over a scratch tree of names that differ only in case. Drive D: stands for
// the folder "drive" of the tree and R: for "drive/Rec"; beside "drive" lies
// "outside/secret". No answer may name a host path outside the folder its
// drive stands for, by text or on the disk.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "platform/posix/paths.h"

namespace torvane::fuzz {
namespace {

// The tree under the scratch folder: files, and folders ending in '/'.
constexpr const char* kTree[] = {
    "drive/Rec/Cam1/Event01.avi",
    "drive/Rec/Cam1/EVENT01.AVI",
    "drive/Rec/cam1/x",
    "drive/Rec/Cam1/sub/",
    "drive/REC/",
    "drive/a.b/c",
    "drive/inside.txt",
    "outside/secret",
    "outside/Rec/Cam1/Event01.avi",
};

struct Drive {
  char letter;
  std::string folder;    // host form, no trailing '/'
  std::string physical;  // the same, every link followed
};

std::vector<Drive>& Drives() {
  static std::vector<Drive> drives;
  return drives;
}

std::string Physical(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) CheckFailed(__FILE__, __LINE__, "realpath");
  return resolved;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// True when `path` is `folder` itself followed by '/', or lies below it.
bool LiesIn(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size(), folder) == 0 && path.size() > folder.size() &&
         path[folder.size()] == '/';
}

// The components after `root_size` are names: none empty, "." or "..".
bool HasOnlyNames(const std::string& path, size_t root_size) {
  size_t start = root_size;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view name(path.data() + start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    start = end + 1;
  }
  return true;
}

// A relative path's root: nothing, the current folder ("." or "./"), or
// the ".." that climb above it ("../../", or "../.." when nothing follows).
bool IsRelativeRoot(const std::string& root) {
  if (root.empty() || root == "." || root == "./") return true;
  const std::string climbs = root.back() == '/' ? root : root + "/";
  for (size_t i = 0; i < climbs.size(); i += 3) {
    if (climbs.compare(i, 3, "../") != 0) return false;
  }
  return true;
}

void CheckPath(const std::string& input) {
  const std::string path = input.substr(0, input.find('\0'));
  const Drive* drive = nullptr;
  if (path.size() >= 2 && path[1] == ':') {
    for (const Drive& known : Drives()) {
      if ((path[0] | 0x20) == (known.letter | 0x20)) drive = &known;
    }
  }
  const bool rooted = !path.empty() && IsSeparator(path[0]);
  const bool drive_letter =
      path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));

  platform::HostPath host;
  const bool converted = platform::ToHostPath(input, &host);
  std::string resolved;
  const bool resolves = platform::ResolveHostPath(input, &resolved);
  TORVANE_FUZZ_CHECK(converted == resolves);
  // An unmapped drive has no host form.
  if (drive_letter && drive == nullptr) TORVANE_FUZZ_CHECK(!converted);
  if (!converted) {
    TORVANE_FUZZ_CHECK(host.text.empty() && resolved.empty());
    TORVANE_FUZZ_CHECK(!platform::Platform::Default().FindFirstExists(input));
    return;
  }

  // The parts of the host path hold together.
  TORVANE_FUZZ_CHECK(host.root_size <= host.name_start && host.name_start <= host.text.size());
  TORVANE_FUZZ_CHECK(host.text.find('/', host.name_start) == std::string::npos);
  if (drive != nullptr) {
    // Inside the drive's folder by text: its root, then names only.
    TORVANE_FUZZ_CHECK(LiesIn(host.text, drive->folder));
    TORVANE_FUZZ_CHECK(host.root_size == drive->folder.size() + 1);
  } else if (rooted) {
    TORVANE_FUZZ_CHECK(host.text[0] == '/' && host.root_size == 1);
  } else {
    TORVANE_FUZZ_CHECK(IsRelativeRoot(host.text.substr(0, host.root_size)));
  }
  const std::string names =
      host.text.back() == '/' ? host.text.substr(0, host.text.size() - 1) : host.text;
  if (host.root_size < names.size()) TORVANE_FUZZ_CHECK(HasOnlyNames(names, host.root_size));

  // The look-up changes only the case of names.
  TORVANE_FUZZ_CHECK(resolved.size() == host.text.size());
  TORVANE_FUZZ_CHECK(platform::posix::EqualsIgnoringCase(resolved, host.text));
  TORVANE_FUZZ_CHECK(resolved.compare(0, host.root_size, host.text, 0, host.root_size) == 0);

  // On the disk too: what the look-up finds on a drive lies in its folder.
  struct stat info;
  const bool exists = ::lstat(resolved.c_str(), &info) == 0;
  if (exists && drive != nullptr) {
    TORVANE_FUZZ_CHECK(Physical(resolved) == drive->physical ||
                       LiesIn(Physical(resolved), drive->physical));
  }

  // On a drive, whose tree nothing else changes, the find-first test agrees
  // with itself as a run, and with the look-up for a name without wildcards.
  // Elsewhere (a rooted or relative path) other programs may change what is
  // found from one call to the next.
  platform::Platform& platform = platform::Platform::Default();
  const bool found = platform.FindFirstExists(input);
  if (drive == nullptr) return;
  TORVANE_FUZZ_CHECK(platform.CountLeadingMissing({input}) == (found ? 0u : 1u));
  TORVANE_FUZZ_CHECK(platform.CountLeadingMissing({"D:\\nothing here", input, input}) ==
                     (found ? 1u : 3u));
  const std::string name = host.text.substr(host.name_start);
  if (name.find_first_of("*?") != std::string::npos) return;
  TORVANE_FUZZ_CHECK(found == (exists && !host.ends_in_separator));
}

}  // namespace
}  // namespace torvane::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fuzz = torvane::fuzz;
  const std::string& scratch = fuzz::ScratchFolder();
  for (const char* entry : fuzz::kTree) {
    const std::string path = scratch + entry;
    if (path.back() == '/') {
      fuzz::WriteHostFile(path + ".keep", nullptr, 0);
    } else {
      fuzz::WriteHostFile(path, nullptr, 0);
    }
  }
  const std::string drive = scratch + "drive";
  fuzz::Drives() = {{'D', drive, fuzz::Physical(drive)},
                    {'R', drive + "/Rec", fuzz::Physical(drive + "/Rec")}};
  for (const fuzz::Drive& mapped : fuzz::Drives()) {
    setenv((std::string("TORVANE_DRIVE_") + mapped.letter).c_str(), mapped.folder.c_str(), 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  torvane::fuzz::CheckPath(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
