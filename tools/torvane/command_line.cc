/*
 * Turns a command's words into flags, option values and positional arguments, then answers lookups
 * by name. Parse() must run first; it clears earlier results, and what it read before an error
 * stays stored when it returns false. Integer() reads a stored value through ParseDecimal() and
 * adds the range check.
 */
#include "command_line.h"

#include <limits>

namespace torvane::tool {

bool ParseDecimal(const std::string& text, int64_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == text.size()) return false;
  // Accumulated as a negative number so that the int64 minimum fits.
  int64_t result = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    // Division toward zero gives the lowest `result` that can still take the digit: with
    // -922337203685477580 so far, an 8 fits and a 9 does not.
    if (result < (kMin + digit) / 10) return false;
    result = result * 10 - digit;
  }
  if (!negative) {
    // Without a sign the value would be 9223372036854775808, one beyond the int64 maximum.
    if (result == kMin) return false;
    result = -result;
  }
  *value = result;
  return true;
}

bool CommandLine::Parse(const std::vector<std::string>& args, const OptionSet& options,
                        std::string* error) {
  values_.clear();
  flags_.clear();
  positional_.clear();
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" or "-5" lands here as well, since it takes two leading dashes to make an option.
    if (options_ended || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool inline_value = false;
    size_t equals = arg.find('=');
    // "--name=" counts as an inline value that is empty, so the next word is not taken.
    if (equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      inline_value = true;
    }
    if (options.flags.count(name) != 0) {
      if (inline_value) {
        *error = "option " + name + " takes no value";
        return false;
      }
      flags_.insert(name);
    } else if (options.with_value.count(name) != 0) {
      if (!inline_value) {
        if (i + 1 >= args.size()) {
          *error = "option " + name + " needs a value";
          return false;
        }
        // The next word is taken as it stands, even with leading dashes, and ++i keeps the loop
        // from reading it again.
        value = args[++i];
      }
      values_[name] = value;
    } else {
      *error = "unknown option " + name;
      return false;
    }
  }
  return true;
}

bool CommandLine::Has(const std::string& name) const {
  return flags_.count(name) != 0 || values_.count(name) != 0;
}

std::string CommandLine::Value(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

bool CommandLine::Integer(const std::string& name, int64_t low, int64_t high, int64_t fallback,
                          int64_t* value, std::string* error) const {
  auto it = values_.find(name);
  if (it == values_.end()) {
    *value = fallback;
    return true;
  }
  int64_t parsed = 0;
  if (!ParseDecimal(it->second, &parsed) || parsed < low || parsed > high) {
    *error = name + " must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not \"" + it->second + "\"";
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace torvane::tool
