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

}  // namespace

std::unique_lock<std::mutex> LockLibrary() { return std::unique_lock<std::mutex>(LibraryMutex()); }

LibrarySession::LibrarySession(const QueryArguments& arguments)
    : lock_(LockLibrary()), arguments_(arguments) {
  if (!arguments_.folder.empty() && arguments_.folder.back() != '\\') arguments_.folder += '\\';
  started_ = app::StartInstance();
  if (!started_) {
    error_ = "the library cannot start: out of memory";
    return;
  }
  TorvaneSetReadOnly(1);
  SeLogMode(arguments_.mode);
  if (TorvaneSetDatabaseDirectory(arguments_.folder.c_str()) == 0) {
    error_ = "the library cannot take the database folder " + arguments_.db_dir + ": out of memory";
  }
}

LibrarySession::~LibrarySession() {
  if (started_) app::StopInstance();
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
  const int32_t kind = audio ? 0 : 1;
  tool::LoadOutcome outcome;
  outcome.file = tool::DatabaseFileOf(arguments_.mode, camera, sub_index, audio);
  outcome.path = arguments_.folder + outcome.file.name;
  outcome.sub_index = sub_index;
  outcome.mode = arguments_.mode;
  outcome.refresh = arguments_.refresh;
  outcome.read_only = true;
  outcome.answered = (arguments_.refresh ? LoadDBNoReLoad(index, sub_index, kind)
                                         : LoadDB(index, sub_index, kind)) != 0 &&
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
