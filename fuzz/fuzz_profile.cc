// The POSIX private-profile reader: the bytes are the configuration file
// "VokMulti.INI" in the folder that TORVANE_WINDIR names, read through the
// backend's reader with buffers of several sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/posix/internal.h"

namespace torvane::fuzz {
namespace {

constexpr char kFileName[] = "VokMulti.INI";
// The file is written under another spelling: the bare name is looked up
// without regard to case, as Windows looks it up.
constexpr char kStoredName[] = "vokmulti.ini";
constexpr uint32_t kSizes[] = {0, 1, 2, 260};
constexpr char kCanary = '\x5a';

struct Read {
  std::string text;
  uint32_t count;
};

// One read into a heap block of exactly `size` bytes (one guarded byte when
// size is 0, which must stay untouched).
Read ReadValue(const char* section, const char* key, const char* default_value, uint32_t size) {
  const size_t block = size == 0 ? 1 : size;
  std::unique_ptr<char[]> buffer(new char[block]);
  std::memset(buffer.get(), kCanary, block);
  const uint32_t count = platform::posix::ReadProfileString(section, key, default_value,
                                                            buffer.get(), size, kFileName);
  if (size == 0) {
    TORVANE_FUZZ_CHECK(count == 0);
    TORVANE_FUZZ_CHECK(buffer[0] == kCanary);
    return Read{std::string(), 0};
  }
  // At most size - 1 characters and their NUL; the value is C text.
  TORVANE_FUZZ_CHECK(count < size);
  TORVANE_FUZZ_CHECK(buffer[count] == '\0');
  TORVANE_FUZZ_CHECK(std::strlen(buffer.get()) == count);
  return Read{std::string(buffer.get(), count), count};
}

// Every buffer size gives a prefix of what the largest buffer holds.
void CheckSizes(const char* section, const char* key, const char* default_value) {
  const Read full = ReadValue(section, key, default_value, kSizes[3]);
  for (uint32_t size : kSizes) {
    const Read cut = ReadValue(section, key, default_value, size);
    const size_t expected = size == 0 ? 0 : std::min<size_t>(full.text.size(), size - 1);
    TORVANE_FUZZ_CHECK(cut.text == full.text.substr(0, expected));
  }
}

}  // namespace
}  // namespace torvane::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Before any read: the backend looks the folder up on every call.
  setenv("TORVANE_WINDIR", torvane::fuzz::ScratchFolder().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = torvane::fuzz;
  fuzz::WriteHostFile(fuzz::ScratchFolder() + fuzz::kStoredName, data, size);
  fuzz::CheckSizes("General", "DOM", "");
  fuzz::CheckSizes("General", "DOM", "fallback  ");
  // Section and key names are matched without regard to case.
  const fuzz::Read exact = fuzz::ReadValue("General", "DOM", "", 260);
  const fuzz::Read lower = fuzz::ReadValue("general", "dom", "", 260);
  TORVANE_FUZZ_CHECK(exact.text == lower.text);
  // The default shows only when the key is missing, and then whole, without
  // its trailing blanks.
  const fuzz::Read first = fuzz::ReadValue("General", "DOM", "first \t", 260);
  const fuzz::Read second = fuzz::ReadValue("General", "DOM", "second", 260);
  if (first.text != second.text) {
    TORVANE_FUZZ_CHECK(first.text == "first" && second.text == "second");
  }
  TORVANE_FUZZ_CHECK(first.text == exact.text || first.text == "first");
  return 0;
}
