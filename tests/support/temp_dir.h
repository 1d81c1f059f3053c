// A fresh folder for one test, removed with everything in it afterwards.
#ifndef TORVANE_TESTS_SUPPORT_TEMP_DIR_H_
#define TORVANE_TESTS_SUPPORT_TEMP_DIR_H_

#include <cstdint>
#include <string>
#include <vector>

namespace torvane::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder as the host names it, for the test's own file access.
  const std::string& host() const { return host_; }
  // The same folder in Windows form, as the library's core names paths
  // ("C:\...\" on Windows, "\tmp\...\" on POSIX, which the POSIX backend maps
  // back). Ends in a backslash.
  std::string win() const;

  // Host path / Windows-form path of `name` inside the folder; `name` uses
  // backslashes for sub-folders.
  std::string HostPath(const std::string& name) const;
  std::string WinPath(const std::string& name) const;

  // Writes a file (creating sub-folders); REQUIRES success.
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void WriteFile(const std::string& name, const std::string& text) const;
  std::vector<uint8_t> ReadFile(const std::string& name) const;
  void MakeDir(const std::string& name) const;
  void Remove(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string host_;  // ends in the host's separator
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_TEMP_DIR_H_
