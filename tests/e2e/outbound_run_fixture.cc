/*
 * Fills an outbound folder from tables of bundles and files, and works out from the file table
 * what a complete run must leave there. A test prepares one drive, copies it for each broken-off
 * run, resumes hopward on that copy and hands both results to the final check, which compares the
 * copy with the expected tree. Bundles and files are tied together by path, so a file whose bundle
 * is not listed is never written.
 */
#include "outbound_run_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/shell_words.h"
#include "support/temp_drive.h"

namespace hpw::e2e {

namespace fs = std::filesystem;
using hpw::testing::ShellQuoted;

namespace {

// Each of the two origin lines gets its own Route line directly before it, as RouteLineFault
// demands; an empty route gives the message before tracing.
std::string TwoOrigins(const std::string& route) {
  std::string text = "From: Two\r\nTo: All\r\nTwo boards, one text.\r\n";
  if (!route.empty()) text += "  Route: " + route + "\r\n";
  text += ".ORIGIN: first\r\n";
  if (!route.empty()) text += "  Route: " + route + "\r\n";
  return text + ".ORIGIN: second\r\n";
}

std::string RouteInBody(const std::string& route) {
  std::string text = "From: Eve\r\nTo: All\r\nA stale line follows.\r\n";
  if (route.empty()) return text + "  Route: 100/1 101/205\r\n\r\n.ORIGIN: Eve's board\r\n";
  return text + "\r\n  Route: " + route + "\r\n.ORIGIN: Eve's board\r\n";
}

std::string LastName(const std::string& key) {
  size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

// Empty for a top-level path, which equals no bundle's path, so MakeOutbound never packs a
// top-level bundle into another.
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Top-level bundles are made in place, nested ones in STAGE.
std::string StagedPath(const std::string& path) {
  // "G0CCC500.101/B0MID001.101" is staged as "STAGE/G0CCC500.101_B0MID001.101": the whole path
  // stays in the name, so bundles of the same name in different parents do not overwrite each
  // other.
  if (path.find('/') == std::string::npos) return "MAILOUT/" + path;
  std::string flat = path;
  std::replace(flat.begin(), flat.end(), '/', '_');
  return "STAGE/" + flat;
}

}  // namespace

// The format does not follow from the name: G0CCC500.101 is a zip and B0MID001.101 an ARC, and the
// chain down to B0LOW001.101 changes format at each level.
const std::vector<BundleKind> kBundles = {
    {"B0AAA300.101", true},
    {"G0BBB400.101", false},
    {"G0CCC500.101", true},
    {"G0CCC500.101/B0MID001.101", false},
    {"G0CCC500.101/B0MID001.101/B0LOW001.101", true},
    {"G0CCC500.101/B0NOTE01.101", true},
};

const std::vector<Piece> kPieces = {
    {"B0AAA300.101", "MSG00001.TXT", Message("Ann", "Bert", ""),
     Message("Ann", "Bert", "*/* 101/205@ 101/300")},
    {"B0AAA300.101", "MSG00205.101", Message("Sysop", "Bert", ""),
     Message("Sysop", "Bert", "101/205@ 101/300")},
    {"B0AAA300.101", "MSG00002.TXT", Message("Carl", "All", "100/1m9 101/205"),
     Message("Carl", "All", "100/1m9 101/205@ 101/300")},
    {"B0AAA300.101", "README.NOW", "never extracted\r\n", ""},
    {"G0BBB400.101", "MSG00004.TXT", Message("Fritz", "Ann", "101/205 101/400"),
     Message("Fritz", "Ann", "101/205@ 101/400")},
    {"G0BBB400.101", "MSG00005.TXT", RouteInBody(""), RouteInBody("*/* 101/205@ 101/400")},
    {"G0BBB400.101", "GUIDE.TXT", "extracted, then erased\r\n", ""},
    {"G0BBB400.101", "NOTES.TXT", "never extracted\r\n", ""},
    {"G0CCC500.101", "MSG00010.TXT", Message("Gil", "Hal", "100/1m9 101/205w8 101/400"),
     Message("Gil", "Hal", "100/1m9 101/205@ 101/500")},
    {"G0CCC500.101/B0MID001.101", "MSG00011.TXT", Message("Ida", "Jon", "100/1m9 100/7su22"),
     Message("Ida", "Jon", "100/1m9 100/7 */* 101/205@ 101/500")},
    {"G0CCC500.101/B0MID001.101/B0LOW001.101", "MSG00012.TXT", Message("Kai", "Lu", "100/1 7 /9"),
     Message("Kai", "Lu", "100/1 100/7 100/9 */* 101/205 101/500")},
    {"G0CCC500.101/B0MID001.101/B0LOW001.101", "MSG00013.TXT", TwoOrigins(""),
     TwoOrigins("*/* 101/205@ 101/500")},
    {"G0CCC500.101/B0NOTE01.101", "BULLETIN.TXT", "no messages in this bundle\r\n", ""},
    {"", "MSG00099.TXT", Message("Lost", "All", ""), ""},
    {"", "NODELIST.TXT", "not a bundle\r\n", ""},
};

// MakeOutboundAfterAnEarlierRun takes these by index, the first for the existing zip and the
// second for the new ARC, so their order must stay.
const std::vector<Piece> kLaterPieces = {
    {"G0CCC500.101", "MSG00020.TXT", Message("Max", "Ned", ""),
     Message("Max", "Ned", "*/* 101/205@ 101/500")},
    {"B0DDD600.101", "MSG00030.TXT", Message("Ola", "Pim", "100/1m9 101/205"),
     Message("Ola", "Pim", "100/1m9 101/205@ 101/600")},
};

// Bundles are known here only through their pieces, so one without a piece in it or below it would
// be missing from the tree.
TreeContents ExpectedTree(const std::vector<Piece>& pieces) {
  TreeContents tree;
  for (const Piece& piece : pieces) {
    const std::string prefix = piece.Bundle.empty() ? "" : piece.Bundle + "/";
    tree[prefix + piece.Name] = piece.After.empty() ? piece.Bytes : piece.After;
    // Every bundle on the way stands as a key of its own.
    for (size_t slash = prefix.find('/'); slash != std::string::npos;
         slash = prefix.find('/', slash + 1)) {
      tree[prefix.substr(0, slash + 1)] = "";
    }
  }
  return tree;
}

std::string HalfWrittenArchives(const std::string& host_folder) {
  std::string found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(host_folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("HPW", 0) == 0 && name.size() == 12 && name.substr(8) == ".$$$")
      found += "left behind: " + it->path().string() + "\n";
  }
  return found;
}

void OutboundRunTest::MakeOutbound(const std::vector<BundleKind>& bundles,
                                   const std::vector<Piece>& pieces) {
  fs::create_directories(Host("STAGE"));
  std::vector<BundleKind> inside_out = bundles;
  // More slashes means deeper, so B0LOW001.101 is made before B0MID001.101, and that before
  // G0CCC500.101. A bundle reads its nested ones from STAGE as finished files; the order among
  // bundles of one depth does not matter.
  std::sort(inside_out.begin(), inside_out.end(), [](const BundleKind& a, const BundleKind& b) {
    return std::count(a.Path.begin(), a.Path.end(), '/') >
           std::count(b.Path.begin(), b.Path.end(), '/');
  });
  for (const BundleKind& bundle : inside_out) {
    Files members;
    for (const Piece& piece : pieces) {
      if (piece.Bundle == bundle.Path) members.emplace_back(piece.Name, piece.Bytes);
    }
    for (const BundleKind& inner : bundles) {
      if (ParentOf(inner.Path) == bundle.Path) {
        members.emplace_back(LastName(inner.Path), ReadFile(StagedPath(inner.Path)));
      }
    }
    if (bundle.Zip) {
      MakeZip(StagedPath(bundle.Path), members);
    } else {
      MakeArc(StagedPath(bundle.Path), members);
    }
  }
  for (const Piece& piece : pieces) {
    if (piece.Bundle.empty()) WriteFile("MAILOUT/" + piece.Name, piece.Bytes);
  }
  // Gone before the drive is copied or run, so that no copy carries the staged bundles along.
  std::error_code ignored;
  fs::remove_all(Host("STAGE"), ignored);
}

std::string OutboundRunTest::CopyOfDrive() {
  char pattern[] = "/tmp/hpwkXXXXXX";
  EXPECT_NE(mkdtemp(pattern), nullptr);
  // The "/." copies what the folder holds, hidden entries included, into the new folder. Times
  // must be kept, because the database knows a bundle by size and date-time.
  Shell("cp -a " + ShellQuoted(root_) + "/. " + ShellQuoted(pattern));
  return pattern;
}

ProgramResult OutboundRunTest::HopwardOn(const std::string& drive,
                                         const std::string& comspec) const {
  return RunProgram({bin_ + "/hopward"},
                    {.Folder = drive, .Env = HopwardEnvironment(drive, comspec)});
}

std::string OutboundRunTest::FaultsAfterResumedRun(const std::string& drive,
                                                   const TreeContents& expected,
                                                   std::vector<std::string> stamps,
                                                   const ProgramResult& broken,
                                                   const ProgramResult& resumed) {
  // A failed resumed run is reported by its status and output alone; the folder is compared only
  // after a run that ended well.
  if (resumed.ExitStatus != 0) {
    return "resumed run: status " + std::to_string(resumed.ExitStatus) + " " + resumed.Out +
           resumed.Err;
  }
  // The copy may hold messages stamped by either run, so both stamps are marked; the vector is the
  // method's own copy and the caller's stays as it was.
  stamps.push_back(HourStampOf(broken.Out));
  stamps.push_back(HourStampOf(resumed.Out));
  return FaultsOf(drive, expected, stamps) + HalfWrittenArchives(drive + "/MAILOUT");
}

void OutboundRunTest::RemoveDrive(const std::string& drive) {
  std::error_code ignored;
  fs::remove_all(drive, ignored);
}

TreeContents OutboundRunTest::MakeOutboundAfterAnEarlierRun(std::vector<std::string>* stamps) {
  MakeOutbound(kBundles, kPieces);
  ProgramResult earlier = Hopward();
  EXPECT_EQ(earlier.ExitStatus, 0) << earlier.Out << earlier.Err;
  stamps->push_back(HourStampOf(earlier.Out));
  WriteFile("NEW/MSG00020.TXT", kLaterPieces[0].Bytes);
  // The message goes into the traced zip, so the nested bundles in it are already in the database
  // when the next run opens it again; -m moves the file in.
  Shell("cd " + Host("NEW") + " && zip -q -m " + Host("MAILOUT/G0CCC500.101") + " MSG00020.TXT");
  MakeArc("MAILOUT/B0DDD600.101", {{kLaterPieces[1].Name, kLaterPieces[1].Bytes}});
  fs::remove_all(Host("NEW"));
  std::vector<Piece> pieces = kPieces;
  pieces.insert(pieces.end(), kLaterPieces.begin(), kLaterPieces.end());
  return ExpectedTree(pieces);
}

}  // namespace hpw::e2e
