/*
 * Turns the SQL values of a table function's call into checked settings, stopping at the first
 * wrong one. The folder is read first, since a later message quotes it; the numbers after it share
 * one type and range check. A failing step returns false with its message set, and the arguments
 * may then be partly filled. A separate conversion also takes whole reals and gives no message,
 * just no value.
 */
#include "query_arguments.h"

#include <cmath>
#include <cstring>

#include "config/configuration.h"
#include "config/locations.h"
#include "host/host.h"
#include "library/record_path.h"

namespace torvane::sqlite {

namespace {

// What kind of value the query gave, for a message.
std::string ValueKind(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      return "NULL";
    case SQLITE_INTEGER:
      return "the number " + std::to_string(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
      return "the number " + std::to_string(sqlite3_value_double(value));
    case SQLITE_BLOB:
      return "a blob";
    default:
      return "the text '" + std::string(reinterpret_cast<const char*>(sqlite3_value_text(value))) +
             "'";
  }
}

// A left-out folder comes as a null pointer, so that is tested before the value is asked for its
// type.
bool ReadFolder(sqlite3_value* value, QueryArguments* arguments, std::string* error) {
  if (value == nullptr || sqlite3_value_type(value) != SQLITE_TEXT) {
    *error = std::string("the folder of the databases must be text, not ") +
             (value == nullptr ? "missing" : ValueKind(value));
    return false;
  }
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  // Asked after the text, as the text call may convert the value and so change its byte count.
  const size_t bytes = static_cast<size_t>(sqlite3_value_bytes(value));
  if (text == nullptr) {
    *error = "out of memory";
    return false;
  }
  arguments->db_dir.assign(text, bytes);
  // strlen stops at the first NUL while the byte count goes past it: 'a', NUL, 'b' gives 1 against
  // 3.
  if (std::strlen(text) != bytes) {
    *error = "the folder of the databases holds a NUL character, which no path can";
    return false;
  }
  if (bytes == 0) {
    *error = "the folder of the databases is empty text";
    return false;
  }
  if (!tool::IsDirectory(arguments->db_dir)) {
    *error = "no such folder: " + arguments->db_dir;
    return false;
  }
  const std::string absolute = tool::AbsolutePath(arguments->db_dir);
  if (absolute.empty()) {
    *error = "cannot tell the full path of " + arguments->db_dir + ": " + tool::LastErrorReason();
    return false;
  }
  // The library reads its paths in the records' code page.
  arguments->folder = tool::RecordPath(absolute);
  if (arguments->folder.empty()) {
    *error = tool::RecordPathProblem(absolute);
    return false;
  }
  // The library names its files within the system's 260 characters.
  if (arguments->folder.size() >= config::kValueBufferSize) {
    *error = "the folder's path is longer than " + std::to_string(config::kValueBufferSize - 1) +
             " characters: " + arguments->db_dir;
    return false;
  }
  return true;
}

// An argument that must be an integer of [low, high].
bool ReadInteger(sqlite3_value* value, const char* what, int64_t low, int64_t high, int64_t* result,
                 std::string* error) {
  // Only SQLite's own integer type passes: 1.0 and '1' are both refused here, without conversion.
  if (sqlite3_value_type(value) != SQLITE_INTEGER) {
    *error = std::string(what) + " must be an integer, not " + ValueKind(value);
    return false;
  }
  *result = sqlite3_value_int64(value);
  if (*result < low || *result > high) {
    *error = std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high) +
             ", not " + std::to_string(*result);
    return false;
  }
  return true;
}

}  // namespace

// Starts from the defaults, so a left-out value means mode 1, no refresh and read-only. A value
// given as NULL is not left out: its pointer is set, and the type check refuses it.
bool ReadQueryArguments(const ArgumentValues& values, QueryArguments* arguments,
                        std::string* error) {
  *arguments = QueryArguments();
  if (!ReadFolder(values.db_dir, arguments, error)) return false;
  int64_t number = 0;
  if (values.mode != nullptr) {
    if (!ReadInteger(values.mode, "the database mode", 0, 65535, &number, error)) return false;
    // That mode reads the files beside the loading program, not db_dir's.
    if (number == config::kBesideProgramMode) {
      *error = "database mode 2 reads the backup files beside the program, not those of " +
               arguments->db_dir + ": give mode 1 (the recorder's files) or another backup mode";
      return false;
    }
    // The range check above keeps the number within 16 bits, so the cast loses nothing.
    arguments->mode = static_cast<uint16_t>(number);
  }
  if (values.refresh != nullptr) {
    if (!ReadInteger(values.refresh, "refresh", 0, 1, &number, error)) return false;
    arguments->refresh = number == 1;
  }
  if (values.read_only != nullptr) {
    if (!ReadInteger(values.read_only, "read_only", 0, 1, &number, error)) return false;
    arguments->read_only = number == 1;
  }
  return true;
}

std::optional<int64_t> IntegerValue(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      return sqlite3_value_int64(value);
    case SQLITE_FLOAT: {
      const double number = sqlite3_value_double(value);
      // 3.0 gives 3 and 2.5 gives none. NaN fails the first test, as it equals nothing, and
      // infinity the second. Below 1e15 a double holds every integer exactly, and the cast cannot
      // overflow.
      if (std::floor(number) == number && std::fabs(number) < 1e15) {
        return static_cast<int64_t>(number);
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace torvane::sqlite
