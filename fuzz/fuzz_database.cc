// Database files: the bytes are written as a camera's database files, which
// the camera calls then attach (with the header check and repair) and load,
// in full and as a refresh, for several sub-indices and both kinds. After
// every load the six tables must have one length and hold what a load
// promises; afterwards the files may differ from the input only in the
// record counts of a repaired header, or by the header an empty file gets.
//
// The scratch folder is drive R: (TORVANE_DRIVE_R), laid out as
//   R:\db\     the database directory ("DOM"): Cam1.db and Aud1.db
//   R:\prog\   the program's folder: Backup2.db, and a clip beside the program
//   R:\Rec\    clip files that the seed records name
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/library_state.h"
#include "config/configuration.h"
#include "config/locations.h"
#include "dbfile/db_format.h"
#include "exports/camera_calls.h"
#include "exports/frame_calls.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "slots/slot_registry.h"
#include "support/avi_writer.h"
#include "torvane/torvane.h"

namespace torvane::fuzz {
namespace {

constexpr char kDom[] = "R:\\db";
constexpr char kExecutable[] = "R:\\prog\\torvane.exe";
constexpr int32_t kVideo = 1;
constexpr int32_t kAudio = slots::kAudioKind;
// Camera 0 loads in the recorder's mode from R:\db, camera 1 in the mode that
// reads backups beside the program.
constexpr int32_t kRecorderCamera = 0;
constexpr int32_t kBesideCamera = 1;
constexpr int32_t kVideoSubIndices[] = {0, 1, 2};

// The database files the input is written as, below the scratch folder.
const char* const kDatabaseFiles[] = {"db/Cam1.db", "db/Aud1.db", "prog/Backup2.db"};

// The DOM setting and the program's path that the layout above needs; lock
// names of their own. Everything else goes to the real backend.
class FuzzPlatform final : public platform::PlatformWrapper {
 public:
  FuzzPlatform() : PlatformWrapper(platform::Platform::Default()) {}

  uint32_t ReadProfileString(const char* section, const char* key, const char* default_value,
                             char* buffer, uint32_t size, const char* file_name) override {
    if (section == nullptr || key == nullptr || std::strcmp(section, config::kGeneralSection) != 0 ||
        std::strcmp(key, config::kDatabaseDirectoryKey) != 0) {
      return PlatformWrapper::ReadProfileString(section, key, default_value, buffer, size,
                                                file_name);
    }
    if (size == 0) return 0;
    const uint32_t count = std::min<uint32_t>(sizeof(kDom) - 1, size - 1);
    std::memcpy(buffer, kDom, count);
    buffer[count] = '\0';
    return count;
  }

  std::string ExecutablePath() override { return kExecutable; }

  platform::Status CreateNamedMutex(const std::string& name,
                                    std::unique_ptr<platform::NamedMutex>* mutex) override {
    // A database lock of its own, so that a run never waits for a recorder
    // or a test that holds the real one, nor keeps them waiting.
    return PlatformWrapper::CreateNamedMutex(name.empty() ? name : name + " fuzz", mutex);
  }
};

// What the input says about where records start: DataOffset of its header,
// missing bytes read as zero; an empty file gets the writer's 32.
uint32_t DataOffsetOf(const uint8_t* data, size_t size) {
  if (size == 0) return dbfile::kDefaultDataOffset;
  uint32_t value = 0;
  for (size_t i = 0; i < dbfile::kHeaderDataOffsetWidth; ++i) {
    const size_t at = dbfile::kHeaderDataOffsetOffset + i;
    if (at < size) value |= static_cast<uint32_t>(data[at]) << (8 * i);
  }
  return value;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

enum class Load { kFull, kRefresh };

// The six tables of one slot after a load of `load` with sub-index `sub`.
void CheckTables(app::LibraryState& state, const slots::SlotTables& tables, Load load,
                 int32_t sub, bool audio, uint32_t data_offset, uint16_t mode) {
  const int32_t n = tables.names->GetSize();
  TORVANE_FUZZ_CHECK(tables.kinds->GetSize() == n);
  TORVANE_FUZZ_CHECK(tables.starts->GetSize() == n);
  TORVANE_FUZZ_CHECK(tables.ends->GetSize() == n);
  TORVANE_FUZZ_CHECK(tables.offsets->GetSize() == n);
  TORVANE_FUZZ_CHECK(tables.paths->GetSize() == n);

  const std::string prefix = sub == 0 ? "Event" : "QzDST";
  for (int32_t i = 0; i < n; ++i) {
    const std::string name = tables.names->GetAt(i);
    const std::string path = tables.paths->GetAt(i);
    const uint32_t offset = tables.offsets->GetAt(i);
    TORVANE_FUZZ_CHECK(name.size() <= dbfile::kRecordStampWidth);
    TORVANE_FUZZ_CHECK(tables.kinds->GetAt(i) != 0);
    // Only the last entry is post-processed.
    if (i + 1 < n) {
      TORVANE_FUZZ_CHECK(name == tables.starts->GetAt(i));
      TORVANE_FUZZ_CHECK(name == tables.ends->GetAt(i));
    }
    // Of a run of equal stamps only the first stays.
    if (i > 0) TORVANE_FUZZ_CHECK(name != tables.names->GetAt(i - 1));
    // Records in file order; the full load names a record's start, the
    // refresh the place just past it.
    if (i > 0) TORVANE_FUZZ_CHECK(offset > tables.offsets->GetAt(i - 1));
    const uint32_t first = load == Load::kFull ? data_offset : data_offset + dbfile::kRecordSize;
    TORVANE_FUZZ_CHECK(offset >= first);
    TORVANE_FUZZ_CHECK((offset - first) % dbfile::kRecordSize == 0);
    // The clip file's name: prefix, stamp as stored, extension.
    const bool known_extension = audio ? EndsWith(path, ".wav")
                                       : EndsWith(path, ".avi") || EndsWith(path, ".m1v");
    TORVANE_FUZZ_CHECK(known_extension);
    const std::string file = path.substr(0, path.size() - 4);
    if (load == Load::kFull) {
      TORVANE_FUZZ_CHECK(EndsWith(file, "\\" + prefix + name));
    } else {
      TORVANE_FUZZ_CHECK(file.find("\\" + prefix) != std::string::npos);
    }
  }
  // A refresh stops pruning at the first clip this machine finds.
  if (load == Load::kRefresh && n > 0) {
    const std::string resolved =
        state.locations().ResolveRecordingPath(tables.paths->GetAt(0), mode);
    TORVANE_FUZZ_CHECK(!resolved.empty() && state.platform().FindFirstExists(resolved));
  }
}

std::vector<std::string> Texts(const CStringArray& array) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < array.GetSize(); ++i) texts.emplace_back(array.GetAt(i));
  return texts;
}

// The contents of a slot's tables, for comparing two loads.
struct Contents {
  std::vector<std::string> names, starts, ends, paths;
  std::vector<uint8_t> kinds;
  std::vector<uint32_t> offsets;

  explicit Contents(const slots::SlotTables& tables)
      : names(Texts(*tables.names)),
        starts(Texts(*tables.starts)),
        ends(Texts(*tables.ends)),
        paths(Texts(*tables.paths)) {
    for (int32_t i = 0; i < tables.kinds->GetSize(); ++i) kinds.push_back(tables.kinds->GetAt(i));
    for (int32_t i = 0; i < tables.offsets->GetSize(); ++i) {
      offsets.push_back(tables.offsets->GetAt(i));
    }
  }
  bool operator==(const Contents& other) const {
    return names == other.names && starts == other.starts && ends == other.ends &&
           paths == other.paths && kinds == other.kinds && offsets == other.offsets;
  }
};

class Run {
 public:
  Run(app::LibraryState& state, uint32_t data_offset) : state_(state), data_offset_(data_offset) {}

  // The loads of one slot: full, refresh, full again after a reload mark.
  void LoadSlot(int32_t camera, int32_t sub, int32_t kind) {
    const bool audio = kind == kAudio;
    // Only a missing database file refuses a load, and every file is there.
    TORVANE_FUZZ_CHECK(exports::LoadDB(state_, camera, sub, kind));
    const slots::SlotTables tables = Tables(camera, sub, kind);
    CheckTables(state_, tables, Load::kFull, sub, audio, data_offset_, state_.database_mode());
    const Contents full(tables);

    TORVANE_FUZZ_CHECK(exports::LoadDBNoReLoad(state_, camera, sub, kind));
    CheckTables(state_, tables, Load::kRefresh, sub, audio, data_offset_, state_.database_mode());
    // An unchanged file refreshes to the same tables.
    const Contents refreshed(tables);
    TORVANE_FUZZ_CHECK(exports::LoadDBNoReLoad(state_, camera, sub, kind));
    CheckTables(state_, tables, Load::kRefresh, sub, audio, data_offset_, state_.database_mode());
    TORVANE_FUZZ_CHECK(Contents(tables) == refreshed);

    if (audio) {
      // ReLoadDB marks video slots only. A refresh that kept entries leaves
      // the slot loaded, and LoadDB keeps it as it is; one that kept none
      // leaves it unloaded, and LoadDB reads the file in full again.
      TORVANE_FUZZ_CHECK(exports::LoadDB(state_, camera, sub, kind));
      if (!refreshed.names.empty()) {
        TORVANE_FUZZ_CHECK(Contents(tables) == refreshed);
        return;
      }
    } else {
      TORVANE_FUZZ_CHECK(exports::ReLoadDB(state_, camera, sub));
      TORVANE_FUZZ_CHECK(tables.names->GetSize() == 0);
      TORVANE_FUZZ_CHECK(exports::LoadDB(state_, camera, sub, kind));
    }
    CheckTables(state_, tables, Load::kFull, sub, audio, data_offset_, state_.database_mode());
    // The same file loads to the same tables.
    TORVANE_FUZZ_CHECK(Contents(tables) == full);
  }

 private:
  slots::SlotTables Tables(int32_t camera, int32_t sub, int32_t kind) {
    slots::SlotRegistry& registry = state_.slots();
    const int32_t slot = registry.SlotIndex(camera, sub, kind);
    TORVANE_FUZZ_CHECK(slot >= 0 && slot < registry.slot_count());
    const slots::SlotTables tables = registry.tables(slot);
    if (kind != kAudio) {
      // GetDBArray hands out the very tables the loads fill.
      slots::SlotTables handed{};
      TORVANE_FUZZ_CHECK(exports::GetDBArray(state_, camera, sub, &handed));
      TORVANE_FUZZ_CHECK(handed.names == tables.names && handed.kinds == tables.kinds &&
                         handed.starts == tables.starts && handed.ends == tables.ends &&
                         handed.offsets == tables.offsets && handed.paths == tables.paths);
    }
    return tables;
  }

  app::LibraryState& state_;
  uint32_t data_offset_;
};

uint32_t Fixed32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

// The library writes only a database file's header: a fresh one into an
// empty file, or the input's with the record counts repaired. A repaired
// header is written whole, so a file shorter than a header grows to one.
void CheckFileAfterLoads(const std::string& host_path, const uint8_t* data, size_t size) {
  const std::vector<uint8_t> now = ReadHostFile(host_path);
  if (size == 0) {
    const uint8_t fresh[dbfile::kHeaderSize] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 1, 0, 0x20, 0, 0, 0};
    TORVANE_FUZZ_CHECK(now.size() == dbfile::kHeaderSize &&
                       std::memcmp(now.data(), fresh, dbfile::kHeaderSize) == 0);
    return;
  }
  std::vector<uint8_t> input(data, data + size);
  if (now.size() != size) {
    TORVANE_FUZZ_CHECK(size < dbfile::kHeaderSize && now.size() == dbfile::kHeaderSize);
    input.resize(dbfile::kHeaderSize, 0);  // the header copy read them as zero
  }
  const size_t counts_end = dbfile::kHeaderLiveCountOffset + dbfile::kHeaderLiveCountWidth;
  if (now.size() < counts_end) {
    TORVANE_FUZZ_CHECK(now == input);
    return;
  }
  TORVANE_FUZZ_CHECK(std::equal(now.begin() + counts_end, now.end(), input.begin() + counts_end));
  if (std::equal(now.begin(), now.begin() + counts_end, input.begin())) {
    TORVANE_FUZZ_CHECK(now.size() == size);  // no repair, so nothing written
    return;
  }
  // A repair: RecordCount is the number of whole records behind DataOffset
  // in the file as it was, LiveCount at most that.
  const uint32_t data_offset = DataOffsetOf(data, size);
  TORVANE_FUZZ_CHECK(data_offset <= size);
  TORVANE_FUZZ_CHECK((size - data_offset) % dbfile::kRecordSize == 0);
  const int32_t records = static_cast<int32_t>(Fixed32At(now, dbfile::kHeaderRecordCountOffset));
  const int32_t live = static_cast<int32_t>(Fixed32At(now, dbfile::kHeaderLiveCountOffset));
  const int32_t old_live = static_cast<int32_t>(Fixed32At(input, dbfile::kHeaderLiveCountOffset));
  TORVANE_FUZZ_CHECK(records == static_cast<int32_t>((size - data_offset) / dbfile::kRecordSize));
  TORVANE_FUZZ_CHECK(live == (old_live > records ? records : old_live));
}

void WriteClip(const std::string& name, uint32_t text_samples) {
  testing::AviWriter writer;
  writer.AddStream("vids", 3, 3);
  if (text_samples > 0) writer.AddStream("txts", text_samples, static_cast<int>(text_samples));
  WriteHostFile(ScratchFolder() + name, writer.Build());
}

}  // namespace
}  // namespace torvane::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fuzz = torvane::fuzz;
  setenv("TORVANE_DRIVE_R", fuzz::ScratchFolder().c_str(), 1);
  // Clips for the last entry's probe: one text sample, two, none, and a
  // clip that only the search beside the program finds.
  fuzz::WriteClip("Rec/Event20240102030405123.avi", 1);
  fuzz::WriteClip("Rec/Event20240102030406100.avi", 2);
  fuzz::WriteClip("Rec/QzDST20240102030405123.avi", 1);
  fuzz::WriteClip("Rec/QzDST20240102030407000.avi", 0);
  fuzz::WriteClip("prog/Event20240102030408000.avi", 3);
  // An audio clip is never probed; it only has to be there.
  fuzz::WriteHostFile(fuzz::ScratchFolder() + "Rec/Event20240102030405123.wav",
                      std::vector<uint8_t>(44, 0));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = torvane::fuzz;
  // Afresh for every input: attachment may have repaired the last one.
  for (const char* name : fuzz::kDatabaseFiles) {
    fuzz::WriteHostFile(fuzz::ScratchFolder() + name, data, size);
  }
  const uint32_t data_offset = fuzz::DataOffsetOf(data, size);
  {
    fuzz::FuzzPlatform platform;
    torvane::app::LibraryState state(platform);
    state.application().InitInstance();
    fuzz::Run run(state, data_offset);
    for (int32_t sub : fuzz::kVideoSubIndices) run.LoadSlot(fuzz::kRecorderCamera, sub, fuzz::kVideo);
    run.LoadSlot(fuzz::kRecorderCamera, 0, fuzz::kAudio);
    torvane::exports::SeLogMode(state, torvane::config::kBesideProgramMode);
    run.LoadSlot(fuzz::kBesideCamera, 0, fuzz::kVideo);
    state.application().ExitInstance();
  }
  for (const char* name : fuzz::kDatabaseFiles) {
    fuzz::CheckFileAfterLoads(fuzz::ScratchFolder() + name, data, size);
  }
  return 0;
}
