/*
 * Sends allocations through one process-wide function pointer, which starts as realloc. No lock
 * guards the pointer, so swap it while no other thread allocates.
 */
#include "slots/allocator.h"

#include <cstdlib>

namespace torvane::slots {
namespace {

void* SystemRealloc(void* block, std::size_t size) { return std::realloc(block, size); }

ReallocFunction g_realloc = &SystemRealloc;

}  // namespace

void* Reallocate(void* block, std::size_t size) { return g_realloc(block, size); }

ReallocFunction SetReallocForTesting(ReallocFunction function) {
  ReallocFunction previous = g_realloc;
  g_realloc = function != nullptr ? function : &SystemRealloc;
  return previous;
}

}  // namespace torvane::slots
