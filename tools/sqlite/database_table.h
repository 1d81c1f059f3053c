// torvane_databases(db_dir [, mode]): one row per database file of the
// folder, the diagnosis of torvane check with its verdict.
#ifndef TORVANE_TOOLS_SQLITE_DATABASE_TABLE_H_
#define TORVANE_TOOLS_SQLITE_DATABASE_TABLE_H_

#include "sqlite_api.h"

namespace torvane::sqlite {

const sqlite3_module& DatabaseTableModule();

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_DATABASE_TABLE_H_
