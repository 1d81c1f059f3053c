// torvane: the command-line face of the library. `list` and `exec` are a
// calling program like any other (the public header and the exports);
// `check` reads databases with the library's format code, and `record`
// writes them with the recorder's own format and lock code.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "host/host.h"

namespace {

using torvane::tool::kExitOk;
using torvane::tool::kExitUsage;

struct Command {
  const char* name;
  const char* summary;
  int (*run)(const std::vector<std::string>& args);
};

// The tool's commands, in the order the usage lists them: the one place
// that names them.
const Command kCommands[] = {
    {"list", "show the clips of the databases, as the library loads them",
     torvane::tool::RunListCommand},
    {"check", "diagnose the database files, read-only, with a verdict for each",
     torvane::tool::RunCheckCommand},
    {"exec", "run export calls, one a line, and answer each with a line of JSON",
     torvane::tool::RunExecCommand},
    {"record", "append clips to a database as the recorder does, or remove one",
     torvane::tool::RunRecordCommand},
    {"watch", "follow the databases as they are written: clips appearing and going",
     torvane::tool::RunWatchCommand},
    {"timeline", "draw the recording's coverage over time as an SVG or HTML file",
     torvane::tool::RunTimelineCommand},
    {"serve", "the recording in a browser: a live, zoomable timeline and its API",
     torvane::tool::RunServeCommand},
};

std::string Usage() {
  std::string usage = "usage: torvane COMMAND [OPTIONS]\n\n";
  for (const Command& command : kCommands) {
    std::string name = command.name;
    name.resize(8, ' ');
    usage += "  " + name + " " + command.summary + "\n";
  }
  usage +=
      "\n"
      "  torvane COMMAND --help   the options of a command\n"
      "  torvane --version        the tool's version\n";
  return usage;
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(Usage().c_str(), stderr);
    return kExitUsage;
  }
  const std::string& word = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (word == "--help" || word == "-h" || word == "help") {
    std::fputs(Usage().c_str(), stdout);
    return kExitOk;
  }
  if (word == "--version" || word == "version") {
    std::printf("%s\n", torvane::tool::VersionText().c_str());
    return kExitOk;
  }
  std::vector<std::string> names;
  for (const Command& command : kCommands) {
    if (word == command.name) return command.run(rest);
    names.push_back(command.name);
  }
  std::string message = "unknown command \"" + word + "\"";
  const std::string nearest = torvane::tool::NearestName(word, names);
  if (!nearest.empty()) message += " (did you mean " + nearest + "?)";
  return torvane::tool::UsageError("", message);
}

}  // namespace

int main(int argc, char** argv) {
  torvane::tool::PrepareStandardStreams();
  // The tool throws nothing itself; this keeps a failed allocation in the
  // standard library from ending in an abort and a core dump.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    torvane::tool::ReportError("", "out of memory");
  } catch (const std::exception& failure) {
    torvane::tool::ReportError("", failure.what());
  }
  return torvane::tool::kExitFailed;
}
