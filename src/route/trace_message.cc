#include "route/trace_message.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "context/report.h"
#include "context/run_counters.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/outbound_guard.h"
#include "route/route_line.h"
#include "text/integer_text.h"
#include "text/words.h"

namespace hpw {

namespace {

constexpr ReportColor kHeaderColor = ReportColor::kBrown;
constexpr ReportColor kCaseColor = ReportColor::kLightRed;
constexpr unsigned char kEncryptedTextMark = 0xE4;
constexpr std::string_view kRouteWord = "Route:";
constexpr std::string_view kOriginWord = ".ORIGIN:";

// ---- Reading and copying -------------------------------------------------

// kDosOk, or kDosLinkRefused when a link stands in the place of the message
// or of its copy (nothing is left open then); any other failure stops the run.
// The message and its copy are opened in one operation of the file table,
// so that the copy is made in the folder the message was opened in.
int OpenFiles(TraceState& state) {
  OneOperation open_both;
  AssignText(state.InFile, state.FileName.View());
  const int message = ResetText(state.InFile);
  if (message == kDosLinkRefused) return message;
  Check(message);
  AssignText(state.TempFile, kTraceTempName);
  const int copy = RewriteText(state.TempFile);
  if (copy == kDosLinkRefused) {
    Check(CloseText(state.InFile));
    return copy;
  }
  Check(copy);
  return kDosOk;
}

bool AtEndOfInput(TraceState& state) {
  bool at_end = false;
  Check(EofText(state.InFile, &at_end));
  return at_end;
}

// A line longer than this is read and copied in pieces, so that a message
// with a huge line needs no more memory than one with ordinary lines.
constexpr size_t kLineHeadBytes = 65536;

void ReadLineStart(TraceState& state) {
  Check(ReadLineHead(state.InFile, kLineHeadBytes, &state.LongLine, &state.WholeLine,
                     &state.LineCut));
}

void ReadMessageLine(TraceState& state) {
  ReadLineStart(state);
  state.Line.Assign(state.WholeLine);
}

// The line's first byte other than a blank among the bytes Line would hold,
// or 0 when there is none. Only a line that starts "R" or "." can be a Route
// or origin line, so most lines of a message need no closer look.
unsigned char FirstNonBlank(std::string_view whole_line) {
  const std::string_view head = whole_line.substr(0, kMaxStringLength);
  const size_t start = head.find_first_not_of(' ');
  return start == std::string_view::npos ? 0 : static_cast<unsigned char>(head[start]);
}

void CopyWholeLine(TraceState& state) {
  Check(WriteText(state.TempFile, state.WholeLine));
  if (state.LineCut) Check(CopyLineRest(state.InFile, &state.TempFile));
  state.LineCut = false;
  Check(WriteLineEnd(state.TempFile));
}

// A line that is not copied (a Route line written anew) leaves its rest.
void SkipLineRest(TraceState& state) {
  if (state.LineCut) Check(CopyLineRest(state.InFile, nullptr));
  state.LineCut = false;
}

// ---- Parsing a Route line ------------------------------------------------

BoundedString<3> ZeroFilled(const BoundedString<3>& part) {
  if (part == "*") return part;
  return Replicate("0", 3 - part.Length()) + part;
}

// Splits the rest of a hop word (in HopWord) into Node and its stamp, which
// replaces the rest in HopWord. True when the stamp came from the word
// itself rather than standing for "none recorded".
bool SplitNodeAndStamp(TraceState& state) {
  const String rest = state.HopWord;
  state.RestLength = rest.Length();
  state.NumberEnd = static_cast<int16_t>(ParseInteger(rest.View()).ErrorPosition);
  if (state.NumberEnd == 0) {
    state.Node = rest;
    state.HopWord = "?";
    return false;
  }
  if (state.NumberEnd == 1) {
    state.Node = "*";
    if (state.RestLength == 1) {
      state.HopWord = "?";
      return false;
    }
    state.HopWord = RightStr(rest, static_cast<int16_t>(state.RestLength - 1));
    return true;
  }
  state.Node = LeftStr(rest, static_cast<int16_t>(state.NumberEnd - 1));
  state.HopWord = RightStr(rest, static_cast<int16_t>(state.RestLength - state.NumberEnd + 1));
  return true;
}

// Takes the hop word in HopWord apart into Net, Node and (in HopWord) its
// stamp; answers whether the word carried a stamp of its own.
bool ParseHopWord(TraceState& state) {
  const int16_t slash = PosFrom(state.HopWord, "/", 1);
  state.Net = LeftStr(state.HopWord, static_cast<int16_t>(slash - 1));
  if (state.Net.Empty()) {
    state.Net = state.PrevNet;
  } else if (!(state.Net == "*")) {
    state.PrevNet = state.Net;
  }
  state.HopWord = RightStr(state.HopWord, static_cast<int16_t>(state.HopWord.Length() - slash));
  const bool stamped = SplitNodeAndStamp(state);
  state.Net = ZeroFilled(state.Net);
  state.Node = ZeroFilled(state.Node);
  return stamped;
}

// ---- Deciding the route --------------------------------------------------

void ReportCase(RunContext& run, const char* text, int16_t& counter) {
  ReportWrite(run, kCaseColor, text);
  Bump(counter);
}

// The stamps of the hops before the own hop, then the own stamp; used when
// the own hop is the last but one of HopCount hops.
String StampsEndingWithOwn(const RunContext& run, const TraceState& state) {
  if (state.HopCount == 2) return run.HourStamp;
  return ExtractWords(state.StampList, 1, static_cast<int16_t>(state.HopCount - 2)) + " " +
         run.HourStamp;
}

// The message passes through here again on its way to the same destination:
// the hops stand; only a missing stamp of the own hop is filled in.
void LeaveRoute(RunContext& run, TraceState& state) {
  ReportCase(run, " - leaving Route", run.Counters.LeftCount);
  if (ExtractWords(state.StampList, static_cast<int16_t>(state.HopCount - 1), 1) == "?") {
    state.StampList = StampsEndingWithOwn(run, state);
  }
  if (state.HopCount == 2) state.TimeFormatted = true;
}

void UpdateRoute(RunContext& run, TraceState& state) {
  ReportCase(run, " - updating Route", run.Counters.UpdatedCount);
  state.HopList = state.HopList + " " + run.DestNetNode;
  state.StampList = state.StampList + " " + run.HourStamp;
}

// The own hop is there but the message now goes elsewhere: the last hop is
// replaced by the new destination.
void ReplaceLastHop(RunContext& run, TraceState& state) {
  ReportCase(run, " - updating Route (changed)", run.Counters.UpdatedChangedCount);
  state.HopList = ExtractWords(state.HopList, 1, static_cast<int16_t>(state.HopCount - 1)) + " " +
                  run.DestNetNode;
  state.StampList = StampsEndingWithOwn(run, state);
}

// The route does not reach us: an unknown stretch is marked by */*.
void BridgeGap(RunContext& run, TraceState& state) {
  ReportCase(run, " - updating Route (gaps)", run.Counters.UpdatedGapsCount);
  state.HopList = state.HopList + " */* " + run.OwnNetNode + " " + run.DestNetNode;
  state.StampList = state.StampList + " ? ? " + run.HourStamp;
}

// A message written here (its name ends in the own node.net) starts with us.
void AddRoute(RunContext& run, TraceState& state) {
  ReportCase(run, " - adding Route", run.Counters.AddedCount);
  state.HopList = run.OwnNetNode + " " + run.DestNetNode;
  state.StampList = run.HourStamp;
  state.TimeFormatted = true;
}

void StartRoute(RunContext& run, TraceState& state) {
  ReportCase(run, " - starting Route", run.Counters.StartedCount);
  state.HopList = "*/* " + run.OwnNetNode + " " + run.DestNetNode;
  state.StampList = "? " + run.HourStamp;
  state.TimeFormatted = true;
}

// ---- The message, line by line --------------------------------------------

void CopyHeaderLines(RunContext& run, TraceState& state) {
  ReadMessageLine(state);
  CopyWholeLine(state);
  state.Encrypted = ExtractWords(state.Line, 1, 1) == ".EC";
  if (!state.Encrypted) ReportWrite(run, kHeaderColor, " " + ExtractWords(state.Line, 2, 99));
  ReadMessageLine(state);
  CopyWholeLine(state);
  if (!state.Encrypted) ReportWrite(run, kHeaderColor, " -> " + ExtractWords(state.Line, 2, 99));
}

// The first word of a line, cut to 8 bytes: the same as ExtractWords (line,
// 1, 1) cut to 8. Every line of the message passes here, so it looks at no
// more bytes than it keeps rather than counting the words of the line.
BoundedString<8> FirstWordOf(const String& line) {
  int start = 0;
  while (start < line.Len && line.Bytes[start] == ' ') ++start;
  int stop = start;
  while (stop < line.Len && stop - start < 8 && line.Bytes[stop] != ' ') ++stop;
  return std::string_view(line.Bytes + start, static_cast<size_t>(stop - start));
}

void RecogniseLine(RunContext& run, TraceState& state) {
  state.FirstWord = FirstWordOf(state.Line);
  if (state.FirstWord == kRouteWord) {
    // The old Route line never reaches the copy; a new one is written in
    // front of the origin line.
    ParseRouteLine(state);
    state.CopyLine = false;
  } else if (state.FirstWord == kOriginWord) {
    // InRoute stays as it is, so a second origin line right after this one
    // continues the same route.
    DecideRoute(run, state);
    WriteRouteLine(run, state);
  } else {
    state.InRoute = false;
  }
}

// A line that can be neither a Route line, nor an origin line, nor the start
// of encrypted text goes to the copy as it stands and only ends a route.
bool IsPlainLine(std::string_view line) {
  if (!line.empty() && static_cast<unsigned char>(line[0]) == kEncryptedTextMark) return false;
  const unsigned char first = FirstNonBlank(line);
  return first != kRouteWord[0] && first != kOriginWord[0];
}

bool AnyLine(std::string_view) { return true; }

// Copies the run of plain lines (every line, once the text is encrypted)
// that starts here; false when the next line needs a closer look.
bool CopyPlainLines(TraceState& state) {
  size_t lines = 0;
  Check(CopyLinesWhile(state.InFile, state.TempFile, state.Encrypted ? AnyLine : IsPlainLine,
                       &lines));
  if (lines > 0 && !state.Encrypted) state.InRoute = false;
  return lines > 0;
}

void HandleBodyLine(RunContext& run, TraceState& state) {
  ReadLineStart(state);
  state.CopyLine = true;
  const std::string_view& line = state.WholeLine;
  if (!line.empty() && static_cast<unsigned char>(line[0]) == kEncryptedTextMark)
    state.Encrypted = true;
  if (!state.Encrypted) {
    const unsigned char first = FirstNonBlank(line);
    if (first == kRouteWord[0] || first == kOriginWord[0]) {
      state.Line.Assign(line);
      RecogniseLine(run, state);
    } else {
      state.InRoute = false;
    }
  }
  if (state.CopyLine) {
    CopyWholeLine(state);
  } else {
    SkipLineRest(state);
  }
}

}  // namespace

void ParseRouteLine(TraceState& state) {
  state.InRoute = true;
  state.TimeFormatted = false;
  const int16_t words = WordCount(state.Line);
  state.HopList = "";
  state.StampList = "";
  bool first_hop_unrecorded = false;
  for (int16_t i = 2; i <= words; ++i) {
    state.HopWord = ExtractWords(state.Line, i, 1);
    if (i == 2) first_hop_unrecorded = state.HopWord == "*/*";
    const bool stamped = ParseHopWord(state);
    // The first hop word tells whether the line carries stamps. A route we
    // started ourselves begins with */*, which can carry none; then the hop
    // after it tells, or our own stamps would be lost on the next pass.
    const bool tells_format = i == 2 || (i == 3 && first_hop_unrecorded);
    if (tells_format && stamped) state.TimeFormatted = true;
    state.HopList = state.HopList + " " + state.Net + "/" + state.Node;
    // No stamp word for the last hop: it has not handled the message yet.
    if (i < words) state.StampList = state.StampList + " " + state.HopWord;
  }
  state.HopCount = static_cast<int16_t>(words - 1);
}

void DecideRoute(RunContext& run, TraceState& state) {
  if (!state.InRoute) {
    if (RightStr(state.FileName, 7) == run.OwnNodeDotNet) {
      AddRoute(run, state);
    } else {
      StartRoute(run, state);
    }
    return;
  }
  state.LastHop = ExtractWords(state.HopList, state.HopCount, 1);
  state.PrevHop = ExtractWords(state.HopList, static_cast<int16_t>(state.HopCount - 1), 1);
  if (state.LastHop == run.DestNetNode && state.PrevHop == run.OwnNetNode) {
    LeaveRoute(run, state);
  } else if (state.LastHop == run.OwnNetNode) {
    UpdateRoute(run, state);
  } else if (state.PrevHop == run.OwnNetNode) {
    ReplaceLastHop(run, state);
  } else {
    BridgeGap(run, state);
  }
}

bool TraceMessage(RunContext& run, const String& file_name, bool* link_refused) {
  TraceState state;
  state.FileName = file_name;
  Bump(run.Counters.MessageCount);
  state.InRoute = false;
  state.Changed = false;
  if (const int error = OpenFiles(state); error != kDosOk) {
    if (link_refused == nullptr) RuntimeError(error);
    *link_refused = true;
    return false;
  }
  CopyHeaderLines(run, state);
  while (!AtEndOfInput(state)) {
    if (!CopyPlainLines(state)) HandleBodyLine(run, state);
  }
  Check(CloseText(state.InFile));
  Check(CloseText(state.TempFile));
  // The erase of the message and the rename of its copy into its place are
  // one operation of the file table: the copy goes into the folder the
  // message was erased from. The report of an encrypted message comes
  // between them and may wait for the screen, so there they are two.
  std::optional<OneOperation> in_place;
  if (!state.Encrypted) in_place.emplace();
  Check(EraseFile(state.FileName.View()));
  if (state.Encrypted) {
    ReportWrite(run, kCaseColor, " - encrypted");
    Bump(run.Counters.EncryptedCount);
  }
  if (state.Changed) {
    Check(RenameFile(kTraceTempName, state.FileName.View()));
  } else {
    Check(EraseFile(kTraceTempName));
  }
  return state.Changed;
}

}  // namespace hpw
