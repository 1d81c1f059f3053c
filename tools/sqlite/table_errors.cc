/*
 * Hands error messages to SQLite through the table's own message field.
 */
#include "table_errors.h"

namespace torvane::sqlite {

void SetTableError(sqlite3_vtab* table, const std::string& message) {
  sqlite3_free(table->zErrMsg);
  // SQLite frees this text itself, so its own allocator must make it.
  table->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

int CursorError(sqlite3_vtab_cursor* cursor, const char* table, const std::string& error) {
  SetTableError(cursor->pVtab, std::string(table) + ": " + error);
  return SQLITE_ERROR;
}

}  // namespace torvane::sqlite
