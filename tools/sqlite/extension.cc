// The extension's entry points: SQLite calls the one its file name gives
// (sqlite3_torvanesqlite_init for libtorvane_sqlite) or the default one, and
// each registers the two table-valued functions on the connection.
#include <sqlite3ext.h>

#include "clip_table.h"
#include "database_table.h"

SQLITE_EXTENSION_INIT1

namespace {

// The first SQLite that tells a table's plan the collation of a constraint.
constexpr int kOldestSqlite = 3022000;

int RegisterTables(sqlite3* db, char** error, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  if (sqlite3_libversion_number() < kOldestSqlite) {
    *error = sqlite3_mprintf("libtorvane_sqlite needs SQLite 3.22.0 or later, not %s",
                             sqlite3_libversion());
    return SQLITE_ERROR;
  }
  int status =
      sqlite3_create_module(db, "torvane_clips", &torvane::sqlite::ClipTableModule(), nullptr);
  if (status == SQLITE_OK) {
    status = sqlite3_create_module(db, "torvane_databases", &torvane::sqlite::DatabaseTableModule(),
                                   nullptr);
  }
  return status;
}

}  // namespace

extern "C" {

#ifdef _WIN32
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
    int sqlite3_torvanesqlite_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
  return RegisterTables(db, error, api);
}

#ifdef _WIN32
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
    int sqlite3_extension_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
  return RegisterTables(db, error, api);
}

}  // extern "C"
