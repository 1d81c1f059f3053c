// Options of the tool's commands: "--name value", "--name=value", flags and
// their one-letter forms ("-c 3", "-c3", "-rq"), in any order, with
// positional arguments between them.
#ifndef TORVANE_TOOLS_TORVANE_COMMANDS_COMMAND_LINE_H_
#define TORVANE_TOOLS_TORVANE_COMMANDS_COMMAND_LINE_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace torvane::tool {

// The option names a command accepts.
struct OptionSet {
  OptionSet(std::set<std::string> with_value_names, std::set<std::string> flag_names,
            std::set<std::string> repeatable_names = {})
      : with_value(std::move(with_value_names)),
        flags(std::move(flag_names)),
        repeatable(std::move(repeatable_names)) {}

  std::set<std::string> with_value;         // "--camera"
  std::set<std::string> flags;              // "--refresh"
  std::set<std::string> repeatable;         // of with_value: every value is kept ("--drive")
  std::map<char, std::string> short_names;  // 'c' for "--camera"
};

class CommandLine {
 public:
  // Splits `args` (the words after the command's name) by `options`. False with
  // a message naming the culprit for an unknown option (with the nearest
  // option the command has) or a missing value.
  bool Parse(const std::vector<std::string>& args, const OptionSet& options, std::string* error);

  bool Has(const std::string& name) const;
  // The value of an option given with one (the last one wins), else "".
  std::string Value(const std::string& name) const;
  // Every value of a repeatable option, in the order given.
  std::vector<std::string> Values(const std::string& name) const;
  const std::vector<std::string>& positional() const { return positional_; }

  // Integer option in [low, high], decimal digits only (a leading '-' where
  // low is negative). Absent: `*value` = `fallback`, true.
  bool Integer(const std::string& name, int64_t low, int64_t high, int64_t fallback, int64_t* value,
               std::string* error) const;

 private:
  // Takes the value of `name` (from `inline_value` or the next word).
  bool TakeValue(const std::string& name, const OptionSet& options, bool has_inline,
                 const std::string& inline_value, const std::vector<std::string>& args, size_t* i,
                 std::string* error);
  bool ParseShort(const std::string& arg, const OptionSet& options,
                  const std::vector<std::string>& args, size_t* i, std::string* error);

  std::map<std::string, std::vector<std::string>> values_;
  std::set<std::string> flags_;
  std::vector<std::string> positional_;
};

// A whole decimal integer, optional leading '-', no blanks; false for
// anything else or a value beyond int64.
bool ParseDecimal(const std::string& text, int64_t* value);

// The candidate nearest to `word` by edit distance (letters inserted,
// removed, changed or swapped), or "" when none is near enough to be what
// was meant.
std::string NearestName(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMANDS_COMMAND_LINE_H_
