/*
 * Builds the option declarations that commands put into their own lists, with help texts and value
 * names but no parsing or checking. The values stand in a fixed order: long name, short letter (0
 * for none), value name, help, then where needed the repeatable flag and a usage form. An empty
 * value name marks a plain switch, such as --quiet. The functions keep no state and return by
 * value, so a caller may add to or reorder what it gets.
 */
#include "commands/shared_options.h"

namespace torvane::tool {

namespace {

// A full sentence, appended to help that already ends in a full stop and a space; --at and --from
// share it.
const char kTimeText[] =
    "T is a 17-digit stamp yyyymmddhhmmssmmm or an ISO 8601 time such as 2024-03-01T12:03:17 or "
    "\"2024-03-01 12:03:17.250\" (no time zone: the stamps carry none).";

}  // namespace

// `read_only` decides whether the switch is declared at all, not whether it is on.
std::vector<OptionDecl> LibraryOptions(bool read_only) {
  std::vector<OptionDecl> options = {
      {"--db-dir", 0, "DIR",
       "the library reads the database files from DIR (default: the folder DOM names in "
       "VokMulti.INI; database mode 2 does not use it)"}};
  if (read_only) {
    options.push_back({"--read-only", 0, "",
                       "the library's read-only switch: nothing is written, a header behind its "
                       "file is loaded as it stands"});
  }
  // The trailing true lets the option occur more than once, one drive or prefix per use.
  options.push_back({"--drive", 0, "X=DIR",
                     "drive X: of the records is the folder DIR (Linux; repeatable)", true});
  options.push_back({"--map", 0, "PREFIX=DIR",
                     "records under the Windows path PREFIX (D:\\Rec, \\srv\\old) are in DIR now "
                     "(Linux; repeatable)",
                     true});
  return options;
}

OptionDecl ModeOption() {
  return {"--mode", 0, "N",
          "database mode for SeLogMode (1 = Cam files, the default; other values = Backup "
          "files)"};
}

OptionDecl CameraOption() {
  return {"--camera", 'c', "N",
          "camera number 1-64, as on the recorder (Cam1.db is 1); default every camera that "
          "has a database"};
}

OptionDecl SubOption() { return {"--sub", 's', "S", "sub-index 0-99 (default 0)"}; }

OptionDecl AudioOption() {
  return {"--audio", 0, "", "the audio databases (AudN.db, AudN.dstSS) instead of the video ones"};
}

OptionDecl RefreshOption() {
  return {"--refresh", 'r', "",
          "load with LoadDBNoReLoad (drops leading clips whose files are gone) instead of "
          "LoadDB"};
}

// `forms` becomes the usage form: "table|csv|json" is shown as "-f table|csv|json".
OptionDecl FormatOption(const std::string& forms, const std::string& help) {
  return {"--format", 'f', "F", help, false, "-f " + forms};
}

OptionDecl QuietOption() {
  return {"--quiet", 'q', "", "say nothing on standard error but errors"};
}

OptionDecl AtOption() {
  return {"--at", 0, "T", std::string("with --camera: the clip that covers time T. ") + kTimeText};
}

// The help of --to points back to --from, so the two belong together and in this order.
std::vector<OptionDecl> IntervalOptions() {
  return {{"--from", 0, "T",
           std::string("the start of the time of interest: the clips whose spans overlap [from, "
                       "to), or the time axis that starts there. ") +
               kTimeText},
          {"--to", 0, "T", "the end of the time of interest, as --from"}};
}

OptionDecl MaxClipOption() {
  return {"--max-clip", 0, "S",
          "a clip covers at most S seconds (default: the median spacing of the camera's clips); "
          "see docs/time.md"};
}

OptionDecl TimeFormOption() {
  return {"--time",
          0,
          "F",
          "raw (17-digit stamps, the default) or iso (2024-03-01T12:03:17.250, a string in CSV "
          "and JSON)",
          false,
          "--time raw|iso"};
}

}  // namespace torvane::tool
