// The arguments of the extension's table-valued functions, read from the
// values SQLite hands over: the folder of the databases, the database mode,
// whether to load with refreshes and whether the library may write. Every form that is not one of
// these (NULL, a negative number, text where a number belongs, a blob, a path with a NUL in it) is
// refused with a message naming the argument and the reason, never taken as a default.
#ifndef TORVANE_TOOLS_SQLITE_QUERY_ARGUMENTS_H_
#define TORVANE_TOOLS_SQLITE_QUERY_ARGUMENTS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "sqlite_api.h"

namespace torvane::sqlite {

struct QueryArguments {
  std::string db_dir;     // as written in the query
  std::string folder;     // the library's Windows form of the folder, absolute
  uint16_t mode = 1;      // the database mode (SeLogMode)
  bool refresh = false;   // LoadDBNoReLoad instead of LoadDB
  bool read_only = true;  // the library's read-only switch
};

// The values of the arguments as the query gives them; null for one it
// leaves out.
struct ArgumentValues {
  sqlite3_value* db_dir = nullptr;
  sqlite3_value* mode = nullptr;
  sqlite3_value* refresh = nullptr;
  sqlite3_value* read_only = nullptr;
};

// Reads the arguments; all but `db_dir` may be left out. False with
// `*error` set for a wrong one.
bool ReadQueryArguments(const ArgumentValues& values, QueryArguments* arguments,
                        std::string* error);

// An integer argument or constraint value: an integer, or a real or text
// that is exactly one; none for anything else (NULL, a blob, other text).
std::optional<int64_t> IntegerValue(sqlite3_value* value);

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_QUERY_ARGUMENTS_H_
