// What an open and a read meet on the host: a regular file is read to its
// true end; a pipe, a device or a socket is answered at once, before a byte
// is read, with an error of its own; a failing device is never the end of
// the file; and a search gives the true size beside the one DOS holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_search.h"
#include "platform/failure_report.h"
#include "platform/file_ops.h"
#include "support/temp_drive.h"

namespace hpw {
namespace {

class FileKindsTest : public testing::TempDriveTest {
 protected:
  void MakeFifo(const std::string& relative) const {
    ASSERT_EQ(mkfifo(Host(relative).c_str(), 0600), 0) << std::strerror(errno);
  }
  // A listening socket bound under the name; the descriptor stays open
  // for the test.
  void MakeSocket(const std::string& relative) {
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = Host(relative);
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override {
    if (socket_ >= 0) close(socket_);
    testing::TempDriveTest::TearDown();
  }
  int socket_ = -1;
};

// Every open answers at once; a pipe with no writer or reader would have
// stopped the test for good when an open waited.
TEST_F(FileKindsTest, OpenTakesWhatEachIntentReadsOrWritesAndNeverWaits) {
  WriteFile("PLAIN", "bytes");
  MakeFolder("FOLDER");
  MakeFifo("PIPE");
  MakeSocket("SOCK");
  struct Case {
    std::string HostPath;
    OpenIntent Intent;
    int Expected;
  };
  const Case cases[] = {
      {Host("PLAIN"), kOpenRead, kDosOk},
      {Host("PLAIN"), kOpenAppend, kDosOk},
      {Host("FOLDER"), kOpenRead, kDosAccessDenied},
      {Host("FOLDER"), kOpenAppend, kDosAccessDenied},
      {Host("PIPE"), kOpenRead, kDosNotRegularFile},
      {Host("PIPE"), kOpenAppend, kDosNotRegularFile},
      {Host("PIPE"), kOpenCreate, kDosNotRegularFile},
      {Host("SOCK"), kOpenRead, kDosNotRegularFile},
      {Host("SOCK"), kOpenAppend, kDosNotRegularFile},
      {"/dev/null", kOpenRead, kDosNotRegularFile},
      {"/dev/zero", kOpenRead, kDosNotRegularFile},
      {"/dev/null", kOpenAppend, kDosOk},
      {"/dev/null", kOpenCreate, kDosOk},
      {"/dev/null", kOpenReadStream, kDosOk},
      {Host("NONE"), kOpenRead, kDosFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.HostPath + " intent " + std::to_string(c.Intent));
    int handle = -1;
    EXPECT_EQ(ActiveFileOps().Open(c.HostPath.c_str(), c.Intent, &handle), c.Expected);
    if (c.Expected == kDosOk) {
      EXPECT_GE(handle, 0);
      EXPECT_EQ(ActiveFileOps().Close(handle), kDosOk);
    }
  }
}

// A written device keeps the host's waiting writes: only the open did not
// wait.
TEST_F(FileKindsTest, AnOpenedDeviceIsWrittenAsTheHostWritesIt) {
  int handle = -1;
  ASSERT_EQ(ActiveFileOps().Open("/dev/null", kOpenAppend, &handle), kDosOk);
  EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(ActiveFileOps().Write(handle, "x", 1), kDosOk);
  EXPECT_EQ(ActiveFileOps().Close(handle), kDosOk);
}

// The DOS services a bundle and a text are read through say the same, with
// their words, and read nothing.
TEST_F(FileKindsTest, ARecordOrTextFileThatIsAPipeIsNotARegularFile) {
  MakeFifo("B0AAA300.101");
  RecordFile bundle;
  EXPECT_EQ(OpenRecordFile(bundle, "B0AAA300.101"), kDosNotRegularFile);
  EXPECT_EQ(
      FailureReport(kDosNotRegularFile, ""),
      "hopward: cannot open C:\\B0AAA300.101 (" + Host("B0AAA300.101") + "): not a regular file\n");
  TextFile text;
  AssignText(text, "B0AAA300.101");
  EXPECT_EQ(ResetText(text), kDosNotRegularFile);
  EXPECT_EQ(AppendText(text), kDosNotRegularFile);
}

// Reads that hand back bytes, then the end (no byte, no error); a device
// that fails (the host's EIO: /proc/self/mem at the unmapped address 0) is
// a read fault with words of its own, never the end of the file.
TEST_F(FileKindsTest, OnlyTheTrueEndIsTheEndAndAFailingDeviceIsAReadFault) {
  WriteFile("PLAIN", "abc");
  int handle = -1;
  ASSERT_EQ(ActiveFileOps().Open(Host("PLAIN").c_str(), kOpenRead, &handle), kDosOk);
  char buffer[8];
  size_t got = 99;
  EXPECT_EQ(ActiveFileOps().Read(handle, buffer, sizeof buffer, &got), kDosOk);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(ActiveFileOps().Read(handle, buffer, sizeof buffer, &got), kDosOk);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(ActiveFileOps().Close(handle), kDosOk);

  ASSERT_EQ(ActiveFileOps().Open("/proc/self/mem", kOpenRead, &handle), kDosOk);
  EXPECT_EQ(ActiveFileOps().Read(handle, buffer, sizeof buffer, &got), kDosReadFault);
  EXPECT_EQ(errno, EIO);
  ASSERT_EQ(ActiveFileOps().Close(handle), kDosOk);
  EXPECT_EQ(DosErrorWords(kDosReadFault), "read fault (an I/O error of the device)");
  EXPECT_NE(DosErrorWords(kDosReadFault), DosErrorWords(kDosReadPastEnd));

  EXPECT_EQ(ActiveFileOps().Read(handle, buffer, sizeof buffer, &got), kDosFileNotOpen);
}

// ReadRecord says 100 only at the true end; the fault of the device stays
// a fault.
TEST_F(FileKindsTest, ARecordReadOfAFailingDeviceIsNoShortFile) {
  RecordFile mem;
  mem.Name = "MEM";
  ASSERT_EQ(ActiveFileOps().Open("/proc/self/mem", kOpenRead, &mem.Handle), kDosOk);
  unsigned char record[4];
  EXPECT_EQ(ReadRecord(mem, record), kDosReadFault);
  EXPECT_EQ(CloseRecordFile(mem), kDosOk);

  WriteFile("SHORT", "ab");
  RecordFile short_file;
  ASSERT_EQ(OpenRecordFile(short_file, "SHORT"), kDosOk);
  EXPECT_EQ(ReadRecord(short_file, record), kDosReadPastEnd);
  EXPECT_EQ(CloseRecordFile(short_file), kDosOk);
}

// Sparse files of every size around the 32-bit bound: the search holds
// the size cut to 32 bits, as DOS did, and the true size beside it.
TEST_F(FileKindsTest, TheSearchGivesTheTrueSizeBesideTheCutOne) {
  struct Case {
    const char* Name;
    uint64_t Size;
    uint32_t Cut;
    bool Fits;
  };
  const uint64_t k4GiB = uint64_t{1} << 32;
  const Case cases[] = {
      {"SMALL.ZIP", 22, 22, true},        {"EDGE.ZIP", k4GiB - 1, 0xFFFFFFFFu, true},
      {"FOUR.ZIP", k4GiB, 0, false},      {"OVER.ZIP", k4GiB + 5, 5, false},
      {"EIGHT.ZIP", 2 * k4GiB, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(c.Name, "");
    std::filesystem::resize_file(Host(c.Name), c.Size);
    SearchRec search;
    ASSERT_EQ(FindFirst(c.Name, 0, &search), kDosOk);
    EXPECT_EQ(search.Found.Size, c.Cut);
    EXPECT_EQ(search.Found.HostSize, c.Size);
    EXPECT_EQ(FitsSearchSize(search.Found), c.Fits);
    std::filesystem::remove(Host(c.Name));
  }
}

}  // namespace
}  // namespace hpw
