#include "library_session.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "app/instance.h"
#include "database_check.h"
#include "database_files.h"
#include "dbfile/db_names.h"
#include "load_report.h"
#include "platform/platform.h"
#include "torvane/torvane.h"

namespace torvane::sqlite {

namespace {

std::mutex& LibraryMutex() {
  static std::mutex mutex;
  return mutex;
}

// The extension's library state, while it is started: the folder and mode
// it reads. Stopped when the extension is unloaded.
class StartedState {
 public:
  ~StartedState() { Stop(); }

  // REQUIRES: the extension's lock is held.
  bool Reads(const QueryArguments& arguments) const {
    return started_ && folder_ == arguments.folder && mode_ == arguments.mode;
  }
  bool Start(const QueryArguments& arguments) {
    Stop();
    if (!app::StartInstance()) return false;
    started_ = true;
    folder_ = arguments.folder;
    mode_ = arguments.mode;
    return true;
  }
  void Stop() {
    if (started_) app::StopInstance();
    started_ = false;
    sub_indices_.clear();
  }

  // The sub-indices of a video database file at the size and time of its
  // last change when they were read, and those sub-indices. A file that has
  // not changed since holds the same; one whose last records were removed
  // since holds fewer, whose loads then deliver nothing, so that only an
  // append, which changes the size, needs them read again.
  struct FileSubIndices {
    uintmax_t size = 0;
    std::filesystem::file_time_type changed;
    std::vector<int> subs;
  };
  std::map<std::string, FileSubIndices>& sub_indices() { return sub_indices_; }

 private:
  bool started_ = false;
  std::string folder_;
  uint16_t mode_ = 0;
  std::map<std::string, FileSubIndices> sub_indices_;
};

StartedState& State() {
  static StartedState state;
  return state;
}

// The load of a query: every one reads the database file again.
bool Reload(int32_t index, int32_t sub_index, bool audio, bool refresh) {
  const int32_t kind = audio ? 0 : 1;
  if (refresh) return LoadDBNoReLoad(index, sub_index, kind) != 0;
  if (!audio) {
    if (ReLoadDB(index, sub_index, 0) == 0) return false;
  } else {
    tool::HandedOutTables tables;
    if (tool::GetHandedOutTables(index, sub_index, &tables, true)) {
      (void)RemoveDBArray(tables.names, tables.kinds, tables.starts, tables.ends, tables.offsets,
                          tables.paths, 0, 0);
    }
  }
  return LoadDB(index, sub_index, kind) != 0;
}

}  // namespace

std::vector<int> AudioSubIndicesPresent(const std::string& folder, uint16_t mode, int camera) {
  platform::Platform& platform = platform::Platform::Default();
  std::vector<int> subs;
  // Every audio file of a channel is its stem and an extension.
  if (!platform.FindFirstExists(folder + dbfile::DatabaseStem(mode, true, camera) + ".*")) {
    return subs;
  }
  for (int sub = 0; sub < tool::kSubIndexCount; ++sub) {
    if (platform.FindFirstExists(folder + tool::DatabaseFileOf(mode, camera, sub, true).name)) {
      subs.push_back(sub);
    }
  }
  return subs;
}

std::unique_lock<std::mutex> LockLibrary() { return std::unique_lock<std::mutex>(LibraryMutex()); }

LibrarySession::LibrarySession(const QueryArguments& arguments)
    : lock_(LockLibrary()), arguments_(arguments) {
  if (!arguments_.folder.empty() && arguments_.folder.back() != '\\') arguments_.folder += '\\';
  if (State().Reads(arguments_)) return;
  if (!State().Start(arguments_)) {
    error_ = "the library cannot start: out of memory";
    return;
  }
  TorvaneSetReadOnly(1);
  SeLogMode(arguments_.mode);
  if (TorvaneSetDatabaseDirectory(arguments_.folder.c_str()) == 0) {
    error_ = "the library cannot take the database folder " + arguments_.db_dir + ": out of memory";
    // The next query starts again.
    State().Stop();
  }
}

std::string LibrarySession::FilePath(int camera, int sub_index, bool audio) const {
  return arguments_.folder + tool::DatabaseFileOf(arguments_.mode, camera, sub_index, audio).name;
}

bool LibrarySession::DatabaseExists(int camera, int sub_index, bool audio) const {
  return platform::Platform::Default().FindFirstExists(FilePath(camera, sub_index, audio));
}

std::vector<int> LibrarySession::VideoSubIndices(int camera) const {
  const tool::DatabaseFile file = tool::DatabaseFileOf(arguments_.mode, camera, 0, false);
  const std::string path = arguments_.folder + file.name;
  // Read again unless the file's size and time of change are those of the
  // last reading.
  std::error_code error;
  const std::filesystem::path host_path(tool::HostPath(path));
  const uintmax_t size = std::filesystem::file_size(host_path, error);
  const bool known = !error;
  const std::filesystem::file_time_type changed =
      std::filesystem::last_write_time(host_path, error);
  auto& cache = State().sub_indices();
  const auto cached = cache.find(path);
  if (known && !error && cached != cache.end() && cached->second.size == size &&
      cached->second.changed == changed) {
    return cached->second.subs;
  }
  std::vector<int> subs = tool::LiveSubIndices(platform::Platform::Default(), path, file.lock_name);
  // The loads take sub-indices 0-99 only.
  while (!subs.empty() && subs.back() >= tool::kSubIndexCount) subs.pop_back();
  if (known && !error) {
    cache[path] = {size, changed, subs};
  } else {
    cache.erase(path);
  }
  return subs;
}

LibrarySession::Load LibrarySession::LoadSlot(int camera, int sub_index, bool audio,
                                              tool::HandedOutTables* tables, std::string* error) {
  const int32_t index = camera - 1;
  tool::LoadOutcome outcome;
  outcome.file = tool::DatabaseFileOf(arguments_.mode, camera, sub_index, audio);
  outcome.path = arguments_.folder + outcome.file.name;
  outcome.sub_index = sub_index;
  outcome.mode = arguments_.mode;
  outcome.refresh = arguments_.refresh;
  outcome.read_only = true;
  outcome.answered = Reload(index, sub_index, audio, arguments_.refresh) &&
                     tool::GetHandedOutTables(index, sub_index, &outcome.tables, audio);
  for (const tool::Finding& finding : tool::ExplainLoad(outcome, false)) {
    if (finding.incomplete) {
      *error = finding.text;
      return Load::kFailed;
    }
  }
  if (!outcome.answered) return Load::kNoDatabase;
  *tables = outcome.tables;
  return Load::kLoaded;
}

}  // namespace torvane::sqlite
