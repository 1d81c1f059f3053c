// The bytes the record arrays hold, counted through their allocator
// (slots/allocator.h) while a TableAllocations lives: what the memory
// benchmarks of both builds divide by the clips loaded.
#ifndef TORVANE_BENCH_TABLE_ALLOCATIONS_H_
#define TORVANE_BENCH_TABLE_ALLOCATIONS_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "slots/allocator.h"

namespace torvane::bench {

// Installs the counting allocator on construction and puts the previous one
// back on destruction; one at a time. Blocks the arrays free go to free
// directly and are not seen, so only a load into empty tables is counted
// exactly.
class TableAllocations {
 public:
  TableAllocations();
  ~TableAllocations();
  TableAllocations(const TableAllocations&) = delete;
  TableAllocations& operator=(const TableAllocations&) = delete;

  // The bytes of the blocks allocated since construction and not given
  // back through the allocator, as it was asked for them.
  int64_t bytes() const { return bytes_; }

 private:
  static void* Counting(void* block, std::size_t size);

  std::unordered_map<uintptr_t, std::size_t> blocks_;
  int64_t bytes_ = 0;
  slots::ReallocFunction previous_ = nullptr;
};

}  // namespace torvane::bench

#endif  // TORVANE_BENCH_TABLE_ALLOCATIONS_H_
