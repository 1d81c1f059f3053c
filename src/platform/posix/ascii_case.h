// ASCII case, as Windows ignores it in the names of files, of profile
// sections and of keys.
#ifndef TORVANE_PLATFORM_POSIX_ASCII_CASE_H_
#define TORVANE_PLATFORM_POSIX_ASCII_CASE_H_

#include <string_view>

namespace torvane::platform {

inline char ToLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char ToUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_ASCII_CASE_H_
