/*
 * Sorts a command's words into flags, option values and positional arguments, and answers lookups
 * by name afterwards. Parse() clears earlier results and walks the words once, matching long
 * options itself and leaving clusters of short ones to ParseShort(); both fetch values through
 * TakeValue(), which moves the shared index when it uses up the next word. Entries are stored
 * under the long name, so a lookup asks for "--camera" even when a short form was typed. The first
 * error ends the parsing with a message, and what was stored before it stays.
 */
#include "commands/command_line.h"

#include <algorithm>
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
    // The quotient rounds toward zero, so it is the lowest `result` that leaves room for the
    // digit. "9223372036854775809" stops here at its last digit, before the multiplication could
    // overflow.
    if (result < (kMin + digit) / 10) return false;
    result = result * 10 - digit;
  }
  if (!negative) {
    if (result == kMin) return false;
    result = -result;
  }
  *value = result;
  return true;
}

namespace {

std::vector<std::string> OptionNames(const OptionSet& options) {
  std::vector<std::string> names(options.with_value.begin(), options.with_value.end());
  names.insert(names.end(), options.flags.begin(), options.flags.end());
  return names;
}

std::string UnknownOption(const std::string& name, const OptionSet& options) {
  // "-camera" for "--camera" is the commonest slip: compare the long forms.
  std::string wanted = name;
  // A short name such as "-c" stays as it is; "-camra" becomes "--camra", one insertion away from
  // "--camera".
  if (wanted.size() > 2 && wanted[1] != '-') wanted = "-" + wanted;
  std::string nearest = NearestName(wanted, OptionNames(options));
  std::string message = "unknown option " + name;
  if (!nearest.empty()) message += " (did you mean " + nearest + "?)";
  return message;
}

}  // namespace

bool CommandLine::TakeValue(const std::string& name, const OptionSet& options, bool has_inline,
                            const std::string& inline_value, const std::vector<std::string>& args,
                            size_t* i, std::string* error) {
  std::string value = inline_value;
  if (!has_inline) {
    if (*i + 1 >= args.size()) {
      *error = "option " + name + " needs a value";
      return false;
    }
    // The next word is taken whatever it looks like, so "-5" can be a value. The caller's index
    // moves with it, and Parse() goes on behind it.
    value = args[++*i];
  }
  std::vector<std::string>& kept = values_[name];
  // A repeated option keeps just its last value, unless it is listed as repeatable; then the
  // values collect in the order given.
  if (options.repeatable.count(name) == 0) kept.clear();
  kept.push_back(value);
  return true;
}

bool CommandLine::ParseShort(const std::string& arg, const OptionSet& options,
                             const std::vector<std::string>& args, size_t* i, std::string* error) {
  // "-rq" is "-r -q"; "-c3" is "-c 3"; a flag may be followed by more flags,
  // an option with a value takes the rest of the word or the next one.
  for (size_t k = 1; k < arg.size(); ++k) {
    auto found = options.short_names.find(arg[k]);
    const bool known =
        found != options.short_names.end() &&
        (options.flags.count(found->second) != 0 || options.with_value.count(found->second) != 0);
    // At the first letter the whole word is reported, as it may be a misspelt long name. Later
    // letters are reported alone, so an unknown "x" in "-rx" is named "-x".
    if (!known) {
      *error = UnknownOption(k == 1 ? arg : std::string("-") + arg[k], options);
      return false;
    }
    const std::string& name = found->second;
    if (options.flags.count(name) != 0) {
      flags_.insert(name);
      continue;
    }
    std::string rest = arg.substr(k + 1);
    // Allows "-c=3" next to "-c3". A bare "-c" leaves `rest` empty, which sends TakeValue() to the
    // next word.
    if (!rest.empty() && rest[0] == '=') rest.erase(0, 1);
    return TakeValue(name, options, !rest.empty(), rest, args, i, error);
  }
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
    // "-" names standard input, "-5" a number: both are arguments.
    const bool option_like = arg.size() >= 2 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
    if (options_ended || !option_like) {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] != '-') {
      // "-camera" is "--camera" with a dash lost, not "-c amera".
      const std::string as_long = "-" + arg.substr(0, arg.find('='));
      // The value was cut off, so "-camera=3" is looked up as "--camera". This has to come before
      // ParseShort(), which could take the "c" for an option and "amera=3" for its value.
      if (options.with_value.count(as_long) != 0 || options.flags.count(as_long) != 0) {
        *error =
            "unknown option " + arg.substr(0, arg.find('=')) + " (did you mean " + as_long + "?)";
        return false;
      }
      if (!ParseShort(arg, options, args, &i, error)) return false;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool inline_value = false;
    size_t equals = arg.find('=');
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
      if (!TakeValue(name, options, inline_value, value, args, &i, error)) return false;
    } else {
      *error = UnknownOption(name, options);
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
  // An option that was not given and one given an empty value both read as ""; Has() tells them
  // apart.
  return it == values_.end() || it->second.empty() ? std::string() : it->second.back();
}

std::vector<std::string> CommandLine::Values(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>() : it->second;
}

bool CommandLine::Integer(const std::string& name, int64_t low, int64_t high, int64_t fallback,
                          int64_t* value, std::string* error) const {
  if (values_.count(name) == 0) {
    *value = fallback;
    return true;
  }
  const std::string text = Value(name);
  int64_t parsed = 0;
  if (!ParseDecimal(text, &parsed) || parsed < low || parsed > high) {
    *error = name + " must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not \"" + text + "\"";
    return false;
  }
  *value = parsed;
  return true;
}

std::string NearestName(const std::string& word, const std::vector<std::string>& candidates) {
  // Optimal string alignment distance: insertions, deletions, changes and
  // swaps of two neighbours each cost one.
  auto distance = [](const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of `a` into the first j of `b`; row 0
    // and column 0 are insertions or deletions alone.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      for (size_t j = 1; j <= b.size(); ++j) {
        const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
        // Two swapped neighbours cost 1 instead of two changes, so "--caemra" is 1 away from
        // "--camera".
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
      }
    }
    return d[a.size()][b.size()];
  };
  // Dashes do not count towards the length a slip is measured against.
  const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
  // "--sub" has three letters and allows a distance of 1, "--camera" has six and allows 2; longer
  // words stay at 2.
  const size_t allowed = std::min<size_t>(2, std::max<size_t>(1, letters / 3));
  std::string best;
  // Starting one above the limit, with a strict comparison below, leaves `best` empty when nothing
  // is near enough and lets the first of equally near candidates win.
  size_t best_distance = allowed + 1;
  for (const std::string& candidate : candidates) {
    const size_t d = distance(word, candidate);
    if (d < best_distance) {
      best = candidate;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace torvane::tool
