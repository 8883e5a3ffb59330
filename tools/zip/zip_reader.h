// Reading a zip archive through minizip: its directory up front, then any
// member in pieces, decompressed (with its CRC checked at the end) or raw.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/member_file.h"
#include "zip/whole_member_codec.h"
#include "zip/zip_io.h"

namespace hpw::zip {

struct StoredMember {
  std::string Name;  // as stored, raw bytes
  unz_file_info64 Info{};
  unz64_file_pos Position{};  // where its directory entry is
  std::string CentralExtra;   // the extra field of its directory entry
  std::string Comment;
};

struct ZipReader {
  unzFile File = nullptr;
  OpenHandle Given;        // the handle read
  bool OwnsGiven = false;  // closed with the reader (OpenZip's own)
  std::vector<StoredMember> Members;
  std::string Comment;         // the archive's own
  WholeCodec Codec;            // for members read whole
  std::vector<char> Packed;    // a member's stored bytes, read whole
  std::vector<char> Unpacked;  // and what they inflate to
};

// Opens the archive and reads its directory; false with a reason ("not a
// zip archive", "damaged zip archive", ...) in *why.
bool OpenZip(const std::string& host_path, ZipReader* reader, std::string* why);
// The same for an archive open as handle, which stays open after CloseZip.
// (OpenZip opens its own handle and closes it with the reader.)
bool OpenZipFrom(int handle, ZipReader* reader, std::string* why);
void CloseZip(ZipReader* reader);

bool IsEncrypted(const StoredMember& member);

enum ReadOutcome { kReadOk, kReadCrcError, kReadFailed };

// One member being read, as a tool::MemberSource's context.
struct MemberRead {
  unzFile File = nullptr;
  uint64_t Expected = 0;  // bytes the archive says the read gives
  uint64_t Seen = 0;
  bool Raw = false;
  bool Open = false;
  // Inflated whole up front (into the reader's Unpacked), handed on from
  // there.
  bool Whole = false;
  const char* WholeBytes = nullptr;
  uint64_t WholeAt = 0;
  ReadOutcome Outcome = kReadOk;
};

// Opens member index for reading, decompressed or raw (the stored bytes).
// A member larger than a mail bundle can hold is refused. A deflated
// member within the whole-member bounds is inflated whole when its data is
// sound (right size and CRC); any other is read through zlib's stream,
// which reports what is wrong with it.
bool OpenMember(ZipReader* reader, size_t index, bool raw, MemberRead* read, std::string* why);

// The tool::MemberSource over an open MemberRead; at the end the member is
// closed and its CRC checked (kReadCrcError, or kReadFailed when the data
// falls short of its stated size).
bool FillFromMember(void* context, char* buffer, size_t size, size_t* got, std::string* why);
tool::MemberSource SourceOf(MemberRead* read);

// Closes a member read that stopped early.
void CloseMember(MemberRead* read);

}  // namespace hpw::zip
