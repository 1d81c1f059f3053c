/*
 * Keeps a running byte total by standing in for the record arrays' realloc: each call takes the
 * block's old size off and adds the new one.
 */
#include "table_allocations.h"

#include <cstdlib>

namespace torvane::bench {
namespace {

// The hook receives no context argument, so it finds its instance here.
TableAllocations* g_counting = nullptr;

}  // namespace

TableAllocations::TableAllocations() {
  g_counting = this;
  previous_ = slots::SetReallocForTesting(&Counting);
}

TableAllocations::~TableAllocations() {
  // Unhooked before the pointer is cleared, since Counting dereferences it unchecked.
  slots::SetReallocForTesting(previous_);
  g_counting = nullptr;
}

void* TableAllocations::Counting(void* block, std::size_t size) {
  TableAllocations& self = *g_counting;
  // Forgotten before the call, put back if it fails: afterwards `block`
  // may be gone.
  std::size_t old_size = 0;
  // Stays false for a block from before construction, whose new size then counts in full.
  bool known = false;
  if (block != nullptr) {
    auto it = self.blocks_.find(reinterpret_cast<uintptr_t>(block));
    if (it != self.blocks_.end()) {
      known = true;
      old_size = it->second;
      self.blocks_.erase(it);
      self.bytes_ -= static_cast<int64_t>(old_size);
    }
  }
  void* result = std::realloc(block, size);
  if (result == nullptr) {
    if (known) {
      self.blocks_[reinterpret_cast<uintptr_t>(block)] = old_size;
      self.bytes_ += static_cast<int64_t>(old_size);
    }
    return nullptr;
  }
  self.blocks_[reinterpret_cast<uintptr_t>(result)] = size;
  // Growing a known block from 100 to 200 bytes adds 100 net.
  self.bytes_ += static_cast<int64_t>(size);
  return result;
}

}  // namespace torvane::bench
