// torvane_clips(db_dir [, mode [, refresh]]): one row per clip that the
// library hands out, loaded through the exports when the query starts.
#ifndef TORVANE_TOOLS_SQLITE_CLIP_TABLE_H_
#define TORVANE_TOOLS_SQLITE_CLIP_TABLE_H_

#include "sqlite_api.h"

namespace torvane::sqlite {

// The module of the table-valued function, for sqlite3_create_module.
const sqlite3_module& ClipTableModule();

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_CLIP_TABLE_H_
