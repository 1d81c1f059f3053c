/*
 * Turns a decimal count of seconds into milliseconds with integers alone, so that no rounding
 * enters; *milliseconds is written only on success.
 */
#include "time/seconds.h"

namespace torvane::tool {

namespace {

constexpr int64_t kMaxSeconds = int64_t{100} * 366 * 86400;

}  // namespace

bool ParseSeconds(const std::string& text, int64_t* milliseconds) {
  size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  // The limit of twelve digits keeps the sum below far from overflowing int64_t.
  if (whole.empty() || whole.size() > 12 || fraction.size() > 3) return false;
  if (dot != std::string::npos && fraction.empty()) return false;
  for (char c : whole + fraction) {
    if (c < '0' || c > '9') return false;
  }
  int64_t seconds = 0;
  for (char c : whole) seconds = seconds * 10 + (c - '0');
  if (seconds > kMaxSeconds) return false;
  int64_t thousandths = 0;
  for (size_t i = 0; i < 3; ++i) {
    // Missing decimals count as zeros: "1.25" gives 250 thousandths, hence 1250 milliseconds.
    thousandths = thousandths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }
  *milliseconds = seconds * 1000 + thousandths;
  return true;
}
}  // namespace torvane::tool
