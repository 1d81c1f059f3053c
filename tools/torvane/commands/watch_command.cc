// torvane watch: follows the video databases that the recorder is writing
// and prints each clip that appears and each one that goes, one line each.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "clips/stamp.h"
#include "commands/commands.h"
#include "commands/database_options.h"
#include "commands/library_options.h"
#include "commands/shared_options.h"
#include "commands/time_options.h"
#include "host/host.h"
#include "host/host_watch.h"
#include "library/clip_follower.h"
#include "library/database_changes.h"
#include "library/database_files.h"
#include "library/library_settings.h"
#include "output/csv_text.h"
#include "output/json_text.h"
#include "output/progress.h"
#include "platform/platform.h"
#include "time/seconds.h"
#include "time/slot_clips.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

// The names declared here are the ones RunWatchCommand later asks the parsed line for, such as
// --interval, so the two change together. The shared library options come first and this command's
// own are inserted behind them.
CommandDecl WatchDeclaration() {
  CommandDecl watch;
  watch.name = "watch";
  watch.options = LibraryOptions(/*read_only=*/true);
  watch.options.insert(
      watch.options.end(),
      {ModeOption(),
       CameraOption(),
       SubOption(),
       FormatOption("table|csv|jsonl",
                    "table (the default), csv (RFC 4180) or jsonl (one JSON object a line)"),
       TimeFormOption(),
       {"--interval", 0, "S",
        "seconds between two looks at the files, up to three decimals (default 1). A write is "
        "seen at once (inotify on Linux, directory change notification on Windows); the look "
        "every interval remains for file systems that send no events"},
       QuietOption()});
  watch.about =
      "Follows the video databases as the recorder writes them. Each time a database\n"
      "file changes, a refresh load (LoadDBNoReLoad) reads it, and one line is printed\n"
      "for every clip that the load hands out and the one before did not (\"appeared\")\n"
      "and for every clip that it no longer hands out (\"removed\": marked empty by the\n"
      "recorder, or pruned because its file is gone). The clips there at the start come\n"
      "first, as \"present\". A database file that goes away has each of its clips\n"
      "reported removed, with one line on standard error, and they appear again when it\n"
      "returns. Runs until interrupted (Ctrl+C, SIGTERM) or until nobody reads its\n"
      "output any more, and then exits with status 0.\n"
      "\n"
      "Only the databases that changed are loaded, once per change; opening a file to\n"
      "read it is no change. The database lock is taken to look at a changed file and\n"
      "during its load, never between loads, so the recorder waits at most for one load.\n";
  watch.closing =
      "Columns: event, camera, sub, name (the clip's stamp), kind, offset, path.\n"
      "\n"
      "Exit status: 0 stopped or the output closed, 1 the output could not be written,\n"
      "2 a wrong argument or a missing folder.\n";
  return watch;
}

// In milliseconds, since FollowDatabases takes the interval as std::chrono::milliseconds. The help
// text of --interval states the same default as 1 second.
constexpr int64_t kDefaultInterval = 1000;
// Emit's answer for a closed output; the command then ends with kExitOk.
constexpr int kEndOfFollow = -1;

enum class WatchFormat { kTable, kCsv, kJsonl };

// One row before it is formatted. It owns nothing: `what` points at a string literal and `clip` at
// the caller's view, so an Event must not outlive the call that builds it.
struct Event {
  const char* what;
  int32_t camera;  // 1-64
  int32_t sub_index;
  const ClipView* clip;
};

// The table's name column fits a stamp in either form.
int NameWidth(TimeForm form) { return form == TimeForm::kIso ? 23 : 17; }

// The table header uses the same widths as the rows in Line, so a changed column has to change in
// both. JSON Lines has no header: the result is then empty, which Emit takes as already written.
std::string Header(WatchFormat format, TimeForm form) {
  switch (format) {
    case WatchFormat::kTable: {
      char buffer[128];
      // The fixed columns and their gaps take at most 66 characters with the 23-wide name, and
      // "path" with its line end 5 more, so 71 of the 128 bytes are used.
      std::snprintf(buffer, sizeof(buffer), "%-8s  %6s  %3s  %-*s  %4s  %10s  path\n", "event",
                    "camera", "sub", NameWidth(form), "name", "kind", "offset");
      return buffer;
    }
    case WatchFormat::kCsv: {
      std::string out;
      AppendCsvLine({"event", "camera", "sub", "name", "kind", "offset", "path"}, &out);
      return out;
    }
    case WatchFormat::kJsonl:
      break;
  }
  return std::string();
}

// Turns the numbers into text once, so that the three formats differ only in how they join and
// quote the same fields.
std::string Line(const Event& event, WatchFormat format, TimeForm form) {
  std::string name = ShowStamp(std::string(event.clip->name), form);
  std::string camera = std::to_string(event.camera);
  std::string sub = std::to_string(event.sub_index);
  std::string kind = std::to_string(event.clip->kind);
  std::string offset = std::to_string(event.clip->offset);
  std::string out;
  switch (format) {
    case WatchFormat::kTable: {
      char buffer[128];
      // Only the columns of bounded width go through the buffer, because snprintf cuts what does
      // not fit. The path can have any length and is therefore appended to the string afterwards.
      std::snprintf(buffer, sizeof(buffer), "%-8s  %6s  %3s  %-*s  %4s  %10s  ", event.what,
                    camera.c_str(), sub.c_str(), NameWidth(form), name.c_str(), kind.c_str(),
                    offset.c_str());
      out = buffer;
      out.append(Printable(event.clip->path));
      out += "\n";
      break;
    }
    case WatchFormat::kCsv:
      AppendCsvLine({event.what, camera, sub, name, kind, offset, std::string(event.clip->path)},
                    &out);
      break;
    case WatchFormat::kJsonl:
      out = "{\"event\":";
      AppendJsonString(event.what, &out);
      // Camera, sub, kind and offset stand as bare JSON numbers; the event, name and path go
      // through AppendJsonString, which gives them their quotes.
      out += ",\"camera\":" + camera + ",\"sub\":" + sub + ",\"name\":";
      AppendJsonString(name, &out);
      out += ",\"kind\":" + kind + ",\"offset\":" + offset + ",\"path\":";
      AppendJsonString(event.clip->path, &out);
      out += "}\n";
      break;
  }
  return out;
}

// Writes and flushes. kExitOk when written; kEndOfFollow when nobody reads
// any more, the normal end of a follow as a stop is; kExitFailed, reported,
// for any other failure.
int Emit(const std::string& text) {
  // Reached for the header of JSON Lines and after a look that found no change.
  if (text.empty()) return kExitOk;
  // Cleared first, so that an EPIPE left by some earlier call is not taken for a closed output
  // below.
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The count fwrite returns is not needed: a failed write leaves the stream's error flag set, and
  // ferror still shows it after the flush.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return kExitOk;
  if (errno == EPIPE) return kEndOfFollow;
  ReportError("watch", std::string("cannot write the clips: ") + std::strerror(errno));
  return kExitFailed;
}

// The output of a follow: lines gathered and written in blocks.
class WatchOutput {
 public:
  WatchOutput(WatchFormat format, TimeForm form) : format_(format), form_(form) {}

  // Gathers one line; false once the output cannot take more.
  bool Add(ClipChange change, const FollowedDatabase& database, const ClipView& clip) {
    // The enumerator's value is the index, so the order of these words has to follow the order of
    // ClipChange.
    static const char* const kWhat[] = {"present", "appeared", "removed"};
    Event event{kWhat[static_cast<int>(change)], database.camera, database.sub_index, &clip};
    // The line is a full copy of the clip's fields, so the view need not live beyond this call.
    text_ += Line(event, format_, form_);
    if (change == ClipChange::kPresent) ++present_;
    // Below the block size nothing is written, so a closed output shows up only at the next Flush,
    // not at the line that was added.
    return text_.size() < kBlock || Flush();
  }
  // Writes what is gathered; false once the output cannot take more.
  bool Flush() {
    // The first failure sticks: later calls write nothing and keep the first status. The text is
    // dropped either way, so the buffer does not grow after a failure.
    if (status_ == kExitOk) status_ = Emit(text_);
    text_.clear();
    return status_ == kExitOk;
  }
  // The exit status of the follow once it ends.
  int exit_status() const { return status_ == kEndOfFollow ? kExitOk : status_; }
  int64_t present() const { return present_; }

 private:
  // A threshold of 1,048,576 bytes, not a cap: the line that crosses it is still added whole
  // before the block is written.
  static constexpr size_t kBlock = 1 << 20;
  WatchFormat format_;
  TimeForm form_;
  std::string text_;
  // Holds kExitOk, kEndOfFollow or kExitFailed; exit_status turns the middle one into kExitOk for
  // the caller.
  int status_ = kExitOk;
  int64_t present_ = 0;
};

// With TORVANE_WATCH_DEBUG set, one line on standard error for each look:
// the loads it made, which files they read and how many bytes those hold.
// The tests count the loads by it.
void TellLook(const ClipFollower& follower, const DatabaseChanges& changes, int64_t bytes_before) {
  // Being static, this is read from the environment once, at the first look.
  static const bool enabled = std::getenv("TORVANE_WATCH_DEBUG") != nullptr;
  if (!enabled) return;
  // bytes_loaded is a running total, so the caller takes its value before the look and the
  // difference is what this look alone read.
  std::string text = "look " + std::to_string(follower.counts().looks) + ": " +
                     std::to_string(follower.last_loaded().size()) + " loads, " +
                     std::to_string(follower.counts().bytes_loaded - bytes_before) + " bytes:";
  for (size_t index : follower.last_loaded()) text += " " + changes.file(index).name;
  ReportError("watch", text);
}

// Repeats one cycle until something ends it: look for changes, print the clips, flush, wait. The
// result is the exit status of the command.
int FollowDatabases(const DatabaseOptions& database, const DatabaseLocation& location,
                    WatchFormat format, TimeForm form, std::chrono::milliseconds interval) {
  // Both lists grow in the same step, so one index means the same database in each. With camera 5
  // selected, each holds one entry at index 0.
  std::vector<FollowedDatabase> followed;
  std::vector<DatabaseChanges::File> files;
  for (int32_t number = 1; number <= kCameraCount; ++number) {
    if (database.camera != 0 && number != database.camera) continue;
    followed.push_back({number, database.sub_index});
    // The file name of a video database carries no sub-index, so 0 is passed here, and the wanted
    // sub-index travels in `followed` instead.
    DatabaseFile file = DatabaseFileOf(database.mode, number, 0, false);
    files.push_back({file.name, file.lock_name});
  }
  // The folder as this host names it; "" where it has no host form, which
  // leaves the databases to be loaded every interval.
  const std::string host_folder = platform::Platform::Default().HostPath(location.folder);
  ChangeWaiter waiter(host_folder, interval);
  DatabaseChanges changes(host_folder, location.folder, std::move(files));
  // The follower is given a pointer to `changes`, which is declared before it and therefore
  // destroyed after it.
  ClipFollower follower(&changes, std::move(followed), "watch");
  WatchOutput output(format, form);
  // The header goes out ahead of the first look, so an output that is closed already ends the
  // command before any database is loaded.
  int status = Emit(Header(format, form));
  if (status != kExitOk) return status == kEndOfFollow ? kExitOk : status;
  // Empty for the first look; after that it carries what the last wait saw written into the next
  // look.
  WrittenFiles seen;
  for (;;) {
    // The first look can be long; the later ones bring a few clips.
    Progress progress("torvane watch", "clips");
    // Both values are taken before Look runs, because they describe the state that this look
    // starts from.
    bool first = follower.counts().looks == 0;
    uint64_t bytes_before = follower.counts().bytes_loaded;
    bool told =
        follower.Look(seen, &waiter.events(),
                      [&](ClipChange change, const FollowedDatabase& at, const ClipView& clip) {
                        // present() still counts the clips before this one, so progress moves at
                        // counts 0, 4096, 8192 and so on, rather than once for each clip.
                        if (first && (output.present() & 4095) == 0) progress.Add(4096);
                        return output.Add(change, at, clip);
                      });
    progress.Finish();
    // Flushing after each look prints a single new clip at once instead of holding it until a
    // whole block is full.
    if (!told || !output.Flush()) return output.exit_status();
    TellLook(follower, changes, static_cast<int64_t>(bytes_before));
    // Emptied before the wait fills it, so that writes already handled are not handed to the next
    // look again.
    seen = WrittenFiles();
    // A wake for any reason other than another look is a normal stop, hence status 0.
    if (waiter.Wait(&seen) != ChangeWaiter::Wake::kLook) return kExitOk;
  }
}

}  // namespace

// Checks all arguments before it touches the library, then applies the settings and hands over to
// FollowDatabases, which returns only when the follow ends.
int RunWatchCommand(const std::vector<std::string>& args) {
  const std::string command = "watch";
  CommandLine line;
  int status = ParseOptions(WatchDeclaration(), args, &line);
  // A status of 0 or more means the command is finished here and is its exit status; a negative
  // one means go on. ParseDatabaseOptions below answers in the same way.
  if (status >= 0) return status;
  DatabaseOptions database;
  status = ParseDatabaseOptions(command, line, &database);
  if (status >= 0) return status;
  std::string error;
  TimeSelection times;
  if (!ReadTimeOptions(line, &times, &error)) return UsageError(command, error);
  WatchFormat format = WatchFormat::kTable;
  if (line.Has("--format")) {
    std::string name = line.Value("--format");
    if (name == "table") {
      format = WatchFormat::kTable;
    } else if (name == "csv") {
      format = WatchFormat::kCsv;
    } else if (name == "jsonl") {
      format = WatchFormat::kJsonl;
    } else {
      return UsageError(command, "--format must be table, csv or jsonl, not \"" + name + "\"");
    }
  }
  int64_t interval = kDefaultInterval;
  // ParseSeconds has to succeed before `interval` is compared. An interval of 0 is refused too, as
  // it would leave no pause between two looks.
  if (line.Has("--interval") &&
      (!ParseSeconds(line.Value("--interval"), &interval) || interval <= 0)) {
    return UsageError(command,
                      "--interval must be a number of seconds above 0 such as 1 or "
                      "0.25, not \"" +
                          line.Value("--interval") + "\"");
  }
  LibrarySettings settings;
  // The settings are applied only if they could be read; whichever step fails, its message is in
  // `error`.
  if (!ReadLibrarySettings(line, &settings, &error) || !ApplyLibrarySettings(settings, &error)) {
    ReportError(command, error);
    return kExitUsage;
  }
  // Stays in scope until the command returns, so the AVI library is open during the whole follow
  // on Windows.
  AviLibraryScope avi_library;
  // Without a mode on the command line the library keeps its own; database.mode still chooses the
  // file names.
  if (database.mode_given) SeLogMode(database.mode);

  // Where no database is yet, say where the databases are waited for, as the
  // other commands say where they looked.
  const DatabaseLocation location = LocateDatabases(settings, database.mode);
  bool any_database = false;
  for (int32_t number = 1; number <= kCameraCount; ++number) {
    if (database.camera != 0 && number != database.camera) continue;
    // Once one file is found the || skips the remaining lookups. The folder and the name are
    // joined without a separator, so location.folder has to end with one.
    any_database =
        any_database || platform::Platform::Default().FindFirstExists(
                            location.folder + DatabaseFileOf(database.mode, number, 0, false).name);
  }
  // Only a note: the follow starts all the same and picks up the databases when they appear.
  if (!any_database && !line.Has("--quiet")) ReportError(command, NoDatabaseIn(location, false));
  return FollowDatabases(database, location, format, times.form,
                         std::chrono::milliseconds(interval));
}

}  // namespace torvane::tool
