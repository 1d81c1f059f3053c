// Options of the tool's commands: "--name value", "--name=value" and flags,
// in any order, with positional arguments between them.
#ifndef TORVANE_TOOLS_TORVANE_COMMAND_LINE_H_
#define TORVANE_TOOLS_TORVANE_COMMAND_LINE_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace torvane::tool {

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the work could not be done (file error, no such clip)
inline constexpr int kExitUsage = 2;   // a wrong argument, a missing folder, a line exec cannot run

// The option names a command accepts.
struct OptionSet {
  std::set<std::string> with_value;  // "--camera"
  std::set<std::string> flags;       // "--refresh"
};

class CommandLine {
 public:
  // Splits `args` (the words after the command's name) by `options`. False with
  // a message naming the culprit for an unknown option or a missing value.
  bool Parse(const std::vector<std::string>& args, const OptionSet& options, std::string* error);

  bool Has(const std::string& name) const;
  // The value of an option given with one (the last one wins), else "".
  std::string Value(const std::string& name) const;
  const std::vector<std::string>& positional() const { return positional_; }

  // Integer option in [low, high], decimal digits only (a leading '-' where
  // low is negative). Absent: `*value` = `fallback`, true.
  bool Integer(const std::string& name, int64_t low, int64_t high, int64_t fallback, int64_t* value,
               std::string* error) const;

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
  std::vector<std::string> positional_;
};

// A whole decimal integer, optional leading '-', no blanks; false for
// anything else or a value beyond int64.
bool ParseDecimal(const std::string& text, int64_t* value);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMAND_LINE_H_
