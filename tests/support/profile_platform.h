// A platform whose configuration file is held in memory, for the tests, the
// benchmarks and the fuzz targets: "DOM" of section "General" of
// "VokMulti.INI" (names matched without regard to case, as Windows matches
// them) reads as the value set, bounded as the platform bounds every read,
// and every profile read is counted. The other reads, and every read while
// no value is set, go to the target; with Others::kDefault they answer the
// default instead, as a file that holds nothing else would. Header-only, so
// that programs without the test support can use it.
#ifndef TORVANE_TESTS_SUPPORT_PROFILE_PLATFORM_H_
#define TORVANE_TESTS_SUPPORT_PROFILE_PLATFORM_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace torvane::testing {

class ProfilePlatform : public platform::PlatformWrapper {
 public:
  enum class Others { kTarget, kDefault };

  explicit ProfilePlatform(platform::Platform& target, Others others = Others::kTarget)
      : PlatformWrapper(target), others_(others) {}

  void set_dom(const std::string& dom) {
    dom_ = dom;
    has_dom_ = true;
  }
  void clear_dom() {
    dom_.clear();
    has_dom_ = false;
  }
  int profile_reads() const { return profile_reads_; }

  std::string ReadProfileString(const char* section, const char* key, const char* default_value,
                                uint32_t buffer_size, const char* file_name) override {
    ++profile_reads_;
    if (has_dom_ && EqualIgnoringCase(file_name, "VokMulti.INI") &&
        EqualIgnoringCase(section, "General") && EqualIgnoringCase(key, "DOM")) {
      return Bounded(dom_, buffer_size);
    }
    if (others_ == Others::kDefault) {
      return Bounded(default_value != nullptr ? default_value : "", buffer_size);
    }
    return PlatformWrapper::ReadProfileString(section, key, default_value, buffer_size, file_name);
  }

 private:
  static bool EqualIgnoringCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
      if (Lower(*a) != Lower(*b)) return false;
    }
    return *a == *b;
  }
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
  // What a read into a buffer of `buffer_size` characters keeps of `value`.
  static std::string Bounded(const std::string& value, uint32_t buffer_size) {
    if (buffer_size == 0) return std::string();
    return value.substr(0, buffer_size - 1);
  }

  Others others_;
  std::string dom_;
  bool has_dom_ = false;
  int profile_reads_ = 0;
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_PROFILE_PLATFORM_H_
