// Random queries of the SQLite extension's tables against a small recording:
// the input chooses the table, its arguments (every form: text, numbers,
// NULL, blobs, text with a NUL), the columns, the constraints on them and
// the order. A query of the recording's folder must give exactly the rows
// that the same constraints give over a plain copy of every clip, so that
// no push-down drops or adds a row; any other query may fail, but only
// with an SQL error.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbfile/db_format.h"
#include "fuzz/fuzz_support.h"

extern "C" int sqlite3_torvanesqlite_init(sqlite3* db, char** error,
                                          const sqlite3_api_routines* api);

namespace torvane::fuzz {
namespace {

sqlite3* g_db = nullptr;
std::string g_folder;   // the recording
std::string g_damaged;  // a folder with a damaged database

// A database file of records (sub-index, stamp) appended in this order,
// with a header that describes them, and `extra` bytes of a record cut
// short after them.
std::vector<uint8_t> DatabaseBytes(const std::string& clip_folder,
                                   const std::vector<std::pair<int, const char*>>& records,
                                   size_t extra) {
  dbfile::DBHeader header;
  header.record_count = static_cast<int32_t>(records.size());
  header.live_count = header.record_count;
  header.written = 1;
  std::vector<uint8_t> bytes(dbfile::kHeaderSize);
  for (const auto& [sub, stamp] : records) {
    dbfile::DBRecord record;
    record.status = 1;
    record.stamp = stamp;
    record.directory = clip_folder;
    record.sub_index = static_cast<uint8_t>(sub);
    dbfile::RecordBytes encoded = {};
    dbfile::EncodeRecord(record, encoded);
    bytes.insert(bytes.end(), encoded, encoded + dbfile::kRecordSize);
    std::strncpy(header.latest_stamp, stamp, sizeof header.latest_stamp - 1);
  }
  dbfile::HeaderBytes head = {};
  dbfile::EncodeHeader(header, head);
  std::copy(head, head + dbfile::kHeaderSize, bytes.begin());
  bytes.resize(bytes.size() + extra, 1);
  return bytes;
}

std::string WindowsForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void WriteRecording() {
  g_folder = ScratchFolder() + "rec";
  g_damaged = ScratchFolder() + "damaged";
  const std::string clips = WindowsForm(g_folder) + "\\Cam1";
  WriteHostFile(g_folder + "/Cam1.db", DatabaseBytes(clips,
                                                     {{0, "20240301120000000"},
                                                      {1, "20240301120010000"},
                                                      {0, "20240301120100000"},
                                                      {0, "20240301120200500"},
                                                      {1, "20240301120210000"},
                                                      {0, "20240301120500000"}},
                                                     0));
  // A clock that went back, a repeated stamp and a name that is no stamp.
  WriteHostFile(g_folder + "/Cam2.db", DatabaseBytes(clips,
                                                     {{0, "20240301120000000"},
                                                      {0, "20240301110000000"},
                                                      {0, "20240301110000000"},
                                                      {0, "2024030111x000000"},
                                                      {0, "20240301113000000"}},
                                                     0));
  WriteHostFile(g_folder + "/Aud4.db",
                DatabaseBytes(clips, {{0, "20240301120000000"}, {0, "20240301120100000"}}, 0));
  WriteHostFile(g_folder + "/Aud4.dst02", DatabaseBytes(clips, {{2, "20240301120000000"}}, 0));
  WriteHostFile(g_damaged + "/Cam1.db", DatabaseBytes(clips, {{0, "20240301120000000"}}, 100));
}

// The bytes of an input, taken one choice at a time; zeros once used up.
class Choices {
 public:
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  unsigned Next(unsigned count) { return place_ < size_ ? data_[place_++] % count : 0; }
  bool empty() const { return place_ >= size_; }
  std::string Text(size_t longest) {
    const size_t length = Next(static_cast<unsigned>(longest + 1));
    std::string text;
    for (size_t i = 0; i < length && !empty(); ++i) text += static_cast<char>(data_[place_++]);
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t place_ = 0;
};

// A literal SQL text for any bytes.
std::string Quoted(const std::string& text) {
  std::string hex;
  static const char kDigits[] = "0123456789abcdef";
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return "CAST(x'" + hex + "' AS TEXT)";
}

std::string Value(Choices& choices) {
  static const char* const kTimes[] = {
      "'2024-03-01T12'",         "'2024-03-01T12:01'",        "'2024-03-01T11:30:00.000'",
      "'2024-03-01T12:02:00.5'", "'2024-03-01 12:01'",        "'2024'",
      "'20240301120100000'",     "'2024-03-01T12:00:00.000'", "''"};
  // Values of another table, whose columns have affinities of their own.
  static const char* const kTableValues[] = {"i", "j", "t", "r", "b"};
  switch (choices.Next(9)) {
    case 0:
      return std::to_string(static_cast<int>(choices.Next(140)) - 5);
    case 1:
      return kTimes[choices.Next(sizeof kTimes / sizeof kTimes[0])];
    case 2:
      return Quoted(choices.Text(24));
    case 3:
      return "NULL";
    case 4:
      return std::to_string(choices.Next(10)) + ".5";
    case 5:
      return "x'" + std::string(choices.Next(2) ? "00" : "3031") + "'";
    case 6:
      return "'" + std::to_string(choices.Next(70)) + "'";
    case 7:
      return std::string("(SELECT ") + kTableValues[choices.Next(5)] + " FROM a_value)";
    default:
      return std::to_string(choices.Next(3));
  }
}

std::string Arguments(Choices& choices, bool* plain) {
  *plain = false;
  std::string folder;
  switch (choices.Next(10)) {
    case 0:
      folder = "NULL";
      break;
    case 1:
      folder = Value(choices);
      break;
    case 2:
      folder = "'" + g_damaged + "'";
      break;
    case 3:
      folder = Quoted(g_folder + std::string(1, '\0') + "x");
      break;
    case 4:
      folder = "'" + g_folder + "/none'";
      break;
    default:
      folder = "'" + g_folder + "'";
      *plain = true;
  }
  std::string arguments = folder;
  if (choices.Next(4) == 0) {
    arguments += ", " + Value(choices);
    *plain = false;
    if (choices.Next(2) == 0) arguments += ", " + Value(choices);
  }
  return arguments;
}

std::string Constraints(Choices& choices) {
  static const char* const kColumns[] = {"camera",   "sub",        "audio",   "name",
                                         "kind",     "start",      "\"end\"", "span_start",
                                         "span_end", "\"offset\"", "path",    "host_path"};
  static const char* const kOperators[] = {"=", "<", "<=", ">", ">=", "<>", "IS", "IS NOT"};
  std::string where;
  const unsigned count = choices.Next(5);
  for (unsigned i = 0; i < count; ++i) {
    if (i > 0) where += choices.Next(4) == 0 ? " OR " : " AND ";
    where += kColumns[choices.Next(sizeof kColumns / sizeof kColumns[0])];
    if (choices.Next(8) == 0) where += " COLLATE NOCASE";
    where += std::string(" ") + kOperators[choices.Next(8)] + " " + Value(choices);
  }
  return where.empty() ? "" : " WHERE " + where;
}

// The rows of a query as text, or false with an SQL error.
bool Rows(const std::string& sql, std::vector<std::string>* rows, std::string* error) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(g_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(g_db);
    return false;
  }
  int status;
  while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char* text = sqlite3_column_text(statement, i);
      row += (text != nullptr ? reinterpret_cast<const char*>(text) : "<null>");
      row += '|';
    }
    rows->push_back(row);
  }
  if (status != SQLITE_DONE) *error = sqlite3_errmsg(g_db);
  sqlite3_finalize(statement);
  return status == SQLITE_DONE;
}

void RunQuery(Choices& choices) {
  bool plain = false;
  if (choices.Next(8) == 0) {
    std::vector<std::string> rows;
    std::string error;
    (void)Rows("SELECT * FROM torvane_databases(" + Arguments(choices, &plain) + ")" +
                   Constraints(choices),
               &rows, &error);
    return;
  }
  const std::string arguments = Arguments(choices, &plain);
  const std::string where = Constraints(choices);
  static const char* const kOrders[] = {"", " ORDER BY start", " ORDER BY name DESC",
                                        " ORDER BY camera, start"};
  const std::string order = kOrders[choices.Next(4)];
  const std::string columns =
      "camera, sub, audio, name, start, \"end\", span_start, span_end, "
      "\"offset\", path, host_path";
  std::vector<std::string> rows;
  std::string error;
  const bool answered =
      Rows("SELECT " + columns + " FROM torvane_clips(" + arguments + ")" + where + order, &rows,
           &error);
  if (!plain) return;
  std::vector<std::string> copied;
  std::string copy_error;
  const bool copy_answered =
      Rows("SELECT " + columns + " FROM every_clip" + where + order, &copied, &copy_error);
  if (!answered) {
    // Only a number out of range in a constraint on camera, sub or audio
    // refuses a query of the recording.
    TORVANE_FUZZ_CHECK(error.find("out of range") != std::string::npos || !copy_answered);
    return;
  }
  TORVANE_FUZZ_CHECK(copy_answered);
  if (order == " ORDER BY start") {
    // The fifth column, the start, never goes down.
    std::string previous;
    for (const std::string& row : rows) {
      size_t begin = 0;
      for (int column = 0; column < 4; ++column) begin = row.find('|', begin) + 1;
      const std::string start = row.substr(begin, row.find('|', begin) - begin);
      TORVANE_FUZZ_CHECK(previous <= start);
      previous = start;
    }
  }
  // Rows of equal keys may come in either order.
  std::sort(rows.begin(), rows.end());
  std::sort(copied.begin(), copied.end());
  TORVANE_FUZZ_CHECK(rows == copied);
}

}  // namespace
}  // namespace torvane::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fuzz = torvane::fuzz;
  // The database locks in a place of this run's own.
  setenv("TORVANE_LOCK_DIR", fuzz::ScratchFolder().c_str(), 1);
  fuzz::WriteRecording();
  sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(sqlite3_torvanesqlite_init));
  TORVANE_FUZZ_CHECK(sqlite3_open(":memory:", &fuzz::g_db) == SQLITE_OK);
  const std::string tables =
      "CREATE TABLE every_clip AS SELECT * FROM torvane_clips('" + fuzz::g_folder +
      "'); CREATE TABLE a_value(i INTEGER, j INTEGER, t TEXT, r REAL, b); INSERT INTO a_value "
      "VALUES ('2024-03-01T12:01', 20240301120100000, '20240301120100000', '2024-03-01T12', "
      "x'3031')";
  TORVANE_FUZZ_CHECK(sqlite3_exec(fuzz::g_db, tables.c_str(), nullptr, nullptr, nullptr) ==
                     SQLITE_OK);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  torvane::fuzz::Choices choices(data, size);
  torvane::fuzz::RunQuery(choices);
  return 0;
}
