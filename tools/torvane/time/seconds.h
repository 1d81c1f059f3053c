// Lengths of time as people give them on the command line.
#ifndef TORVANE_TOOLS_TORVANE_TIME_SECONDS_H_
#define TORVANE_TOOLS_TORVANE_TIME_SECONDS_H_

#include <cstdint>
#include <string>

namespace torvane::tool {

// A count of seconds with at most three decimals ("60", "0.5", "1.250"),
// as milliseconds; false for anything else or more than 100 years.
bool ParseSeconds(const std::string& text, int64_t* milliseconds);
}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_TIME_SECONDS_H_
