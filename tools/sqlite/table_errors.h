// An SQL error of a table: the message that SQLite reports for the
// statement, "torvane_clips: /srv/rec/Cam1.db: damaged: ...".
#ifndef TORVANE_TOOLS_SQLITE_TABLE_ERRORS_H_
#define TORVANE_TOOLS_SQLITE_TABLE_ERRORS_H_

#include <string>

#include "sqlite_api.h"

namespace torvane::sqlite {

// Sets the table's error message.
void SetTableError(sqlite3_vtab* table, const std::string& message);
// Sets the message "TABLE: ERROR" for the cursor's table; answers
// SQLITE_ERROR for the callback to return.
int CursorError(sqlite3_vtab_cursor* cursor, const char* table, const std::string& error);

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_TABLE_ERRORS_H_
