// The exports' logic that names no camera: the DB array bundle, emptying six
// arrays, the inert SetDBArray, the database mode and the library switches.
#ifndef TORVANE_EXPORTS_FRAME_CALLS_H_
#define TORVANE_EXPORTS_FRAME_CALLS_H_

#include <cstdint>

#include "app/library_state.h"
#include "torvane/torvane.h"

namespace torvane::exports {

// The two keep the set of the bundles that CreateDBArray made and
// DestroyDBArray has not freed: REQUIRES the library lock.
//
// A new bundle of six empty arrays, owned by the caller until DestroyDBArray;
// null when no memory could be had.
DBArray* CreateDBArray();
// Frees a bundle that CreateDBArray made, with its arrays' storage, the
// clip-path array first. Null does nothing. Anything else (a bundle freed
// already, a slot's table, the caller's own object) is left alone: false.
bool DestroyDBArray(DBArray* bundle);
// Empties each of the six arrays and frees its storage; a null address is
// passed over. Always true.
bool RemoveDBArray(CStringArray* names, CByteArray* kinds, CStringArray* starts, CStringArray* ends,
                   CDWordArray* offsets, CStringArray* paths);
// Does nothing; always false.
bool SetDBArray();
// Keeps the low 16 bits of `mode` as the database mode.
void SeLogMode(app::LibraryState& state, uint32_t mode);
// Turns the read-only switch on (nonzero) or off.
void SetReadOnly(app::LibraryState& state, int32_t on);
// Uses `directory` in place of the "DOM" setting, or "DOM" again when null.
// Throws std::bad_alloc, the setting unchanged, when the text cannot be
// copied.
void SetDatabaseDirectory(app::LibraryState& state, const char* directory);

}  // namespace torvane::exports

#endif  // TORVANE_EXPORTS_FRAME_CALLS_H_
