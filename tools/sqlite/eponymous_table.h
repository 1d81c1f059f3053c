// What the extension's tables have in common: each is a table-valued
// function only (eponymous: CREATE VIRTUAL TABLE makes none), a connection
// to it holds nothing but SQLite's own part, and each cursor is an object
// of the table's that begins with SQLite's part.
#ifndef TORVANE_TOOLS_SQLITE_EPONYMOUS_TABLE_H_
#define TORVANE_TOOLS_SQLITE_EPONYMOUS_TABLE_H_

#include <new>

#include "sqlite_api.h"

namespace torvane::sqlite {

// The callbacks that are the table's own.
struct TableCallbacks {
  int (*best_index)(sqlite3_vtab*, sqlite3_index_info*);
  int (*filter)(sqlite3_vtab_cursor*, int, const char*, int, sqlite3_value**);
  int (*next)(sqlite3_vtab_cursor*);
  int (*eof)(sqlite3_vtab_cursor*);
  int (*column)(sqlite3_vtab_cursor*, sqlite3_context*, int);
  int (*rowid)(sqlite3_vtab_cursor*, sqlite3_int64*);
};

// The module of a table that `kSchema` declares and whose cursors are
// `Cursor`s, which have SQLite's part as their first member, `base`.
template <const char* kSchema, typename Cursor>
sqlite3_module EponymousModule(const TableCallbacks& callbacks) {
  sqlite3_module module{};
  module.xConnect = [](sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
    const int status = sqlite3_declare_vtab(db, kSchema);
    if (status != SQLITE_OK) return status;
    *table = new (std::nothrow) sqlite3_vtab();
    return *table != nullptr ? SQLITE_OK : SQLITE_NOMEM;
  };
  module.xDisconnect = [](sqlite3_vtab* table) {
    delete table;
    return SQLITE_OK;
  };
  module.xDestroy = module.xDisconnect;
  module.xOpen = [](sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    auto* opened = new (std::nothrow) Cursor();
    if (opened == nullptr) return SQLITE_NOMEM;
    *cursor = &opened->base;
    return SQLITE_OK;
  };
  module.xClose = [](sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<Cursor*>(cursor);
    return SQLITE_OK;
  };
  module.xBestIndex = callbacks.best_index;
  module.xFilter = callbacks.filter;
  module.xNext = callbacks.next;
  module.xEof = callbacks.eof;
  module.xColumn = callbacks.column;
  module.xRowid = callbacks.rowid;
  return module;
}

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_EPONYMOUS_TABLE_H_
