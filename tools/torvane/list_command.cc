// torvane list: the clips of one camera, or a line for every camera that has
// a video database, as the library loads them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "json_text.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

const char kListUsage[] =
    "usage: torvane list [--db-dir DIR [--set-dom]] [--mode N] [--camera N] [--sub S]\n"
    "                    [--refresh] [--format table|csv|json]\n"
    "\n"
    "Loads video databases through the library and shows what it hands out.\n"
    "Without --camera: one line for every camera that has a video database,\n"
    "with its number of clips, its first and last clip name and the last clip's\n"
    "start and end. With --camera: that camera's clips.\n"
    "\n"
    "  --db-dir DIR   the library reads the database files from DIR\n"
    "  --set-dom      on Windows, let --db-dir set DOM in the Windows directory's\n"
    "                 VokMulti.INI for the run (restored afterwards)\n"
    "  --mode N       database mode for SeLogMode (1 = Cam files, the default;\n"
    "                 other values = Backup files)\n"
    "  --camera N     camera number 1-64, as on the recorder (Cam1.db is 1)\n"
    "  --sub S        sub-index 0-99 (default 0)\n"
    "  --refresh      load with LoadDBNoReLoad (drops leading clips whose files\n"
    "                 are gone) instead of LoadDB\n"
    "  --format F     table (aligned columns, the default), csv (RFC 4180) or\n"
    "                 json (an array of objects)\n"
    "  --help         this text\n"
    "  --version      the tool's version\n"
    "\n"
    "Exit status: 0 listed (possibly nothing), 1 the camera has no video\n"
    "database, 2 a wrong argument or a missing folder.\n";

// Camera numbers run from 1 to 64 for the user, while the library's camera index runs from 0 to
// 63.
constexpr int32_t kCameras = 64;

enum class Format { kTable, kCsv, kJson };

// One column for all three formats: `name` is the table heading, the CSV header field and the JSON
// key. Cells of a `number` column must be valid JSON numbers, so they may not be empty.
struct Column {
  const char* name;
  bool number;  // right-aligned in a table, unquoted in JSON
};

using Row = std::vector<std::string>;

// Element `index` of a table, "" / 0 past its end, so that a table shorter
// than the clip-name table cannot be read beyond its storage.
std::string TextAt(const CStringArray* array, int32_t index) {
  // An empty table is covered too: the summary then asks for entries 0 and -1, and both give "".
  if (array == nullptr || index < 0 || index >= array->size || array->data[index] == nullptr) {
    return std::string();
  }
  return array->data[index];
}

// A missing entry gives "0" rather than "", because number cells go into JSON unquoted and an
// empty one would break the object. Elements of a byte table are promoted to int by
// std::to_string, so they come out as digits and not as characters.
template <typename Array>
std::string NumberAt(const Array* array, int32_t index) {
  if (array == nullptr || index < 0 || index >= array->size) return "0";
  return std::to_string(array->data[index]);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b", while a plain name stays bare.
void AppendCsvField(const std::string& text, std::string* out) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out->append(text);
    return;
  }
  out->push_back('"');
  for (char c : text) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

// Builds the whole output in memory. Each row must hold a cell for every column, as cells are read
// by column index without a check.
std::string Render(const std::vector<Column>& columns, const std::vector<Row>& rows,
                   Format format) {
  std::string out;
  switch (format) {
    case Format::kTable: {
      std::vector<size_t> widths;
      for (const Column& column : columns) widths.push_back(std::string(column.name).size());
      for (const Row& row : rows) {
        for (size_t i = 0; i < columns.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
      }
      auto append_row = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (size_t i = 0; i < columns.size(); ++i) {
          // The widths were raised to the longest heading or cell beforehand, so this unsigned
          // subtraction cannot wrap. A width of 5 and the cell "12" give three spaces.
          std::string pad(widths[i] - cells[i].size(), ' ');
          // A text cell in the last column gets no padding, so that lines do not end in spaces.
          bool last = i + 1 == columns.size();
          if (i > 0) line.append("  ");
          if (columns[i].number) {
            line.append(pad).append(cells[i]);
          } else {
            line.append(cells[i]);
            if (!last) line.append(pad);
          }
        }
        out.append(line).push_back('\n');
      };
      std::vector<std::string> header;
      for (const Column& column : columns) header.push_back(column.name);
      append_row(header);
      for (const Row& row : rows) append_row(row);
      break;
    }
    case Format::kCsv: {
      // RFC 4180: a header line, CRLF line ends, quoted fields where needed.
      for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out.push_back(',');
        AppendCsvField(columns[i].name, &out);
      }
      out.append("\r\n");
      for (const Row& row : rows) {
        for (size_t i = 0; i < columns.size(); ++i) {
          if (i > 0) out.push_back(',');
          AppendCsvField(row[i], &out);
        }
        out.append("\r\n");
      }
      break;
    }
    case Format::kJson: {
      if (rows.empty()) {
        out.append("[]\n");
        break;
      }
      out.append("[\n");
      for (size_t r = 0; r < rows.size(); ++r) {
        out.push_back('{');
        for (size_t i = 0; i < columns.size(); ++i) {
          if (i > 0) out.push_back(',');
          AppendJsonString(columns[i].name, &out);
          out.push_back(':');
          if (columns[i].number) {
            // Goes out as it stands, since the number cells are made by std::to_string or are the
            // "0" of a missing entry.
            out.append(rows[r][i]);
          } else {
            AppendJsonString(rows[r][i], &out);
          }
        }
        // JSON allows no comma after the last element: with two rows, r = 0 ends in "}," and r = 1
        // in "}".
        out.append(r + 1 < rows.size() ? "},\n" : "}\n");
      }
      out.append("]\n");
      break;
    }
  }
  return out;
}

// Loads the video slot of (camera index, sub-index) and takes its tables;
// false when the camera has no video database.
bool LoadCamera(int32_t camera, int32_t sub_index, bool refresh, SlotTables* tables) {
  TorvaneBool loaded =
      refresh ? LoadDBNoReLoad(camera, sub_index, 1) : LoadDB(camera, sub_index, 1);
  // The tables are asked for only after a load that answered true; a failure of either step looks
  // the same to the caller.
  if (loaded == 0) return false;
  return GetSlotTables(camera, sub_index, tables);
}

// The clip-name table sets the number of clips; the other tables are read up to this count even
// when they are shorter.
int32_t ClipCount(const SlotTables& tables) {
  return tables.names != nullptr ? tables.names->size : 0;
}

}  // namespace

// Parses and checks the arguments, sets the folder and the mode, loads the slots into rows, and
// renders and writes them in one go. Numbers and format are checked before the folder is applied,
// so a usage error among them ends the command before any library setting or load. The result is
// the exit status.
int RunListCommand(const std::vector<std::string>& args) {
  const std::string command = "list";
  CommandLine line;
  int status = ParseOptions(
      command, args,
      {{"--db-dir", "--mode", "--camera", "--sub", "--format"}, {"--refresh", "--set-dom"}},
      kListUsage, &line);
  // A negative status means to carry on; zero or more is already the exit status of a finished
  // command.
  if (status >= 0) return status;
  if (!line.positional().empty()) {
    return UsageError(command, "unexpected argument \"" + line.positional()[0] + "\"");
  }
  std::string error;
  int64_t mode = 0;
  int64_t camera = 0;
  int64_t sub_index = 0;
  // Stops at the first wrong number, so `error` holds the message for that one. Each call gives
  // the lowest, highest and default value. The camera's default 0 lies outside 1-64 and is not
  // used, as Has("--camera") decides the branch below.
  if (!line.Integer("--mode", 0, 65535, 1, &mode, &error) ||
      !line.Integer("--camera", 1, kCameras, 0, &camera, &error) ||
      !line.Integer("--sub", 0, 99, 0, &sub_index, &error)) {
    return UsageError(command, error);
  }
  Format format = Format::kTable;
  if (line.Has("--format")) {
    std::string name = line.Value("--format");
    if (name == "table") {
      format = Format::kTable;
    } else if (name == "csv") {
      format = Format::kCsv;
    } else if (name == "json") {
      format = Format::kJson;
    } else {
      return UsageError(command, "--format must be table, csv or json, not \"" + name + "\"");
    }
  }
  // Declared at function level so that it lasts through every load below. avi_library comes after
  // it and is therefore destroyed first, on each return from there on.
  DatabaseDirectoryOverride directory_override;
  status = ApplyDatabaseDirectory(command, line, &directory_override);
  if (status != kExitOk) return status;
  AviLibraryScope avi_library;
  // Must come before the loads, since the mode picks which files they read. Without the option the
  // library keeps the mode it has.
  if (line.Has("--mode")) SeLogMode(static_cast<uint32_t>(mode));
  bool refresh = line.Has("--refresh");
  int32_t sub = static_cast<int32_t>(sub_index);

  std::vector<Column> columns;
  std::vector<Row> rows;
  if (line.Has("--camera")) {
    SlotTables tables;
    // Camera 1 is index 0 and camera 64 is index 63.
    int32_t index = static_cast<int32_t>(camera - 1);
    if (!LoadCamera(index, sub, refresh, &tables)) {
      // Rebuilt only for the message: camera 3 gives Cam3.db in mode 1 and Backup3.db in any other
      // mode.
      std::string file = (mode == 1 ? "Cam" : "Backup") + std::to_string(camera) + ".db";
      std::string folder =
          line.Has("--db-dir") ? line.Value("--db-dir") : "the folder that DOM names";
      ReportError(command, "camera " + std::to_string(camera) + " has no video database (" + file +
                               " in " + folder + ")");
      return kExitFailed;
    }
    columns = {{"name", false}, {"kind", true},   {"start", false},
               {"end", false},  {"offset", true}, {"path", false}};
    // One row per clip name; where another table is shorter, its cell is "" or "0".
    for (int32_t i = 0; i < ClipCount(tables); ++i) {
      rows.push_back({TextAt(tables.names, i), NumberAt(tables.kinds, i), TextAt(tables.starts, i),
                      TextAt(tables.ends, i), NumberAt(tables.offsets, i),
                      TextAt(tables.paths, i)});
    }
  } else {
    columns = {{"camera", true}, {"clips", true},       {"first", false},
               {"last", false},  {"last_start", false}, {"last_end", false}};
    for (int32_t index = 0; index < kCameras; ++index) {
      SlotTables tables;
      // A camera that cannot be loaded is skipped without a message, so the list may be empty and
      // the command still succeeds.
      if (!LoadCamera(index, sub, refresh, &tables)) continue;
      int32_t count = ClipCount(tables);
      // A database without clips gives last = -1, for which TextAt answers "". The camera keeps
      // its row, with 0 clips and four empty cells.
      int32_t last = count - 1;
      // The cells are copies, so the rows do not depend on the library's tables once the next
      // camera is loaded.
      rows.push_back({std::to_string(index + 1), std::to_string(count), TextAt(tables.names, 0),
                      TextAt(tables.names, last), TextAt(tables.starts, last),
                      TextAt(tables.ends, last)});
    }
  }
  std::string out = Render(columns, rows, format);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // fwrite may only fill the buffer, so a full disk can first show at the flush; ferror also
  // catches an error that fwrite met itself.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    ReportError(command, "cannot write the list");
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace torvane::tool
