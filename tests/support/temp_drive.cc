/*
 * Gives each test a fresh folder under /tmp as drive C: and as current directory, and undoes both
 * afterwards. The platform layer is told of each change: the drive table is reloaded after the
 * environment is edited, and the remembered directory is dropped after each chdir.
 */
#include "support/temp_drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos_path.h"
#include "platform/file_ops.h"

namespace hpw::testing {

namespace fs = std::filesystem;

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // A file that cannot be opened gives an empty text, the same as an empty file.
  text << in.rdbuf();
  return text.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void TempDriveTest::SetUp() {
  char pattern[] = "/tmp/hpwtXXXXXX";
  char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  root_ = made;
  saved_cwd_ = fs::current_path().string();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("DOSDRIVE_") + letter;
    // Drives mapped in the environment of whoever runs the tests must not show through.
    unsetenv(name.c_str());
  }
  setenv("DOSDRIVE_C", root_.c_str(), 1);
  ReloadDriveTable();
  ASSERT_EQ(chdir(root_.c_str()), 0);
  ForgetCurrentDirectory();
}

void TempDriveTest::TearDown() {
  // The process leaves the folder before it is removed.
  if (!saved_cwd_.empty()) (void)chdir(saved_cwd_.c_str());
  ForgetCurrentDirectory();
  std::error_code ignored;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // A folder is visited before it is entered, so the added permissions already hold when the
    // iterator steps inside.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_, ignored);
  unsetenv("DOSDRIVE_C");
  ReloadDriveTable();
}

std::string TempDriveTest::Host(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void TempDriveTest::WriteFile(const std::string& relative, const std::string& bytes) const {
  WriteHostFile(Host(relative), bytes);
}

std::string TempDriveTest::ReadFile(const std::string& relative) const {
  return ReadHostFile(Host(relative));
}

bool TempDriveTest::Exists(const std::string& relative) const {
  struct stat info;
  // lstat does not follow links, so a symbolic link whose target is gone still exists here.
  return lstat(Host(relative).c_str(), &info) == 0;
}

void TempDriveTest::MakeFolder(const std::string& relative) const {
  fs::create_directories(Host(relative));
}

void TempDriveTest::EnterFolder(const std::string& relative) const {
  ASSERT_EQ(chdir(Host(relative).c_str()), 0);
  ForgetCurrentDirectory();
}

}  // namespace hpw::testing
