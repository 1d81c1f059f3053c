// The nine exports, the library switches and the functions for inspection
// tools, and their C boundary. Each body runs inside Guarded, under the
// library lock, so nothing thrown inside the library leaves through the C
// interface; the caller gets the export's failure value instead. Each one
// sets or clears the calling thread's last problem from what its logic
// hands up.
#include "torvane/torvane.h"

#include <string>

#include "app/instance.h"
#include "exports/camera_calls.h"
#include "exports/frame_calls.h"
#include "exports/guard.h"
#include "exports/last_problem.h"
#include "slots/slot_registry.h"

namespace {

using torvane::exports::Guarded;
using torvane::exports::GuardedVoid;
using torvane::exports::SetLastProblem;

TorvaneBool ToBool(bool value) { return value ? 1 : 0; }

// The answer of a call, with its reason kept as the last problem.
TorvaneBool Answer(bool answer, const std::string& problem) {
  SetLastProblem(problem);
  return ToBool(answer);
}

using GetTablesCall = bool (*)(torvane::app::LibraryState&, int32_t, int32_t,
                               torvane::slots::SlotTables*, std::string*);

TorvaneBool GetTables(GetTablesCall get, CStringArray** names, CByteArray** kinds,
                      CStringArray** starts, CStringArray** ends, CDWordArray** offsets,
                      CStringArray** paths, int32_t camera, int32_t sub_index) {
  return Guarded<TorvaneBool>(0, [&] {
    torvane::slots::SlotTables tables{};
    std::string problem;
    if (!get(torvane::app::Instance(), camera, sub_index, &tables, &problem)) {
      return Answer(false, problem);
    }
    // A null variable address is passed over; the others are still filled.
    tables.HandOut(names, kinds, starts, ends, offsets, paths);
    return Answer(true, problem);
  });
}

}  // namespace

extern "C" {

TORVANE_API DBArray* TORVANE_CALL CreateDBArray(void) {
  return Guarded<DBArray*>(nullptr, [] {
    DBArray* bundle = torvane::exports::CreateDBArray();
    SetLastProblem(bundle != nullptr ? "" : torvane::exports::kNoMemory);
    return bundle;
  });
}

TORVANE_API void TORVANE_CALL DestroyDBArray(DBArray* bundle) {
  GuardedVoid([bundle] {
    SetLastProblem(torvane::exports::DestroyDBArray(bundle)
                       ? ""
                       : "DestroyDBArray: not a bundle that CreateDBArray made and that is not "
                         "destroyed yet; left alone");
  });
}

TORVANE_API TorvaneBool TORVANE_CALL RemoveDBArray(CStringArray* names, CByteArray* kinds,
                                                   CStringArray* starts, CStringArray* ends,
                                                   CDWordArray* offsets, CStringArray* paths,
                                                   uint32_t /*unused1*/, uint32_t /*unused2*/) {
  return Guarded<TorvaneBool>(0, [&] {
    return Answer(torvane::exports::RemoveDBArray(names, kinds, starts, ends, offsets, paths), "");
  });
}

// The ten arguments are ignored.
TORVANE_API TorvaneBool TORVANE_CALL SetDBArray(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return Guarded<TorvaneBool>(0, [] {
    return Answer(torvane::exports::SetDBArray(), "SetDBArray does nothing in this library");
  });
}

TORVANE_API void TORVANE_CALL SeLogMode(uint32_t mode) {
  GuardedVoid([mode] {
    torvane::exports::SeLogMode(torvane::app::Instance(), mode);
    SetLastProblem("");
  });
}

TORVANE_API void TORVANE_CALL TorvaneSetReadOnly(int32_t on) {
  GuardedVoid([on] {
    torvane::exports::SetReadOnly(torvane::app::Instance(), on);
    SetLastProblem("");
  });
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneSetDatabaseDirectory(const char* path) {
  return Guarded<TorvaneBool>(0, [path] {
    torvane::exports::SetDatabaseDirectory(torvane::app::Instance(), path);
    return Answer(true, "");
  });
}

TORVANE_API TorvaneBool TORVANE_CALL GetDBArray(CStringArray** names, CByteArray** kinds,
                                                CStringArray** starts, CStringArray** ends,
                                                CDWordArray** offsets, CStringArray** paths,
                                                int32_t camera, int32_t sub_index) {
  return GetTables(torvane::exports::GetDBArray, names, kinds, starts, ends, offsets, paths, camera,
                   sub_index);
}

TORVANE_API TorvaneBool TORVANE_CALL TorvaneGetAudioDBArray(
    CStringArray** names, CByteArray** kinds, CStringArray** starts, CStringArray** ends,
    CDWordArray** offsets, CStringArray** paths, int32_t camera, int32_t sub_index) {
  return GetTables(torvane::exports::GetAudioDBArray, names, kinds, starts, ends, offsets, paths,
                   camera, sub_index);
}

TORVANE_API TorvaneBool TORVANE_CALL LoadDB(int32_t camera, int32_t sub_index, int32_t kind) {
  return Guarded<TorvaneBool>(0, [=] {
    std::string problem;
    const bool answer =
        torvane::exports::LoadDB(torvane::app::Instance(), camera, sub_index, kind, &problem);
    return Answer(answer, problem);
  });
}

TORVANE_API TorvaneBool TORVANE_CALL LoadDBNoReLoad(int32_t camera, int32_t sub_index,
                                                    int32_t kind) {
  return Guarded<TorvaneBool>(0, [=] {
    std::string problem;
    const bool answer = torvane::exports::LoadDBNoReLoad(torvane::app::Instance(), camera,
                                                         sub_index, kind, &problem);
    return Answer(answer, problem);
  });
}

TORVANE_API TorvaneBool TORVANE_CALL ReLoadDB(int32_t camera, int32_t sub_index,
                                              uint32_t /*unused*/) {
  // False only when something inside failed, so that a slot left unmarked is
  // not reported as marked.
  return Guarded<TorvaneBool>(0, [=] {
    std::string problem;
    const bool answer =
        torvane::exports::ReLoadDB(torvane::app::Instance(), camera, sub_index, &problem);
    return Answer(answer, problem);
  });
}

TORVANE_API int32_t TORVANE_CALL TorvaneLastProblem(char* buffer, int32_t size) {
  // The calling thread's own text: no lock is needed to read it.
  return torvane::exports::CopyLastProblem(buffer, size);
}

}  // extern "C"
