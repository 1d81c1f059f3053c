// An SQL error of a table: the message that SQLite reports for the
// statement, "torvane_clips: /srv/rec/Cam1.db: damaged: ...".
#ifndef TORVANE_TOOLS_SQLITE_TABLE_ERRORS_H_
#define TORVANE_TOOLS_SQLITE_TABLE_ERRORS_H_

#include <exception>
#include <new>
#include <string>

#include "sqlite_api.h"

namespace torvane::sqlite {

// Sets the table's error message.
void SetTableError(sqlite3_vtab* table, const std::string& message);
// Sets the message "TABLE: ERROR" for the cursor's table; answers
// SQLITE_ERROR for the callback to return.
int CursorError(sqlite3_vtab_cursor* cursor, const char* table, const std::string& error);

// Runs a callback's `body` so that nothing thrown leaves through SQLite:
// SQLITE_NOMEM when memory ran out, an error of the table otherwise.
template <typename Body>
int Guarded(sqlite3_vtab* table, const char* table_name, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  } catch (const std::exception& error) {
    try {
      SetTableError(table, std::string(table_name) + ": " + error.what());
    } catch (...) {
      return SQLITE_NOMEM;
    }
    return SQLITE_ERROR;
  } catch (...) {
    return SQLITE_ERROR;
  }
}

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_TABLE_ERRORS_H_
