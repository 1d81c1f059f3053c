/*
 * Builds names from fixed-length hashes of the program's path and the test's name, plus a count of
 * calls kept per test in a map that threads share under a mutex.
 */
#include "support/unique_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/platform.h"

namespace torvane::testing {
namespace {

uint32_t Hash(const std::string& text) {
  uint32_t hash = 2166136261u;  // 32-bit FNV-1a
  // The unsigned type gives bytes above 127 the same value on every platform, and the product
  // wraps modulo 2^32.
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

std::string Hex(uint32_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  // Starts at the top four bits and keeps leading zeros: 255 gives "000000ff".
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xf];
  return text;
}

}  // namespace

std::string UniqueName(const std::string& prefix) {
  // The program's path tells apart the same test of two build folders.
  static const std::string program = Hex(Hash(platform::Platform::Default().ExecutablePath()));
  static std::mutex mu;
  static std::map<std::string, int>* calls = new std::map<std::string, int>;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Calls outside a running test share the empty name, and so one count.
  const std::string test =
      info == nullptr ? "" : std::string(info->test_suite_name()) + "." + info->name();
  int call = 0;
  {
    std::lock_guard<std::mutex> hold(mu);
    call = ++(*calls)[test];
  }
  return prefix + program + "-" + Hex(Hash(test)) + "-" + std::to_string(call);
}

}  // namespace torvane::testing
