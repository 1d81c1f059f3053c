/*
 * Turns a command's declaration into the option set for the parser and the text for --help, so
 * both come from one list. OptionSetOf files the declared options under their long names. UsageOf
 * takes the synopsis from the declaration's own text or builds it through SynopsisItem, then lists
 * the options with Names for the left column and Wrap for the help beside it. The functions share
 * no state: the result depends on the declaration alone.
 */
#include "commands/option_declarations.h"

namespace torvane::tool {

namespace {

constexpr size_t kWidth = 80;       // the text's columns
constexpr size_t kHelpColumn = 22;  // where an option's help begins

// `text` cut into lines of at most kWidth columns, the first following
// `first` (which is `indent` columns wide), the others after `indent` blanks.
std::string Wrap(const std::string& first, size_t indent, const std::string& text) {
  std::string out = first;
  size_t column = first.size();
  bool line_empty = true;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // Two blanks in a row give an empty word, which is dropped, so a run of blanks shrinks to one.
    if (word.empty()) continue;
    // A word that ends at column 80 still fits: 70 + 1 + 9 stays on the line, 70 + 1 + 10 starts a
    // new one. A word wider than the line is kept whole, since an empty line takes whatever comes.
    if (!line_empty && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_empty = false;
  }
  return out + "\n";
}

// "-c, --camera N" or "--db-dir DIR".
std::string Names(const OptionDecl& option) {
  std::string names;
  if (option.short_name != 0) names += std::string("-") + option.short_name + ", ";
  names += option.name;
  if (!option.value.empty()) names += " " + option.value;
  return names;
}

// "[-c N]", "[--drive X=DIR]...", or the declared form; a required option
// without brackets.
std::string SynopsisItem(const OptionDecl& option) {
  std::string item = option.shown;
  if (item.empty()) {
    item = option.short_name != 0 ? std::string("-") + option.short_name : option.name;
    if (!option.value.empty()) item += " " + option.value;
  }
  if (option.required) return item;
  return "[" + item + "]" + (option.repeatable ? "..." : "");
}

}  // namespace

OptionSet OptionSetOf(const CommandDecl& command) {
  OptionSet options({}, {"--help", "--version"});
  for (const OptionDecl& option : command.options) {
    (option.value.empty() ? options.flags : options.with_value).insert(option.name);
    if (option.repeatable) options.repeatable.insert(option.name);
    if (option.short_name != 0) options.short_names[option.short_name] = option.name;
  }
  return options;
}

std::string UsageOf(const CommandDecl& command) {
  std::string usage = command.synopsis;
  if (usage.empty()) {
    const std::string lead = "usage: torvane " + command.name;
    std::vector<std::string> items;
    for (const OptionDecl& option : command.options) items.push_back(SynopsisItem(option));
    if (!command.operands.empty()) items.push_back(command.operands);
    // Wrapped between items; an item is never cut.
    usage = lead;
    size_t column = lead.size();
    for (const std::string& item : items) {
      // The second test keeps an item too wide for the line beside the lead, where a break would
      // just leave the lead standing alone.
      if (column + 1 + item.size() > kWidth && column > lead.size()) {
        usage += "\n" + std::string(lead.size(), ' ');
        column = lead.size();
      }
      usage += " " + item;
      column += 1 + item.size();
    }
    usage += "\n";
  }
  if (!command.about.empty()) usage += "\n" + command.about;
  usage += "\n";
  std::vector<OptionDecl> entries = command.options;
  entries.push_back({"--help", 0, "", "this text"});
  entries.push_back({"--version", 0, "", "the tool's version"});
  for (const OptionDecl& option : entries) {
    std::string first = "  " + Names(option);
    // One blank at least must part the names from the help: 21 columns of names share the line
    // with it, 22 push it to the next line.
    if (first.size() + 1 > kHelpColumn) {
      usage += first + "\n";
      first.clear();
    }
    first.resize(kHelpColumn, ' ');
    usage += Wrap(first, kHelpColumn, option.help);
  }
  if (!command.closing.empty()) usage += "\n" + command.closing;
  return usage;
}

}  // namespace torvane::tool
