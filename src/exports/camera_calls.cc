#include "exports/camera_calls.h"

#include <optional>
#include <string>
#include <utility>

#include "dbfile/db_names.h"
#include "exports/module_state.h"
#include "loading/full_load.h"
#include "loading/load_end.h"
#include "loading/refresh_load.h"
#include "slots/record_array.h"

namespace torvane::exports {
namespace {

// The kinds of slot: GetDBArray and ReLoadDB act on video slots only,
// TorvaneGetAudioDBArray on audio slots.
constexpr int32_t kVideoKind = 1;
constexpr int32_t kAudioKind = 0;

void Tell(std::string* problem, std::string text) {
  if (problem != nullptr) *problem = std::move(text);
}

// Why the arguments name no slot at all, or empty text when they are in
// range. The camera is checked before the sub-index.
std::string RangeProblem(int32_t camera, int32_t sub_index) {
  if (!slots::IsCameraInRange(camera)) {
    return "camera " + std::to_string(camera) +
           " is out of range: the camera index runs from 0 to 63 (Cam1.db is camera 0)";
  }
  if (!slots::IsSubIndexInRange(sub_index)) {
    return "sub-index " + std::to_string(sub_index) + " is out of range: it runs from 0 to 99";
  }
  return std::string();
}

// A drive ("D:") or a share ("\\server\share"), which a directory search
// never finds as a folder.
bool IsDriveOrShare(const std::string& folder) {
  if (folder.size() == 2 && folder[1] == ':') return true;
  if (folder.rfind("\\\\", 0) != 0) return false;
  const std::size_t share = folder.find('\\', 2);
  return share == std::string::npos || folder.find('\\', share + 1) == std::string::npos;
}

// Why a key in range got no slot: its database file is not there (nor,
// perhaps, its folder, as on a drive that is not mapped), or the file is
// there and its database lock could not be created.
std::string NoSlotProblem(app::LibraryState& state, int32_t camera, int32_t sub_index,
                          int32_t kind) {
  platform::Platform& platform = state.platform();
  const std::string directory = state.locations().GetDatabaseDirectory(state.database_mode());
  const std::string file =
      slots::DatabaseFileName(directory, camera, sub_index, kind, state.database_mode());
  if (platform.FindFirstExists(file)) {
    const std::string lock = dbfile::DatabaseLockName(
        kind == kAudioKind, static_cast<uint16_t>(camera + 1), dbfile::kLocalLocation);
    const std::string why = platform.NamedMutexProblem();
    return file + ": cannot create the database lock \"" + lock + "\"" +
           (why.empty() ? std::string() : ": " + why);
  }
  if (directory.empty()) return "no database file " + file + ": no database folder is known";
  const std::string folder = directory.substr(0, directory.size() - 1);
  if (!IsDriveOrShare(folder) && !platform.FindFirstExists(folder)) {
    return "no database file " + file + ": its folder " + folder + " cannot be reached";
  }
  return "no database file " + file;
}

// The slot of (camera, sub-index, kind), created when the map has none and
// the database file exists; none, with the reason, when the arguments are
// out of range or there is no database file.
std::optional<slots::Slot> ResolveSlot(app::LibraryState& state, int32_t camera, int32_t sub_index,
                                       int32_t kind, std::string* problem) {
  std::optional<slots::Slot> slot =
      state.slots().FindOrCreate(camera, sub_index, kind, state.database_mode());
  if (slot) {
    Tell(problem, std::string());
  } else if (problem != nullptr) {
    *problem = RangeProblem(camera, sub_index);
    if (problem->empty()) *problem = NoSlotProblem(state, camera, sub_index, kind);
  }
  return slot;
}

// The one place where a load's outcome becomes the export's answer and its
// reason: what the load of `slot` did not deliver, and why. A load answers
// true whatever it found; the reason tells a caller what is missing.
bool AnswerLoad(const slots::Slot& slot, const loading::LoadEnd& end, std::string* problem) {
  const std::string& path = slot.db_file.path();
  if (!end.opened) {
    Tell(problem, path + ": cannot open it under its database lock; no clip was read");
  } else if (end.pass == loading::PassEnd::kFileError) {
    Tell(problem, path + ": a read failed; only the clips before it were delivered");
  } else if (end.pass == loading::PassEnd::kOutOfMemory) {
    Tell(problem, path + ": no memory could be had; only the clips before it were delivered");
  } else if (end.pruned > 0 && slot.tables.names->GetSize() == 0) {
    Tell(problem,
         path + ": every clip was pruned, as its file is missing; the first: " + end.first_pruned);
  } else {
    Tell(problem, std::string());
  }
  return true;
}

// The tables of that slot, as GetDBArray hands them out.
bool GetTables(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind,
               slots::SlotTables* tables, std::string* problem) {
  const std::optional<slots::Slot> slot = ResolveSlot(state, camera, sub_index, kind, problem);
  if (!slot) return false;
  *tables = slot->tables;
  return true;
}

}  // namespace

bool LoadDB(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind,
            std::string* problem) {
  [[maybe_unused]] ScopedModuleState module_state;
  const std::optional<slots::Slot> slot = ResolveSlot(state, camera, sub_index, kind, problem);
  if (!slot) return false;
  // A loaded slot is left as it is: only an unloaded one is read.
  if (slot->tables.names->GetSize() != 0) return true;
  return AnswerLoad(*slot, loading::FullLoad(state.load_context(), *slot, sub_index), problem);
}

bool LoadDBNoReLoad(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind,
                    std::string* problem) {
  [[maybe_unused]] ScopedModuleState module_state;
  const std::optional<slots::Slot> slot = ResolveSlot(state, camera, sub_index, kind, problem);
  if (!slot) return false;
  return AnswerLoad(*slot, loading::RefreshLoad(state.load_context(), *slot, sub_index), problem);
}

bool GetDBArray(app::LibraryState& state, int32_t camera, int32_t sub_index,
                slots::SlotTables* tables, std::string* problem) {
  return GetTables(state, camera, sub_index, kVideoKind, tables, problem);
}

bool GetAudioDBArray(app::LibraryState& state, int32_t camera, int32_t sub_index,
                     slots::SlotTables* tables, std::string* problem) {
  return GetTables(state, camera, sub_index, kAudioKind, tables, problem);
}

bool ReLoadDB(app::LibraryState& state, int32_t camera, int32_t sub_index, std::string* problem) {
  [[maybe_unused]] ScopedModuleState module_state;
  // Arguments out of range never reach the slot maps; there is nothing to
  // mark, which is the answer for a camera without a slot as well. Only
  // arguments out of range are the caller's mistake, and told as such.
  Tell(problem, RangeProblem(camera, sub_index));
  const std::optional<slots::Slot> slot = state.slots().Find(camera, sub_index, kVideoKind);
  if (!slot) return true;
  (void)slot->db_file.ReopenDBForReading();  // always true
  // Only the clip-name table is emptied; that alone makes the slot unloaded.
  // It keeps its storage for the load that follows, which then writes its
  // names into memory in use already (see loading::TakenEntries).
  slots::Clear(slot->tables.names);
  return true;
}

}  // namespace torvane::exports
