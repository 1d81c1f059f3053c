// torvane: the command-line face of the library. `list` and `exec` are a
// calling program like any other (the public header and the exports);
// `check` reads databases with the library's format code, and `record`
// writes them with the recorder's own format and lock code.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "host.h"

namespace {

const char kUsage[] =
    "usage: torvane COMMAND [OPTIONS]\n"
    "\n"
    "  list     show the clips of the databases, as the library loads them\n"
    "  check    diagnose the database files, read-only, with a verdict for each\n"
    "  exec     run export calls, one a line, and answer each with a line of JSON\n"
    "  record   append clips to a database as the recorder does, or remove one\n"
    "  watch    follow the databases as they are written: clips appearing and going\n"
    "  timeline draw the recording's coverage over time as an SVG or HTML file\n"
    "  serve    the recording in a browser: a live, zoomable timeline and its API\n"
    "\n"
    "  torvane COMMAND --help   the options of a command\n"
    "  torvane --version        the tool's version\n";

int Run(int argc, char** argv) {
  using namespace torvane::tool;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "--version" || command == "version") {
    std::printf("%s\n", VersionText().c_str());
    return kExitOk;
  }
  if (command == "check") return RunCheckCommand(rest);
  if (command == "exec") return RunExecCommand(rest);
  if (command == "list") return RunListCommand(rest);
  if (command == "record") return RunRecordCommand(rest);
  if (command == "serve") return RunServeCommand(rest);
  if (command == "timeline") return RunTimelineCommand(rest);
  if (command == "watch") return RunWatchCommand(rest);
  std::string message = "unknown command \"" + command + "\"";
  const std::string nearest =
      NearestName(command, {"check", "exec", "list", "record", "serve", "timeline", "watch"});
  if (!nearest.empty()) message += " (did you mean " + nearest + "?)";
  return UsageError("", message);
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
