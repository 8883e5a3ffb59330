// What the walk and the archivers it runs share: the texts of the listing an
// extractor writes, the variables the walk hands an archiver, and the words
// an archiver answers with.
#pragma once

#include <string>
#include <string_view>

// The listing an extractor writes on standard output, which the mail system
// reads back by line number and by word position (words are separated by
// blanks and counted from 1, lines from 1). pkunzip and pkxarc write their
// listings with these texts, and the listing check reads them at these
// positions: a text and the position that finds it change together.
namespace hpw::listing {

// Lines 1 to 4: the banner, then the summary on line 5. In a zip listing,
// "1.1" as the seventh word of line 2 means the older layout whose summary
// is on line 6; our banners never have it there.
inline constexpr int kBannerLines = 4;
inline constexpr int kSummaryLine = 5;
inline constexpr int kLayoutLine = 2;
inline constexpr int kLayoutWord = 7;
inline constexpr std::string_view kOlderLayoutMark = "1.1";
inline constexpr int kOlderLayoutSummaryLine = 6;

inline constexpr const char* kPkunzipBanner[kBannerLines] = {
    "PKUNZIP  hopward zip extractor",
    "Copyright (C) 2026 the hopward developers. MIT License.",
    "",
    "",
};
inline constexpr const char* kPkxarcBanner[kBannerLines] = {
    "PKXARC  hopward ARC extractor",
    "Copyright (C) 2026 the hopward developers. MIT License.",
    "",
    "",
};

// The summary line: "Reading zip archive ARCHIVE: SUMMARY" from pkunzip,
// "Reading archive ARCHIVE: SUMMARY" from pkxarc; the summary (or why there
// is none) starts at word 5 or word 4. ARCHIVE is the argument as given.
inline constexpr int kZipSummaryWord = 5;
inline constexpr int kArcSummaryWord = 4;
inline std::string ZipSummaryLine(std::string_view archive, std::string_view summary) {
  return "Reading zip archive " + std::string(archive) + ": " + std::string(summary);
}
inline std::string ArcSummaryLine(std::string_view archive, std::string_view summary) {
  return "Reading archive " + std::string(archive) + ": " + std::string(summary);
}

// Member lines follow the summary. A warning is "TOOL: warning: TEXT".
inline std::string WarningLine(std::string_view tool, std::string_view text) {
  return std::string(tool) + ": warning: " + std::string(text);
}

// "pkunzip: warning: Skipping encrypted member NAME": words 3 and 4 mark a
// member left encrypted, word 6 is its name.
inline constexpr int kEncryptedMarkWord = 3;
inline constexpr std::string_view kEncryptedMark = "Skipping encrypted";
inline constexpr int kEncryptedNameWord = 6;
inline std::string EncryptedWarning(std::string_view member) {
  return "Skipping encrypted member " + std::string(member);
}

// "pkxarc: warning: member NAME fails CRC check": words 5 and 6 mark a
// member whose data is damaged, word 4 is its name. pkunzip warns alike.
inline constexpr int kCrcFailureMarkWord = 5;
inline constexpr std::string_view kCrcFailureMark = "fails CRC";
inline constexpr int kCrcFailureNameWord = 4;
inline std::string CrcFailureWarning(std::string_view member) {
  return "member " + std::string(member) + " fails CRC check";
}

}  // namespace hpw::listing

namespace hpw::handoff {

// The identity (platform/file_identity.h) of the bundle the walk read: an
// archiver that finds another file under the name, or none, leaves it alone.
inline constexpr char kBundleIdentityVariable[] = "HPWBUNDLE";
// The host path of a one-line file where an archiver tells the walk how it
// ended with the bundle: the outcome word, or the identity of the bundle a
// re-pack put in place.
inline constexpr char kNewBundleVariable[] = "HPWNEWBUNDLE";

enum class ArchiverOutcome {
  kPlaced,          // the re-packed bundle is in place; the line is its identity
  kGone,            // another program removed the bundle meanwhile
  kChanged,         // another program changed or replaced the bundle meanwhile
  kOpenForReading,  // another program has the bundle open for reading
  kOpenForWriting,  // another program has the bundle open for writing
  kFailed,          // any lasting reason; words may follow after a blank
  kNone,            // the archiver ended without saying
};

// The word for an outcome; kPlaced and kNone have none (an identity, or no
// file at all, stands for them) and give "".
std::string_view OutcomeWord(ArchiverOutcome outcome);

// The outcome a line of the file says: a word alone (or "failed" followed
// by a blank and words), or an identity text for kPlaced. A line that says
// none of these counts as kFailed: the archiver said something, and not
// that it succeeded.
ArchiverOutcome ParseOutcomeWord(std::string_view line);

}  // namespace hpw::handoff
