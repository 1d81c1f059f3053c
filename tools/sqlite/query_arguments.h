// The arguments of the extension's table-valued functions, read from the
// values SQLite hands over: the folder of the databases, the database mode
// and whether to load with refreshes. Every form that is not one of these
// (NULL, a negative number, text where a number belongs, a blob, a path with
// a NUL in it) is refused with a message naming the argument and the
// reason, never taken as a default.
#ifndef TORVANE_TOOLS_SQLITE_QUERY_ARGUMENTS_H_
#define TORVANE_TOOLS_SQLITE_QUERY_ARGUMENTS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "sqlite_api.h"

namespace torvane::sqlite {

struct QueryArguments {
  std::string db_dir;    // as written in the query
  std::string folder;    // the library's Windows form of the folder, absolute
  uint16_t mode = 1;     // the database mode (SeLogMode)
  bool refresh = false;  // LoadDBNoReLoad instead of LoadDB
};

// Reads `db_dir`; `mode` and `refresh` may be null when the query gives
// none. False with `*error` set otherwise.
bool ReadQueryArguments(sqlite3_value* db_dir, sqlite3_value* mode, sqlite3_value* refresh,
                        QueryArguments* arguments, std::string* error);

// An integer argument or constraint value: an integer, or a real or text
// that is exactly one; none for anything else (NULL, a blob, other text).
std::optional<int64_t> IntegerValue(sqlite3_value* value);

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_QUERY_ARGUMENTS_H_
