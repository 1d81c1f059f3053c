#include "library_session.h"

#include "app/instance.h"
#include "database_check.h"
#include "database_files.h"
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
  }

 private:
  bool started_ = false;
  std::string folder_;
  uint16_t mode_ = 0;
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
  const tool::DatabaseReport report =
      tool::DiagnoseDatabase(platform::Platform::Default(), arguments_.folder + file.name,
                             file.lock_name, tool::Depth::kRecords, false);
  return report.sub_indices;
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
