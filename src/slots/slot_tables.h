// The six record tables of a slot, always in record-table order: clip name,
// clip kind, start time, end time, record offset and clip path. Entry i of
// all six describes the same clip. What is done to all six at once is
// written here, once.
#ifndef TORVANE_SLOTS_SLOT_TABLES_H_
#define TORVANE_SLOTS_SLOT_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "torvane/torvane.h"

namespace torvane::slots {

// Calls `action` with the six members of `six`, one per record table and
// named after it, in record-table order.
template <typename Six, typename Action>
void ForEachInTableOrder(Six& six, Action& action) {
  action(six.names);
  action(six.kinds);
  action(six.starts);
  action(six.ends);
  action(six.offsets);
  action(six.paths);
}

// The six tables of one slot, or of any six arrays in record-table order.
// REQUIRES of every member function but RemoveAll: no table is null.
struct SlotTables {
  CStringArray* names;
  CByteArray* kinds;
  CStringArray* starts;
  CStringArray* ends;
  CDWordArray* offsets;
  CStringArray* paths;

  // Calls `action` with each of the six tables, in record-table order.
  template <typename Action>
  void ForEach(Action&& action) const {
    ForEachInTableOrder(*this, action);
  }

  // Grows every table's capacity to at least `capacity`, as far as memory
  // allows: only a hint, the tables grow as they fill without it.
  void Reserve(int32_t capacity) const noexcept;
  // Grows every table's capacity as appending does, so that `count` more
  // entries fit (for an EntryWriter); false when no memory could be had,
  // every table keeping its entries.
  [[nodiscard]] bool MakeRoom(int32_t count) const noexcept;
  // Cuts every table longer than `length` back to it. Needs no memory.
  void Truncate(int32_t length) const noexcept;
  // Removes the first `count` entries of every table. REQUIRES: every table
  // holds at least `count` entries.
  void RemoveLeading(int32_t count) const noexcept;
  // Empties every table that is not null and frees its storage.
  void RemoveAll() const noexcept;
  // Gives back the capacity beyond the entries. Changes no entry.
  void ShrinkToFit() const noexcept;
  // Exchanges the contents of every table with those of its counterpart in
  // `other`; allocates nothing.
  void SwapContents(const SlotTables& other) const noexcept;
  // Stores the six tables' addresses in the caller's six variables; a null
  // variable address is passed over, the others are still filled.
  void HandOut(CStringArray** names_out, CByteArray** kinds_out, CStringArray** starts_out,
               CStringArray** ends_out, CDWordArray** offsets_out,
               CStringArray** paths_out) const noexcept;
};

// Appends entries straight into the storage of six tables of equal length
// that have room for them (SlotTables::MakeRoom), so that a loop appending
// many keeps its place in a register instead of reading and writing six
// lengths per entry. Close sets the lengths. A string element's text must
// be held for it (TextPacker::HoldLast, ShareText). Inline throughout, so
// that a loop's writer lives in registers.
class EntryWriter {
 public:
  explicit EntryWriter(const SlotTables& tables)
      : tables_(tables),
        names_(tables.names->data),
        kinds_(tables.kinds->data),
        starts_(tables.starts->data),
        ends_(tables.ends->data),
        offsets_(tables.offsets->data),
        paths_(tables.paths->data),
        length_(tables.names->size) {}
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;

  // REQUIRES: room for one more entry.
  void Append(char* name, uint8_t kind, char* start, char* end, uint32_t offset, char* path) {
    names_[length_] = name;
    kinds_[length_] = kind;
    starts_[length_] = start;
    ends_[length_] = end;
    offsets_[length_] = offset;
    paths_[length_] = path;
    ++length_;
  }
  int32_t length() const { return length_; }
  // Sets the six tables' lengths to the entries written.
  void Close() const {
    tables_.ForEach([length = length_](auto* table) { table->size = length; });
  }

 private:
  SlotTables tables_;
  char** names_;
  uint8_t* kinds_;
  char** starts_;
  char** ends_;
  uint32_t* offsets_;
  char** paths_;
  int32_t length_;
};

// The six record-table lists: entry i of each is a table of slot i. Each
// table keeps one address for the slot's whole life.
struct RecordTableLists {
  std::vector<std::unique_ptr<CStringArray>> names;
  std::vector<std::unique_ptr<CByteArray>> kinds;
  std::vector<std::unique_ptr<CStringArray>> starts;
  std::vector<std::unique_ptr<CStringArray>> ends;
  std::vector<std::unique_ptr<CDWordArray>> offsets;
  std::vector<std::unique_ptr<CStringArray>> paths;

  // Calls `action` with each of the six lists, in record-table order.
  template <typename Action>
  void ForEach(Action&& action) {
    ForEachInTableOrder(*this, action);
  }

  // Makes room for `count` slots in every list; throws (out of memory)
  // without changing a length.
  void Reserve(std::size_t count);
  // Appends six new empty tables, one to each list, and answers them;
  // throws (out of memory) without changing a length.
  SlotTables Append();
  // REQUIRES: index < the lists' length.
  SlotTables At(std::size_t index) const;
  // Destroys every table, slot by slot in slot order, and empties the lists.
  void ReleaseAll() noexcept;
};

}  // namespace torvane::slots

#endif  // TORVANE_SLOTS_SLOT_TABLES_H_
