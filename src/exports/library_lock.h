// The library lock: one lock over the library's whole state, held by every
// export for its whole call, so that calls made at once from several
// threads run one after the other. Recursive, because the library's own
// code calls exports: the array types of the public header free their
// storage through the exported array functions.
#ifndef TORVANE_EXPORTS_LIBRARY_LOCK_H_
#define TORVANE_EXPORTS_LIBRARY_LOCK_H_

#include <mutex>

namespace torvane::exports {

std::recursive_mutex& LibraryLock();

}  // namespace torvane::exports

#endif  // TORVANE_EXPORTS_LIBRARY_LOCK_H_
