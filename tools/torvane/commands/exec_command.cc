// torvane exec: export calls, one a line, each answered by one line of JSON.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/library_options.h"
#include "commands/shared_options.h"
#include "host/host.h"
#include "library/database_files.h"
#include "library/library_settings.h"
#include "library/load_report.h"
#include "output/json_text.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

// The call list in this text is written by hand and has to be kept in step with kCalls. The
// operands are only described here: RunExecCommand itself refuses more than one script.
CommandDecl ExecDeclaration() {
  CommandDecl exec;
  exec.name = "exec";
  exec.options = LibraryOptions(/*read_only=*/true);
  exec.options.push_back(QuietOption());
  exec.operands = "[FILE|-]";
  exec.about =
      "Runs calls of the library's exports, one a line, from FILE or standard\n"
      "input (no FILE, or -), and answers each with one line of JSON.\n"
      "\n"
      "  SeLogMode m               LoadDB c s k\n"
      "  LoadDBNoReLoad c s k      ReLoadDB c s x\n"
      "  GetDBArray c s            RemoveDBArray c s\n"
      "  SetDBArray                CreateDBArray\n"
      "\n"
      "Arguments are decimal integers passed to the export as they stand: c is\n"
      "the camera index 0-63 (Cam1.db is camera 0), s the sub-index, k the kind\n"
      "(0 audio, other video). Blank lines and lines starting with # are\n"
      "skipped. A line that cannot be run answers {\"line\":N,\"error\":\"...\"};\n"
      "the run goes on and ends with exit status 2. What a load could not do (a\n"
      "database it cannot read, a damaged one, every clip pruned) is said on\n"
      "standard error, one line each; the answers stay as the exports give them.\n";
  exec.closing = "The protocol is described in docs/exec.md.\n";
  return exec;
}

// The most arguments a call takes: ten for SetDBArray's export, none on its line.
constexpr size_t kMaxArguments = 3;

// The shape of one script call. Run checks the word count against `arguments`; `argument_names`
// serves only the message for a wrong count.
struct CallForm {
  const char* name;
  size_t arguments;
  const char* argument_names;
};

// No entry may ask for more than kMaxArguments, the size of the array Run parses into. Each name
// also needs its branch in Executor::Call, or the answer would be closed with no result in it.
const CallForm kCalls[] = {
    {"SeLogMode", 1, "mode"},
    {"LoadDB", 3, "camera, sub-index, kind"},
    {"LoadDBNoReLoad", 3, "camera, sub-index, kind"},
    {"ReLoadDB", 3, "camera, sub-index, ignored"},
    {"GetDBArray", 2, "camera, sub-index"},
    {"RemoveDBArray", 2, "camera, sub-index"},
    {"SetDBArray", 0, ""},
    {"CreateDBArray", 0, ""},
};

// Cuts a line at runs of blanks and tabs, with no quoting. "LoadDB 0  1 " gives "LoadDB", "0" and
// "1".
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // At trailing blanks `i` is already at the end and equals `start`, so no empty word is added.
    // Callers rely on this when they look at the first character of a word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// One line of standard input or the file, without its line end (LF, CRLF).
// False at the end of the input with nothing read.
bool ReadLine(std::FILE* input, std::string* line) {
  line->clear();
  // An int, not a char, so that a byte 0xFF in the input is not taken for EOF.
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(input)) != EOF) {
    // Set by the line end too, which tells an empty line (true, empty text) from the end of the
    // input (false). A last line without a line end is still returned.
    any = true;
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

// Any nonzero value counts as true, not just 1.
void AppendBool(TorvaneBool value, std::string* out) { out->append(value != 0 ? "true" : "false"); }

// Writes the array as JSON strings. A null entry becomes "", so the positions still match those of
// the other tables.
void AppendTextArray(const CStringArray& array, std::string* out) {
  out->push_back('[');
  for (int32_t i = 0; i < array.size; ++i) {
    if (i > 0) out->push_back(',');
    const char* text = array.data[i];
    AppendJsonString(text != nullptr ? text : "", out);
  }
  out->push_back(']');
}

// Serves both number tables, kinds and offsets, whatever their array types, as long as they have
// `size` and `data`.
template <typename Array>
void AppendNumberArray(const Array& array, std::string* out) {
  out->push_back('[');
  for (int32_t i = 0; i < array.size; ++i) {
    if (i > 0) out->push_back(',');
    out->append(std::to_string(array.data[i]));
  }
  out->push_back(']');
}

// Runs the script's calls one at a time and builds their JSON answers. Run checks the words and
// writes the start of the answer, then Call makes the export call and finishes it. One Executor
// serves the whole script, because the mode set by a SeLogMode line has to last for the loads
// after it.
class Executor {
 public:
  // Both arguments are kept by reference and must outlive the executor.
  Executor(const LibrarySettings& settings, FindingReporter& reporter)
      : settings_(settings), reporter_(reporter) {}

  // Runs one line; false when it could not be run, with `*error` saying why.
  bool Run(const std::vector<std::string>& words, std::string* out, std::string* error) {
    // `words` must not be empty; RunExecCommand skips lines without words.
    const std::string& name = words[0];
    const CallForm* form = nullptr;
    for (const CallForm& call : kCalls) {
      if (name == call.name) form = &call;
    }
    if (form == nullptr) {
      *error = "unknown call \"" + name + "\"";
      return false;
    }
    size_t given = words.size() - 1;
    // An exact match is required. "LoadDB 0 1" has two arguments where the form has three, and is
    // refused with "LoadDB takes 3 arguments (camera, sub-index, kind), not 2".
    if (given != form->arguments) {
      *error = name + " takes " + std::to_string(form->arguments) + " argument" +
               (form->arguments == 1 ? "" : "s") +
               (form->arguments > 0 ? std::string(" (") + form->argument_names + ")" : "") +
               ", not " + std::to_string(given);
      return false;
    }
    int64_t values[kMaxArguments] = {};
    for (size_t i = 0; i < given; ++i) {
      if (!ParseDecimal(words[i + 1], &values[i])) {
        *error = "argument \"" + words[i + 1] + "\" of " + name + " is not a decimal integer";
        return false;
      }
      // The range joins those of int32 and uint32, as the exports take both kinds. -1 and
      // 4294967295 both pass and give the same 32 bits; 4294967296 is refused.
      if (values[i] < INT32_MIN || values[i] > UINT32_MAX) {
        *error = "argument " + words[i + 1] + " of " + name + " does not fit in 32 bits";
        return false;
      }
    }
    // From here `out` holds an unfinished object, which Call has to complete with the result and
    // the closing brace. Nothing is written before the checks above have passed.
    out->append("{\"call\":");
    AppendJsonString(name, out);
    out->append(",\"args\":[");
    for (size_t i = 0; i < given; ++i) {
      if (i > 0) out->push_back(',');
      // The number is echoed as it was written, before it is cut to the export's parameter:
      // 4294967295 shows as itself even where the export receives -1.
      out->append(std::to_string(values[i]));
    }
    out->append("],\"result\":");
    return Call(name, values, out, error);
  }

 private:
  // Each argument as the export's 32-bit parameter: the bits of the number.
  static uint32_t Unsigned(int64_t value) { return static_cast<uint32_t>(value); }
  // Goes through the unsigned form to keep the low 32 bits: 4294967295 becomes -1, and -1 stays
  // -1.
  static int32_t Signed(int64_t value) { return static_cast<int32_t>(Unsigned(value)); }

  // Completes the answer that Run began. The branches that fall through share the closing brace at
  // the end, while the two table calls return early because TablesCall writes its own.
  bool Call(const std::string& name, const int64_t* v, std::string* out, std::string* error) {
    if (name == "SeLogMode") {
      SeLogMode(Unsigned(v[0]));
      // Remembered only so that Explain can name the right file; the export gets all 32 bits. The
      // cast keeps the low 16, so 65537 is remembered as 1.
      mode_ = static_cast<uint16_t>(Unsigned(v[0]));
      out->append("null");
    } else if (name == "LoadDB" || name == "LoadDBNoReLoad") {
      // The flag follows the export's name: LoadDBNoReLoad is the call that the tool reports as a
      // refresh.
      const bool refresh = name == "LoadDBNoReLoad";
      const int32_t camera = Signed(v[0]);
      const int32_t sub_index = Signed(v[1]);
      const int32_t kind = Signed(v[2]);
      const TorvaneBool result =
          refresh ? LoadDBNoReLoad(camera, sub_index, kind) : LoadDB(camera, sub_index, kind);
      AppendBool(result, out);
      // The answer is already in `out` by now, so explaining the load cannot change it.
      Explain(camera, sub_index, kind, refresh, result != 0);
    } else if (name == "ReLoadDB") {
      AppendBool(ReLoadDB(Signed(v[0]), Signed(v[1]), Unsigned(v[2])), out);
    } else if (name == "GetDBArray") {
      return TablesCall(Signed(v[0]), Signed(v[1]), /*remove=*/false, out, error);
    } else if (name == "RemoveDBArray") {
      return TablesCall(Signed(v[0]), Signed(v[1]), /*remove=*/true, out, error);
    } else if (name == "SetDBArray") {
      AppendBool(SetDBArray(0, 0, 0, 0, 0, 0, 0, 0, 0, 0), out);
    } else if (name == "CreateDBArray") {
      // True when a bundle came back with six empty arrays; it is destroyed
      // at once.
      DBArray* bundle = CreateDBArray();
      // The null test comes first, so a missing bundle answers false and none of its arrays is
      // looked at.
      bool empty = bundle != nullptr && bundle->names.size == 0 && bundle->kinds.size == 0 &&
                   bundle->starts.size == 0 && bundle->ends.size == 0 &&
                   bundle->offsets.size == 0 && bundle->paths.size == 0;
      DestroyDBArray(bundle);
      out->append(empty ? "true" : "false");
    }
    out->push_back('}');
    return true;
  }

  // Says on standard error what a load of a camera and sub-index in range
  // could not do.
  void Explain(int32_t camera, int32_t sub_index, int32_t kind, bool refresh, bool answered) {
    // The export has been called with whatever the script gave, but only a slot in range has a
    // file to talk about. The check also keeps `camera + 1` below from overflowing.
    if (camera < 0 || camera >= kCameraCount || sub_index < 0 || sub_index >= kSubIndexCount) {
      return;
    }
    const bool audio = kind == 0;
    const DatabaseLocation location = LocateDatabases(settings_, mode_);
    LoadOutcome outcome;
    // The exports count cameras from 0 and the file names from 1, so camera index 0 is looked up
    // as camera 1.
    outcome.file = DatabaseFileOf(mode_, camera + 1, sub_index, audio);
    outcome.path = location.folder + outcome.file.name;
    outcome.sub_index = sub_index;
    outcome.mode = mode_;
    outcome.refresh = refresh;
    outcome.read_only = settings_.read_only;
    // Asked before the tables are taken, so that no other export call comes between the load and
    // its problem.
    outcome.problem = LibraryProblem();
    // The slot is there once the load answered true: taking its tables
    // creates nothing.
    outcome.answered = answered && GetHandedOutTables(camera, sub_index, &outcome.tables, audio);
    std::vector<Finding> findings = ExplainLoad(outcome, !reporter_.quiet());
    // Without a configuration the library looks beside the program; a
    // database not found there is more likely a setting missing.
    if (!outcome.answered && findings.empty() && !location.configured) {
      findings.push_back({false, "no " + outcome.file.name + " in " + LookedIn(location)});
    }
    reporter_.Report(findings);
  }

  // GetDBArray, or with `remove` RemoveDBArray on the tables GetDBArray hands
  // out; when GetDBArray answers false there is nothing to empty and the
  // result is false.
  bool TablesCall(int32_t camera, int32_t sub_index, bool remove, std::string* out,
                  std::string* error) {
    HandedOutTables tables;
    // The audio argument is left at its default here, unlike in Explain, since the script's
    // GetDBArray line has no kind to pass.
    if (!GetHandedOutTables(camera, sub_index, &tables)) {
      out->append("false}");
      return true;
    }
    // Checked before either use below, because both the removal and the output need all six
    // tables. The text already in `out` is dropped by RunExecCommand, which writes an error line
    // in its place.
    if (!tables.complete()) {
      *error = "GetDBArray answered true but left a table unset";
      return false;
    }
    if (remove) {
      AppendBool(RemoveDBArray(tables.names, tables.kinds, tables.starts, tables.ends,
                               tables.offsets, tables.paths, 0, 0),
                 out);
      out->push_back('}');
      return true;
    }
    // The tables are written as parallel arrays: entry i of each one belongs to the same clip.
    out->append("true,\"tables\":{\"name\":");
    AppendTextArray(*tables.names, out);
    out->append(",\"kind\":");
    AppendNumberArray(*tables.kinds, out);
    out->append(",\"start\":");
    AppendTextArray(*tables.starts, out);
    out->append(",\"end\":");
    AppendTextArray(*tables.ends, out);
    out->append(",\"offset\":");
    AppendNumberArray(*tables.offsets, out);
    out->append(",\"path\":");
    AppendTextArray(*tables.paths, out);
    // Closes the tables and then the whole answer, so the caller must not add a brace.
    out->append("}}");
    return true;
  }

  const LibrarySettings& settings_;
  FindingReporter& reporter_;
  uint16_t mode_ = kRecorderMode;  // as the script's SeLogMode lines set it
};

}  // namespace

// Checks the options, opens the script and hands over the settings before the first call runs, so
// a mistake in any of these ends the command with no answer written. After that a bad line only
// marks the run as failed.
int RunExecCommand(const std::vector<std::string>& args) {
  const std::string command = "exec";
  CommandLine line;
  int status = ParseOptions(ExecDeclaration(), args, &line);
  // Zero or more means the command is over, after --help as well as after an error; -1 means go
  // on.
  if (status >= 0) return status;
  if (line.positional().size() > 1) {
    return UsageError(command, "takes one script, not " + std::to_string(line.positional().size()));
  }
  LibrarySettings settings;
  std::string error;
  if (!ReadLibrarySettings(line, &settings, &error)) {
    ReportError(command, error);
    return kExitUsage;
  }
  std::string script = line.positional().empty() ? "-" : line.positional()[0];
  std::FILE* input = stdin;
  if (script != "-") {
    // Opening a folder for reading can succeed on POSIX systems and fail only at the first read,
    // so it is refused here with a clear message.
    if (IsDirectory(script)) {
      ReportError(command, "cannot read " + script + ": Is a directory");
      return kExitUsage;
    }
    input = std::fopen(script.c_str(), "rb");
    if (input == nullptr) {
      ReportError(command, "cannot read " + script + ": " + LastErrorReason());
      return kExitUsage;
    }
  }
  if (!ApplyLibrarySettings(settings, &error)) {
    // Standard input is not this command's to close, here or at the end.
    if (input != stdin) std::fclose(input);
    ReportError(command, error);
    return kExitUsage;
  }
  AviLibraryScope avi_library;
  FindingReporter reporter(command, line.Has("--quiet"));
  // Holds references to `settings` and `reporter`, which are declared earlier and therefore
  // destroyed later.
  Executor executor(settings, reporter);
  bool failed = false;
  std::string text;
  // Counts every line read, skipped ones included, so that the number in an error answer matches
  // the script. After a comment and a blank line, the next line is number 3.
  for (int64_t number = 1; ReadLine(input, &text); ++number) {
    std::vector<std::string> words = SplitWords(text);
    // The test is on the first word, so a comment may be indented. A # further along the line is
    // an ordinary argument.
    if (words.empty() || words[0][0] == '#') continue;
    std::string out;
    std::string why;
    if (!executor.Run(words, &out, &why)) {
      failed = true;
      // Assigned, not appended: a call that failed late may have left half an answer in `out`.
      out = "{\"line\":" + std::to_string(number) + ",\"error\":";
      AppendJsonString(why, &out);
      out.push_back('}');
    }
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Flushed after each answer, so that a program driving exec through pipes can read one before
    // it sends the next line.
    std::fflush(stdout);
  }
  const bool read_failed = std::ferror(input) != 0;
  // Taken before fclose, which may change the system's last error.
  const std::string read_reason = LastErrorReason();
  if (input != stdin) std::fclose(input);
  if (read_failed) {
    ReportError(command, "cannot read " + script + ": " + read_reason);
    return kExitFailed;
  }
  // One check is enough, since a stream's error mark stays set after a failed write.
  if (std::ferror(stdout) != 0) {
    ReportError(command, "cannot write the answers: " + LastErrorReason());
    return kExitFailed;
  }
  // Reached only when reading and writing both worked, so those failures take precedence over a
  // line that could not be run.
  return failed ? kExitUsage : kExitOk;
}

}  // namespace torvane::tool
