/*
 * Runs each operation over the six parallel tables of a slot, and keeps the six lists that own
 * those tables at one length. RecordTableLists::Append makes a slot's tables, and At wraps their
 * raw pointers in a SlotTables, which owns nothing and dangles after ReleaseAll. The SlotTables
 * methods then change the tables through those pointers.
 */
#include "slots/slot_tables.h"

#include <type_traits>

#include "slots/record_array.h"

namespace torvane::slots {
namespace {

// The table type a record-table list holds.
template <typename List>
using TableOf = typename std::remove_reference_t<List>::value_type::element_type;

}  // namespace

void SlotTables::Reserve(int32_t capacity) const noexcept {
  ForEach([capacity](auto* table) { (void)slots::Reserve(table, capacity); });
}

bool SlotTables::MakeRoom(int32_t count) const noexcept {
  bool room = true;
  // Once one table fails, the && skips the rest; tables already grown keep their larger capacity.
  ForEach([count, &room](auto* table) { room = room && slots::MakeRoom(table, count); });
  return room;
}

void SlotTables::Truncate(int32_t length) const noexcept {
  ForEach([length](auto* table) {
    // The size test matters: SetSize on a shorter table would lengthen it with filler entries.
    if (table->GetSize() > length) (void)table->SetSize(length);
  });
}

void SlotTables::RemoveLeading(int32_t count) const noexcept {
  if (count <= 0) return;
  ForEach([count](auto* table) { (void)table->RemoveAt(0, count); });
}

void SlotTables::RemoveAll() const noexcept {
  ForEach([](auto* table) {
    if (table != nullptr) table->RemoveAll();
  });
}

void SlotTables::ShrinkToFit() const noexcept {
  ForEach([](auto* table) { slots::ShrinkToFit(table); });
}

// Exchanges what the tables hold, not the pointers, so addresses given out by HandOut stay valid
// and show the new entries.
void SlotTables::SwapContents(const SlotTables& other) const noexcept {
  slots::SwapContents(names, other.names);
  slots::SwapContents(kinds, other.kinds);
  slots::SwapContents(starts, other.starts);
  slots::SwapContents(ends, other.ends);
  slots::SwapContents(offsets, other.offsets);
  slots::SwapContents(paths, other.paths);
}

void SlotTables::HandOut(CStringArray** names_out, CByteArray** kinds_out,
                         CStringArray** starts_out, CStringArray** ends_out,
                         CDWordArray** offsets_out, CStringArray** paths_out) const noexcept {
  if (names_out != nullptr) *names_out = names;
  if (kinds_out != nullptr) *kinds_out = kinds;
  if (starts_out != nullptr) *starts_out = starts;
  if (ends_out != nullptr) *ends_out = ends;
  if (offsets_out != nullptr) *offsets_out = offsets;
  if (paths_out != nullptr) *paths_out = paths;
}

void RecordTableLists::Reserve(std::size_t count) {
  ForEach([count](auto& list) { list.reserve(count); });
}

SlotTables RecordTableLists::Append() {
  const std::size_t length = names.size();
  Reserve(length + 1);
  // With the room reserved only the new tables' allocations can throw; the
  // lists then go back to one length.
  try {
    ForEach([](auto& list) { list.push_back(std::make_unique<TableOf<decltype(list)>>()); });
  } catch (...) {
    // If slot 2's offsets table cannot be allocated, the four lists before it have length 3 and
    // the other two still 2; resizing to 2 frees the four new tables and leaves the others alone.
    ForEach([length](auto& list) { list.resize(length); });
    throw;
  }
  return At(length);
}

SlotTables RecordTableLists::At(std::size_t index) const {
  return SlotTables{names[index].get(), kinds[index].get(),   starts[index].get(),
                    ends[index].get(),  offsets[index].get(), paths[index].get()};
}

void RecordTableLists::ReleaseAll() noexcept {
  // names.size() bounds all six lists, which relies on their equal lengths. Clearing the lists
  // directly would destroy the tables list by list instead of slot by slot.
  for (std::size_t slot = 0; slot < names.size(); ++slot) {
    ForEach([slot](auto& list) { list[slot].reset(); });
  }
  ForEach([](auto& list) { list.clear(); });
}

}  // namespace torvane::slots
