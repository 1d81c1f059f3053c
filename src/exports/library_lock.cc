#include "exports/library_lock.h"

namespace torvane::exports {
namespace {

// A namespace-scope object whose initial state is a constant (the
// system's static mutex initialiser), so it is ready before any code of the
// library runs: a lock made on first use would itself need a lock.
std::recursive_mutex g_library_lock;

}  // namespace

std::recursive_mutex& LibraryLock() { return g_library_lock; }

}  // namespace torvane::exports
