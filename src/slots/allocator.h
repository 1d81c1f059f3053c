// The one allocation function of the record tables: every allocation and
// growth of array storage and of text blocks goes through it, so that tests
// can make it fail.
#ifndef TORVANE_SLOTS_ALLOCATOR_H_
#define TORVANE_SLOTS_ALLOCATOR_H_

#include <cstddef>

namespace torvane::slots {

using ReallocFunction = void* (*)(void* block, std::size_t size);

// realloc, or the function a test installed. The storage it answers is
// freed with free.
void* Reallocate(void* block, std::size_t size);

// Installs `function` (null restores the C library's realloc) and answers the
// one it replaces. It must either fail (null) or forward to realloc, since the
// storage is freed with free. For tests only.
ReallocFunction SetReallocForTesting(ReallocFunction function);

}  // namespace torvane::slots

#endif  // TORVANE_SLOTS_ALLOCATOR_H_
