// torvane watch: follows the video databases that the recorder is writing
// and prints each clip that appears and each one that goes, one line each.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "clips/stamp.h"
#include "commands/commands.h"
#include "commands/database_options.h"
#include "commands/library_options.h"
#include "commands/shared_options.h"
#include "commands/time_options.h"
#include "host/host_watch.h"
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
        "seconds between two looks at the files, up to three decimals (default 1). On Linux "
        "the files are followed with inotify and a change is seen at once; the look every "
        "interval remains for file systems that send no events. On Windows the files are "
        "polled"},
       QuietOption()});
  watch.about =
      "Follows the video databases as the recorder writes them. Each time a database\n"
      "file changes, a refresh load (LoadDBNoReLoad) reads it, and one line is printed\n"
      "for every clip that the load hands out and the one before did not (\"appeared\")\n"
      "and for every clip that it no longer hands out (\"removed\": marked empty by the\n"
      "recorder, or pruned because its file is gone). The clips there at the start come\n"
      "first, as \"present\". Runs until interrupted (Ctrl+C, SIGTERM) or until nobody\n"
      "reads its output any more, and then exits with status 0.\n"
      "\n"
      "The database lock is held only during a load, never between loads, so the\n"
      "recorder waits at most for one load.\n";
  watch.closing =
      "Columns: event, camera, sub, name (the clip's stamp), kind, offset, path.\n"
      "\n"
      "Exit status: 0 stopped or the output closed, 1 the output could not be written,\n"
      "2 a wrong argument or a missing folder.\n";
  return watch;
}

constexpr int64_t kDefaultInterval = 1000;
// Emit's answer for a closed output; the command then ends with kExitOk.
constexpr int kEndOfFollow = -1;

enum class WatchFormat { kTable, kCsv, kJsonl };

struct Clip {
  uint32_t offset = 0;
  std::string name;
  uint8_t kind = 0;
  std::string path;

  // A clip is its record: its place in the file and its stamp.
  bool operator<(const Clip& other) const {
    return offset != other.offset ? offset < other.offset : name < other.name;
  }
};

struct Event {
  const char* what;
  int32_t camera;  // 1-64
  int32_t sub_index;
  const Clip* clip;
};

std::vector<Clip> LoadCamera(int32_t index, int32_t sub_index) {
  std::vector<Clip> clips;
  SlotClips tables;
  if (LoadDBNoReLoad(index, sub_index, 1) == 0 || !ReadSlotClips(index, sub_index, &tables)) {
    return clips;
  }
  for (size_t i = 0; i < tables.size(); ++i) {
    clips.push_back({tables.offsets[i], tables.names[i], tables.kinds[i], tables.paths[i]});
  }
  return clips;
}

// The table's name column fits a stamp in either form.
int NameWidth(TimeForm form) { return form == TimeForm::kIso ? 23 : 17; }

std::string Header(WatchFormat format, TimeForm form) {
  switch (format) {
    case WatchFormat::kTable: {
      char buffer[128];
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

std::string Line(const Event& event, WatchFormat format, TimeForm form) {
  std::string name = ShowStamp(event.clip->name, form);
  std::string camera = std::to_string(event.camera);
  std::string sub = std::to_string(event.sub_index);
  std::string kind = std::to_string(event.clip->kind);
  std::string offset = std::to_string(event.clip->offset);
  std::string out;
  switch (format) {
    case WatchFormat::kTable: {
      char buffer[128];
      std::snprintf(buffer, sizeof(buffer), "%-8s  %6s  %3s  %-*s  %4s  %10s  ", event.what,
                    camera.c_str(), sub.c_str(), NameWidth(form), name.c_str(), kind.c_str(),
                    offset.c_str());
      out = buffer + Printable(event.clip->path) + "\n";
      break;
    }
    case WatchFormat::kCsv:
      AppendCsvLine({event.what, camera, sub, name, kind, offset, event.clip->path}, &out);
      break;
    case WatchFormat::kJsonl:
      out = "{\"event\":";
      AppendJsonString(event.what, &out);
      out += ",\"camera\":" + camera + ",\"sub\":" + sub + ",\"name\":";
      AppendJsonString(name, &out);
      out += ",\"kind\":" + kind + ",\"offset\":" + offset + ",\"path\":";
      AppendJsonString(event.clip->path, &out);
      out += "}\n";
      break;
  }
  return out;
}

// The events between two loads of one camera: the clips gone, in the order
// of the earlier load, then the clips new, in the order of this one.
void Compare(const std::vector<Clip>& before, const std::vector<Clip>& now, bool first,
             int32_t camera, int32_t sub_index, std::vector<Event>* events) {
  std::set<Clip> had(before.begin(), before.end());
  std::set<Clip> has(now.begin(), now.end());
  for (const Clip& clip : before) {
    if (has.count(clip) == 0) events->push_back({"removed", camera, sub_index, &clip});
  }
  for (const Clip& clip : now) {
    if (had.count(clip) == 0) {
      events->push_back({first ? "present" : "appeared", camera, sub_index, &clip});
    }
  }
}

// Writes and flushes. kExitOk when written; kEndOfFollow when nobody reads
// any more, the normal end of a follow as a stop is; kExitFailed, reported,
// for any other failure.
int Emit(const std::string& text) {
  if (text.empty()) return kExitOk;
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return kExitOk;
  if (errno == EPIPE) return kEndOfFollow;
  ReportError("watch", std::string("cannot write the clips: ") + std::strerror(errno));
  return kExitFailed;
}

}  // namespace

int RunWatchCommand(const std::vector<std::string>& args) {
  const std::string command = "watch";
  CommandLine line;
  int status = ParseOptions(WatchDeclaration(), args, &line);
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
  if (line.Has("--interval") &&
      (!ParseSeconds(line.Value("--interval"), &interval) || interval <= 0)) {
    return UsageError(command,
                      "--interval must be a number of seconds above 0 such as 1 or "
                      "0.25, not \"" +
                          line.Value("--interval") + "\"");
  }
  LibrarySettings settings;
  if (!ReadLibrarySettings(line, &settings, &error) || !ApplyLibrarySettings(settings, &error)) {
    ReportError(command, error);
    return kExitUsage;
  }
  AviLibraryScope avi_library;
  if (database.mode_given) SeLogMode(database.mode);

  std::vector<int32_t> cameras;  // 1-64
  if (database.camera != 0) {
    cameras.push_back(database.camera);
  } else {
    for (int32_t number = 1; number <= kCameraCount; ++number) cameras.push_back(number);
  }
  std::vector<std::string> files;
  for (int32_t number : cameras) {
    files.push_back(DatabaseFileOf(database.mode, number, 0, false).name);
  }
  // The folder as this host names it; "" where it has no host form, which
  // leaves the databases to be loaded every interval.
  const DatabaseLocation location = LocateDatabases(settings, database.mode);
  // Where no database is yet, say where the databases are waited for, as the
  // other commands say where they looked.
  platform::Platform& platform = platform::Platform::Default();
  bool any_database = false;
  for (const std::string& name : files) {
    any_database = any_database || platform.FindFirstExists(location.folder + name);
  }
  if (!any_database && !line.Has("--quiet")) ReportError(command, NoDatabaseIn(location, false));
  ChangeWaiter waiter(platform.HostPath(location.folder), files,
                      std::chrono::milliseconds(interval));

  int32_t sub = database.sub_index;
  std::vector<std::vector<Clip>> states(cameras.size());
  status = Emit(Header(format, times.form));
  if (status != kExitOk) return status == kEndOfFollow ? kExitOk : status;
  for (bool first = true;; first = false) {
    std::vector<std::vector<Clip>> loaded(cameras.size());
    std::vector<Event> events;
    Progress progress("torvane watch", "clips");
    for (size_t i = 0; i < cameras.size(); ++i) {
      loaded[i] = LoadCamera(cameras[i] - 1, sub);
      Compare(states[i], loaded[i], first, cameras[i], sub, &events);
      // The first load can be long; the later ones bring a few clips.
      if (first) progress.Add(static_cast<int64_t>(loaded[i].size()));
    }
    progress.Finish();
    std::string text;
    for (const Event& event : events) text += Line(event, format, times.form);
    status = Emit(text);
    if (status != kExitOk) return status == kEndOfFollow ? kExitOk : status;
    states = std::move(loaded);
    ChangeWaiter::Wake wake = waiter.Wait();
    if (wake != ChangeWaiter::Wake::kChanged) return kExitOk;
  }
}

}  // namespace torvane::tool
