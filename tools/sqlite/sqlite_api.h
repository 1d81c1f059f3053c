// SQLite's interface as an extension sees it: through the table of functions
// that the loading program hands to the entry point (extension.cc keeps it).
#ifndef TORVANE_TOOLS_SQLITE_SQLITE_API_H_
#define TORVANE_TOOLS_SQLITE_SQLITE_API_H_

#include <sqlite3ext.h>

SQLITE_EXTENSION_INIT3

#endif  // TORVANE_TOOLS_SQLITE_SQLITE_API_H_
