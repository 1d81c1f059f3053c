// How a load ended, handed up by value to the export that ran it, which
// answers the caller and tells why a load delivered less than the file holds.
#ifndef TORVANE_LOADING_LOAD_END_H_
#define TORVANE_LOADING_LOAD_END_H_

#include <cstdint>
#include <string>

#include "loading/read_pass.h"

namespace torvane::loading {

struct LoadEnd {
  // The database opened under its lock; the pass below ran only then.
  bool opened = false;
  PassEnd pass = PassEnd::kComplete;
  // The leading clips a refresh dropped because their files are gone, and
  // the recorded path of the first of them.
  int32_t pruned = 0;
  std::string first_pruned;
};

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_LOAD_END_H_
