// torvane exec: export calls, one a line, each answered by one line of JSON.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "json_text.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

// The calls are listed here by hand. A new one needs a line here, an entry in kCalls and a branch
// in Executor::Call.
const char kExecUsage[] =
    "usage: torvane exec [--db-dir DIR [--set-dom]] [FILE|-]\n"
    "\n"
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
    "the run goes on and ends with exit status 2.\n"
    "\n"
    "  --db-dir DIR  the library reads the database files from DIR\n"
    "  --set-dom     on Windows, let --db-dir set DOM in the Windows directory's\n"
    "                VokMulti.INI for the run (restored afterwards)\n"
    "  --help        this text\n"
    "  --version     the tool's version\n"
    "\n"
    "The protocol is described in docs/exec.md.\n";

// The most arguments a call takes: ten for SetDBArray's export, none on its line.
constexpr size_t kMaxArguments = 3;

// Run checks a line against this before any call is made; argument_names serves only the error
// message.
struct CallForm {
  const char* name;
  size_t arguments;
  const char* argument_names;
};

// No entry may take more than kMaxArguments, since Run stores the arguments in an array of that
// size once their count matches the entry.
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

// Splits at runs of spaces and tabs, so "LoadDB  0 0\t1" gives four words. A word is never empty,
// and a blank line gives an empty list.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // At blanks that end the line the scan stops where it started; this test keeps that from
    // adding an empty word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// One line of standard input or the file, without its line end (LF, CRLF).
// False at the end of the input with nothing read.
bool ReadLine(std::FILE* input, std::string* line) {
  line->clear();
  int c = 0;
  // Tells an empty line from the end of the input: a lone LF answers true with an empty `line`,
  // the end answers false. A last line without LF is still returned.
  bool any = false;
  while ((c = std::fgetc(input)) != EOF) {
    any = true;
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  // Drops a single CR, so "SetDBArray\r\n" from a Windows file still matches its name.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

void AppendBool(TorvaneBool value, std::string* out) { out->append(value != 0 ? "true" : "false"); }

void AppendTextArray(const CStringArray& array, std::string* out) {
  out->push_back('[');
  for (int32_t i = 0; i < array.size; ++i) {
    if (i > 0) out->push_back(',');
    // A null entry is written as "" rather than left out, so that the entries after it keep their
    // positions.
    const char* text = array.data[i];
    AppendJsonString(text != nullptr ? text : "", out);
  }
  out->push_back(']');
}

// Serves both the byte and the 32-bit arrays. std::to_string takes a byte as an integer, so a kind
// of 1 is printed as the digit 1 and not as a character.
template <typename Array>
void AppendNumberArray(const Array& array, std::string* out) {
  out->push_back('[');
  for (int32_t i = 0; i < array.size; ++i) {
    if (i > 0) out->push_back(',');
    out->append(std::to_string(array.data[i]));
  }
  out->push_back(']');
}

// Keeps no state of its own between lines; what one call leaves for the next lives in the library.
// Run checks the line and opens the JSON object, and Call or TablesCall adds the result and closes
// it.
class Executor {
 public:
  // Runs one line; false when it could not be run, with `*error` saying why.
  bool Run(const std::vector<std::string>& words, std::string* out, std::string* error) {
    // Needs at least one word; the caller skips blank lines before it comes here.
    const std::string& name = words[0];
    const CallForm* form = nullptr;
    for (const CallForm& call : kCalls) {
      // The names in kCalls differ, so going on after a match cannot change the choice.
      if (name == call.name) form = &call;
    }
    if (form == nullptr) {
      *error = "unknown call \"" + name + "\"";
      return false;
    }
    size_t given = words.size() - 1;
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
      // The range covers signed and unsigned 32-bit values alike, from -2147483648 to 4294967295,
      // because some exports take one and some the other.
      if (values[i] < INT32_MIN || values[i] > UINT32_MAX) {
        *error = "argument " + words[i + 1] + " of " + name + " does not fit in 32 bits";
        return false;
      }
    }
    // Nothing is appended before all checks have passed. The arguments are echoed as the numbers
    // read, not as the 32-bit values the export receives.
    out->append("{\"call\":");
    AppendJsonString(name, out);
    out->append(",\"args\":[");
    for (size_t i = 0; i < given; ++i) {
      if (i > 0) out->push_back(',');
      out->append(std::to_string(values[i]));
    }
    out->append("],\"result\":");
    return Call(name, values, out, error);
  }

 private:
  // Each argument as the export's 32-bit parameter: the bits of the number.
  static uint32_t Unsigned(int64_t value) { return static_cast<uint32_t>(value); }
  // Goes through the unsigned form, so 4294967295 and -1 both reach the export as -1.
  static int32_t Signed(int64_t value) { return static_cast<int32_t>(Unsigned(value)); }

  // Relies on Run having matched the name and the count, so there is no branch for an unknown
  // call. The branches that fall through add only the value, and the shared end closes the object.
  bool Call(const std::string& name, const int64_t* v, std::string* out, std::string* error) {
    if (name == "SeLogMode") {
      SeLogMode(Unsigned(v[0]));
      out->append("null");
    } else if (name == "LoadDB") {
      AppendBool(LoadDB(Signed(v[0]), Signed(v[1]), Signed(v[2])), out);
    } else if (name == "LoadDBNoReLoad") {
      AppendBool(LoadDBNoReLoad(Signed(v[0]), Signed(v[1]), Signed(v[2])), out);
    } else if (name == "ReLoadDB") {
      AppendBool(ReLoadDB(Signed(v[0]), Signed(v[1]), Unsigned(v[2])), out);
    } else if (name == "GetDBArray") {
      // Returns directly, because TablesCall closes the object itself.
      return TablesCall(Signed(v[0]), Signed(v[1]), /*remove=*/false, out, error);
    } else if (name == "RemoveDBArray") {
      return TablesCall(Signed(v[0]), Signed(v[1]), /*remove=*/true, out, error);
    } else if (name == "SetDBArray") {
      AppendBool(SetDBArray(0, 0, 0, 0, 0, 0, 0, 0, 0, 0), out);
    } else if (name == "CreateDBArray") {
      // True when a bundle came back with six empty arrays; it is destroyed
      // at once.
      DBArray* bundle = CreateDBArray();
      // The null test comes first and guards the member reads that follow it.
      bool empty = bundle != nullptr && bundle->names.size == 0 && bundle->kinds.size == 0 &&
                   bundle->starts.size == 0 && bundle->ends.size == 0 &&
                   bundle->offsets.size == 0 && bundle->paths.size == 0;
      DestroyDBArray(bundle);
      out->append(empty ? "true" : "false");
    }
    out->push_back('}');
    return true;
  }

  // GetDBArray, or with `remove` RemoveDBArray on the tables GetDBArray hands
  // out; when GetDBArray answers false there is nothing to empty and the
  // result is false.
  bool TablesCall(int32_t camera, int32_t sub_index, bool remove, std::string* out,
                  std::string* error) {
    SlotTables tables;
    // An answer of false is a valid result and not a failed line, so the method itself returns
    // true.
    if (!GetSlotTables(camera, sub_index, &tables)) {
      out->append("false}");
      return true;
    }
    // Checked before the tables are used, as the code below dereferences each of the six pointers.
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
    // Closes the tables object and then the call's own object.
    out->append("}}");
    return true;
  }
};

}  // namespace

// Reads and answers one line at a time until the input ends. A line that fails does not stop the
// run; it only changes the exit status.
int RunExecCommand(const std::vector<std::string>& args) {
  const std::string command = "exec";
  CommandLine line;
  int status = ParseOptions(command, args, {{"--db-dir"}, {"--set-dom"}}, kExecUsage, &line);
  if (status >= 0) return status;
  if (line.positional().size() > 1) {
    return UsageError(command, "takes one script, not " + std::to_string(line.positional().size()));
  }
  std::string script = line.positional().empty() ? "-" : line.positional()[0];
  std::FILE* input = stdin;
  if (script != "-") {
    // The directory test is needed because on POSIX fopen can open a folder for reading and only
    // the first read then fails.
    if (IsDirectory(script) || (input = std::fopen(script.c_str(), "rb")) == nullptr) {
      ReportError(command, "cannot read " + script);
      return kExitUsage;
    }
  }
  // Declared outside the loop so that it lives until the command returns and covers the whole run.
  DatabaseDirectoryOverride directory_override;
  status = ApplyDatabaseDirectory(command, line, &directory_override);
  // Here kExitOk means go on, unlike ParseOptions above, where a negative status does. The script
  // is open by now and has to be closed on this way out.
  if (status != kExitOk) {
    if (input != stdin) std::fclose(input);
    return status;
  }
  AviLibraryScope avi_library;
  Executor executor;
  bool failed = false;
  std::string text;
  // Blank and comment lines are counted too, so N in an error is the line's place in the script: a
  // comment followed by a bad call answers with "line":2.
  for (int64_t number = 1; ReadLine(input, &text); ++number) {
    std::vector<std::string> words = SplitWords(text);
    if (words.empty() || words[0][0] == '#') continue;
    std::string out;
    std::string error;
    if (!executor.Run(words, &out, &error)) {
      failed = true;
      // Replaces `out` instead of adding to it, since Run may have left the start of a JSON object
      // there before it failed.
      out = "{\"line\":" + std::to_string(number) + ",\"error\":";
      AppendJsonString(error, &out);
      out.push_back('}');
    }
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Flushed after each answer, so a program driving this through pipes gets it before it sends
    // the next call.
    std::fflush(stdout);
  }
  // Read before the file is closed. fgetc answers EOF for an error as well as for the end, so this
  // is what tells a broken read from a finished script.
  bool read_failed = std::ferror(input) != 0;
  if (input != stdin) std::fclose(input);
  if (read_failed) {
    ReportError(command, "cannot read " + script);
    return kExitFailed;
  }
  // The error flag of stdout stays set after a failed write, so one test at the end covers the
  // answers of the whole run.
  if (std::ferror(stdout) != 0) {
    ReportError(command, "cannot write the answers");
    return kExitFailed;
  }
  // Failures to read or write take precedence; bad lines alone give status 2, as the usage text
  // says.
  return failed ? kExitUsage : kExitOk;
}

}  // namespace torvane::tool
