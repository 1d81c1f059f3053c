#include "library_session.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "app/library_start.h"
#include "dbfile/db_names.h"
#include "library/database_check.h"
#include "library/database_files.h"
#include "library/load_report.h"
#include "platform/platform.h"
#include "torvane/torvane.h"

namespace torvane::sqlite {

namespace {

// The size and time of last change of a database file, which tell whether
// it changed since an earlier look; none when they cannot be told.
struct FileState {
  uintmax_t size = 0;
  std::filesystem::file_time_type changed;

  bool operator==(const FileState& other) const {
    return size == other.size && changed == other.changed;
  }
};

std::optional<FileState> StateOf(const std::string& windows_path) {
  std::error_code error;
  const std::filesystem::path host_path(platform::Platform::Default().HostPath(windows_path));
  FileState state;
  state.size = std::filesystem::file_size(host_path, error);
  if (error) return std::nullopt;
  state.changed = std::filesystem::last_write_time(host_path, error);
  if (error) return std::nullopt;
  return state;
}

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
    return started_ && folder_ == arguments.folder && mode_ == arguments.mode &&
           read_only_ == arguments.read_only;
  }
  bool Start(const QueryArguments& arguments) {
    Stop();
    if (!app::StartLibrary()) return false;
    started_ = true;
    folder_ = arguments.folder;
    mode_ = arguments.mode;
    read_only_ = arguments.read_only;
    return true;
  }
  void Stop() {
    if (started_) app::StopLibrary();
    started_ = false;
    sub_indices_.clear();
    name_orders_.clear();
  }

  // What was learnt from a database file at a state of it: the sub-indices
  // of a video database, and whether a slot's clip-name table was in stamp
  // order. A file that has not changed since holds the same; one whose
  // last records were removed since holds fewer sub-indices, whose loads
  // then deliver nothing, and a table in stamp order less a few entries is
  // in that order still, so that only an append, which changes the size,
  // needs them read again.
  struct FileSubIndices {
    FileState state;
    std::vector<int> subs;
  };
  struct NameOrder {
    FileState state;
    int32_t clips = 0;
    bool in_order = false;
  };
  std::map<std::string, FileSubIndices>& sub_indices() { return sub_indices_; }
  std::map<std::string, NameOrder>& name_orders() { return name_orders_; }

 private:
  bool started_ = false;
  std::string folder_;
  uint16_t mode_ = 0;
  bool read_only_ = true;
  std::map<std::string, FileSubIndices> sub_indices_;
  std::map<std::string, NameOrder> name_orders_;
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
  TorvaneSetReadOnly(arguments_.read_only ? 1 : 0);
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
  const std::optional<FileState> state = StateOf(path);
  auto& cache = State().sub_indices();
  const auto cached = cache.find(path);
  if (state && cached != cache.end() && cached->second.state == *state) {
    return cached->second.subs;
  }
  std::vector<int> subs = tool::LiveSubIndices(platform::Platform::Default(), path, file.lock_name);
  // The loads take sub-indices 0-99 only.
  while (!subs.empty() && subs.back() >= tool::kSubIndexCount) subs.pop_back();
  if (state) {
    cache[path] = {*state, subs};
  } else {
    cache.erase(path);
  }
  return subs;
}

std::string LibrarySession::SlotKey(int camera, int sub_index, bool audio) const {
  return FilePath(camera, sub_index, audio) + "|" + std::to_string(sub_index) +
         (arguments_.refresh ? "|refresh" : "|full");
}

std::optional<bool> LibrarySession::KnownNameOrder(int camera, int sub_index, bool audio,
                                                   int32_t clips) const {
  const std::optional<FileState> state = StateOf(FilePath(camera, sub_index, audio));
  const auto& orders = State().name_orders();
  const auto known = orders.find(SlotKey(camera, sub_index, audio));
  if (!state || known == orders.end() || !(known->second.state == *state) ||
      known->second.clips != clips) {
    return std::nullopt;
  }
  return known->second.in_order;
}

void LibrarySession::RememberNameOrder(int camera, int sub_index, bool audio, int32_t clips,
                                       bool in_order) {
  const std::optional<FileState> state = StateOf(FilePath(camera, sub_index, audio));
  auto& orders = State().name_orders();
  if (state) {
    orders[SlotKey(camera, sub_index, audio)] = {*state, clips, in_order};
  } else {
    orders.erase(SlotKey(camera, sub_index, audio));
  }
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
  outcome.read_only = arguments_.read_only;
  outcome.answered = Reload(index, sub_index, audio, arguments_.refresh) &&
                     tool::GetHandedOutTables(index, sub_index, &outcome.tables, audio);
  const std::vector<tool::Finding> shortfalls = tool::LoadShortfalls(outcome, false);
  if (!shortfalls.empty()) {
    *error = shortfalls.front().text;
    return Load::kFailed;
  }
  if (!outcome.answered) return Load::kNoDatabase;
  *tables = outcome.tables;
  return Load::kLoaded;
}

}  // namespace torvane::sqlite
