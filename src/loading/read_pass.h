// What the full load and the refresh load share: taking a slot's old
// entries out, and the locked read pass that appends one entry per delivered
// clip.
#ifndef TORVANE_LOADING_READ_PASS_H_
#define TORVANE_LOADING_READ_PASS_H_

#include <cstdint>

#include "dbfile/db_file.h"
#include "slots/slot_tables.h"
#include "slots/text_blocks.h"
#include "torvane/torvane.h"

namespace torvane::loading {

// Records per block read of a pass: 256 KiB and a little less, small
// enough for a block to stay in the processor's cache between the read that
// fills it and the decoding that follows, large enough that the read calls
// cost nothing next to the copying.
inline constexpr uint32_t kPassBlockRecords = 744;

// How a read pass ended.
// The formatter of the tree (clang-format 14) takes an enum with an
// attribute for a braced list and would indent it as one.
// clang-format off
enum class [[nodiscard]] PassEnd {
  kComplete,     // the reader found no further clip
  kFileError,    // a read failed or the file ended early (DBFile::read_failure)
  kOutOfMemory,  // a table or a text could not grow
};
// clang-format on

// LockAndOpenDB for a read pass. False when it failed, and also when it
// threw (out of memory), after CloseDB has given back what it took; the lock
// is then not held. Never throws.
bool OpenForPass(dbfile::DBFile& db_file) noexcept;

// Reads the clips of `sub_index` from `db_file` and appends one entry per
// clip to all six tables, dropping a clip whose stamp equals that of the
// clip delivered just before it. The entries are exactly those that a loop
// over `reader` (SeekNextClip or ReadNextClip) appends, but the records are
// read in large blocks, one read call per block. An entry goes into all six
// tables or into none, so the tables keep equal lengths however the pass
// ends. A failed read, or a file that ends before its measured length,
// ends the pass after the clips of the blocks read before it: no record of
// the failed block is delivered. Running out of
// memory ends it after the clips appended so far. The texts go into the
// spare blocks of `spare_texts` (the previous entries', see TakenEntries)
// before new ones are allocated; null: none. Never throws.
// REQUIRES: a successful LockAndOpenDB on db_file; the six tables of equal
// length. The caller still owns the lock and must CloseDB.
PassEnd ReadClips(dbfile::DBFile& db_file, const slots::SlotTables& tables, int32_t sub_index,
                  dbfile::ClipReader reader, slots::TextReferences* spare_texts = nullptr) noexcept;

// A slot's previous entries, taken out of its tables at once so that they
// can be freed after the database lock has been released. Where it can, a
// load writes its entries into memory that the previous ones use already:
// the tables keep their storage, and the text blocks that only the previous
// entries point into are filled again. Memory freed after one pass and
// allocated anew by the next goes back to the system in between (large
// blocks do, and a heap gives its top back), and every page of it would be
// faulted in again while the lock is held.
class TakenEntries {
 public:
  TakenEntries() = default;
  TakenEntries(const TakenEntries&) = delete;
  TakenEntries& operator=(const TakenEntries&) = delete;
  ~TakenEntries() { Free(); }

  // Counts what the texts of the tables' entries hold and which of their
  // blocks can be filled again, so that Take can leave the tables their
  // storage; changes nothing. When this fails (no memory), Take moves the
  // storage out with the entries. REQUIRES: the tables do not change between
  // this and Take.
  void Prepare(const slots::SlotTables& tables) noexcept;
  // Takes every entry out of the six tables, leaving them empty, as
  // emptying them would. Allocates nothing.
  void Take(const slots::SlotTables& tables) noexcept;
  // The text blocks taken that a pass may fill again (for ReadClips), or
  // null when there are none.
  slots::TextReferences* spare_texts() { return texts_held_ ? &texts_ : nullptr; }
  // Frees what was taken and not filled again; what was only prepared is
  // forgotten.
  void Free() noexcept;

 private:
  slots::SlotTables own() { return {&names_, &kinds_, &starts_, &ends_, &offsets_, &paths_}; }

  // The references of the entries' texts: counted by Prepare, held from
  // Take on when the tables kept their storage.
  slots::TextReferences texts_;
  bool prepared_ = false;
  bool texts_held_ = false;
  // The entries with their storage, when the tables could not keep it.
  CStringArray names_;
  CByteArray kinds_;
  CStringArray starts_;
  CStringArray ends_;
  CDWordArray offsets_;
  CStringArray paths_;
};

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_READ_PASS_H_
