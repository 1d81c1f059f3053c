// The nine exports, the library switches and the functions for inspection
// tools, and their C boundary. Each body runs inside Guarded, so nothing
// thrown inside the library leaves through the C interface; the caller gets
// the export's failure value instead.
#include "torvane/torvane.h"

#include "app/instance.h"
#include "exports/camera_calls.h"
#include "exports/frame_calls.h"
#include "exports/guard.h"
#include "slots/slot_registry.h"

namespace {

TorvaneBool ToBool(bool value) { return value ? 1 : 0; }

}  // namespace

extern "C" {

TORVANE_API DBArray* TORVANE_CALL CreateDBArray(void) {
  // Out of memory gives null through the non-throwing allocation, and the failure value is null
  // too, so the caller has one case to test.
  return torvane::exports::Guarded<DBArray*>(nullptr,
                                             [] { return torvane::exports::CreateDBArray(); });
}

// A bundle must come back through here because CreateDBArray allocated it with this library's
// operator new, which the caller's own runtime need not match.
TORVANE_API void TORVANE_CALL DestroyDBArray(DBArray* bundle) {
  torvane::exports::GuardedVoid([bundle] { torvane::exports::DestroyDBArray(bundle); });
}

// Empties the arrays in place and leaves the array objects alive. Given the arrays that GetDBArray
// handed out, it empties the slot itself, so the next LoadDB finds no names and reads the database
// again.
TORVANE_API TorvaneBool TORVANE_CALL RemoveDBArray(CStringArray* names, CByteArray* kinds,
                                                   CStringArray* starts, CStringArray* ends,
                                                   CDWordArray* offsets, CStringArray* paths,
                                                   uint32_t /*unused1*/, uint32_t /*unused2*/) {
  return torvane::exports::Guarded<TorvaneBool>(0, [&] {
    return ToBool(torvane::exports::RemoveDBArray(names, kinds, starts, ends, offsets, paths));
  });
}

// The ten arguments are ignored.
TORVANE_API TorvaneBool TORVANE_CALL SetDBArray(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return torvane::exports::Guarded<TorvaneBool>(
      0, [] { return ToBool(torvane::exports::SetDBArray()); });
}

// Sets the database mode that later slot lookups pass on. Only the low 16 bits count: 0x10001 is
// kept as 1, the recorder's own files.
TORVANE_API void TORVANE_CALL SeLogMode(uint32_t mode) {
  torvane::exports::GuardedVoid(
      [mode] { torvane::exports::SeLogMode(torvane::app::Instance(), mode); });
}

TORVANE_API void TORVANE_CALL TorvaneSetReadOnly(int32_t on) {
  torvane::exports::GuardedVoid(
      [on] { torvane::exports::SetReadOnly(torvane::app::Instance(), on); });
}

// A null path also answers 1, since going back to the "DOM" setting is a success. 0 means that
// something threw, such as a failed copy of the text; the directory is not checked here.
TORVANE_API TorvaneBool TORVANE_CALL TorvaneSetDatabaseDirectory(const char* path) {
  return torvane::exports::Guarded<TorvaneBool>(0, [path] {
    torvane::exports::SetDatabaseDirectory(torvane::app::Instance(), path);
    return ToBool(true);
  });
}

TORVANE_API TorvaneBool TORVANE_CALL GetDBArray(CStringArray** names, CByteArray** kinds,
                                                CStringArray** starts, CStringArray** ends,
                                                CDWordArray** offsets, CStringArray** paths,
                                                int32_t camera, int32_t sub_index) {
  return torvane::exports::Guarded<TorvaneBool>(0, [&] {
    // Filled first and handed out only on success, so a failed call leaves the caller's six
    // pointers as they were.
    torvane::slots::SlotTables tables{};
    if (!torvane::exports::GetDBArray(torvane::app::Instance(), camera, sub_index, &tables)) {
      return ToBool(false);
    }
    // These are the slot's own arrays, not copies: a later load or ReLoadDB changes what the
    // caller sees through them. Nothing is read from the database here, so a slot not yet loaded
    // gives empty arrays.
    tables.HandOut(names, kinds, starts, ends, offsets, paths);
    return ToBool(true);
  });
}

// Works as GetDBArray does, but on the audio slot, which LoadDB fills when called with kind 0.
TORVANE_API TorvaneBool TORVANE_CALL TorvaneGetAudioDBArray(
    CStringArray** names, CByteArray** kinds, CStringArray** starts, CStringArray** ends,
    CDWordArray** offsets, CStringArray** paths, int32_t camera, int32_t sub_index) {
  return torvane::exports::Guarded<TorvaneBool>(0, [&] {
    torvane::slots::SlotTables tables{};
    if (!torvane::exports::GetAudioDBArray(torvane::app::Instance(), camera, sub_index, &tables)) {
      return ToBool(false);
    }
    tables.HandOut(names, kinds, starts, ends, offsets, paths);
    return ToBool(true);
  });
}

// True means that the slot was found or created, not that records were read, as the outcome of the
// read is not passed on. A slot whose names are still empty after a load is read again on each
// call.
TORVANE_API TorvaneBool TORVANE_CALL LoadDB(int32_t camera, int32_t sub_index, int32_t kind) {
  return torvane::exports::Guarded<TorvaneBool>(0, [=] {
    return ToBool(torvane::exports::LoadDB(torvane::app::Instance(), camera, sub_index, kind));
  });
}

// Unlike LoadDB, refreshes the slot even when it already holds names; the result again tells only
// whether there is a slot.
TORVANE_API TorvaneBool TORVANE_CALL LoadDBNoReLoad(int32_t camera, int32_t sub_index,
                                                    int32_t kind) {
  return torvane::exports::Guarded<TorvaneBool>(0, [=] {
    return ToBool(
        torvane::exports::LoadDBNoReLoad(torvane::app::Instance(), camera, sub_index, kind));
  });
}

// Reads nothing itself: it empties the video slot's names, and the next LoadDB then does a full
// load. An audio slot is not affected.
TORVANE_API TorvaneBool TORVANE_CALL ReLoadDB(int32_t camera, int32_t sub_index,
                                              uint32_t /*unused*/) {
  // False only when something inside failed, so that a slot left unmarked is
  // not reported as marked.
  return torvane::exports::Guarded<TorvaneBool>(0, [=] {
    return ToBool(torvane::exports::ReLoadDB(torvane::app::Instance(), camera, sub_index));
  });
}

}  // extern "C"
