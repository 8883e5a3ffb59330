// A temporary folder mapped as drive C: and made the current directory, for
// tests that work through the DOS platform layer.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace hpw::testing {

class TempDriveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a path relative to the drive root ("MAILOUT/B0X.001").
  std::string Host(const std::string& relative) const;
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeFolder(const std::string& relative) const;
  // Makes the folder (relative to the root) the host current directory.
  void EnterFolder(const std::string& relative) const;

  std::string root_;

 private:
  std::string saved_cwd_;
};

// Helpers usable without the fixture.
std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);

}  // namespace hpw::testing
