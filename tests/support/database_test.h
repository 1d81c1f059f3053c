// What the tests of a database file and of its reads share: the support
// that writes a database byte by byte and attaches it, a platform that fails
// on demand, and the short names those tests use for them.
#ifndef TORVANE_TESTS_SUPPORT_DATABASE_TEST_H_
#define TORVANE_TESTS_SUPPORT_DATABASE_TEST_H_

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "support/attached_db.h"
#include "support/db_builder.h"
#include "support/faulty_platform.h"
#include "support/temp_dir.h"
#include "support/unique_name.h"

// In namespace torvane, so that tests of any part of the library see them.
namespace torvane {

using platform::Platform;
using platform::Status;
using testing::DbBuilder;
using testing::FaultyPlatform;
using testing::FileOp;
using testing::kWritesAllowed;
using testing::RecordFields;
using testing::TempDir;
using testing::UniqueName;
using testing::WriteAndAttach;
using Bytes = std::vector<uint8_t>;

}  // namespace torvane

#endif  // TORVANE_TESTS_SUPPORT_DATABASE_TEST_H_
