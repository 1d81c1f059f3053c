// The declarations of the commands and their options, from which the parser
// takes its option set and --help its text: each option is declared once,
// with its names, its value and its help, and the options several commands
// share once for all of them (shared_options.h).
#ifndef TORVANE_TOOLS_TORVANE_COMMANDS_OPTION_DECLARATIONS_H_
#define TORVANE_TOOLS_TORVANE_COMMANDS_OPTION_DECLARATIONS_H_

#include <string>
#include <utility>
#include <vector>

#include "commands/command_line.h"

namespace torvane::tool {

struct OptionDecl {
  OptionDecl(std::string name_, char short_name_, std::string value_, std::string help_,
             bool repeatable_ = false, std::string shown_ = std::string(), bool required_ = false)
      : name(std::move(name_)),
        short_name(short_name_),
        value(std::move(value_)),
        help(std::move(help_)),
        repeatable(repeatable_),
        shown(std::move(shown_)),
        required(required_) {}

  std::string name;         // "--camera"
  char short_name = 0;      // 'c' for -c; 0 for none
  std::string value;        // what the value is called ("N"); empty for a flag
  std::string help;         // one paragraph, wrapped by the usage
  bool repeatable = false;  // every value is kept (--drive)
  std::string shown;        // the synopsis's form when not the plain one ("-f table|csv")
  bool required = false;    // the synopsis shows it without brackets
};

struct CommandDecl {
  std::string name;
  std::vector<OptionDecl> options;  // in the order --help lists them
  std::string operands;             // after the options in the synopsis ("[FILE|-]")
  std::string synopsis;             // the synopsis lines, when not made from the options
  std::string about;                // what the command does, after the synopsis
  std::string closing;              // after the options: the exit statuses
};

// The options the parser accepts: every declared one, --help and --version.
OptionSet OptionSetOf(const CommandDecl& command);

// The text of `torvane NAME --help`: the synopsis, `about`, one entry for
// every option with its help, and `closing`.
std::string UsageOf(const CommandDecl& command);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMANDS_OPTION_DECLARATIONS_H_
