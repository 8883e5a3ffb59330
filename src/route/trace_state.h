// The working state of one message while its route is traced. It lives for
// one call of TraceMessage and is handed to the route line writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_file.h"
#include "text/bounded_string.h"

namespace hpw {

struct TraceState {
  String FileName;    // the message file as the walk named it
  TextFile InFile;    // the message, open for reading
  TextFile TempFile;  // HOPWARD.$$$ in the current folder

  // The line just read. The copy receives it byte for byte, however long it
  // is: cutting it would destroy message text. Line holds its first 255
  // bytes, which is all that recognising Route, origin and encrypted lines,
  // parsing a Route line and the reports look at. WholeLine is the line, or
  // its first kLineHeadBytes when LineCut: the rest is then still to be
  // read, and goes to the copy in pieces.
  std::string_view WholeLine;  // valid until the next read
  std::string LongLine;        // holds a line that did not lie in one buffer
  bool LineCut = false;
  String Line;

  String HopList;              // hops as NNN/NNN words; may begin with a blank
  String StampList;            // stamp word i belongs to hop i; "?" = none
  BoundedString<8> FirstWord;  // first word of Line, cut to 8 bytes
  BoundedString<8> LastHop;
  BoundedString<8> PrevHop;
  BoundedString<11> HopWord;  // the hop word, then its rest, then its stamp
  BoundedString<3> Net;
  BoundedString<3> Node;

  // The last net a hop of this message named. It starts empty, so a first
  // hop that names no net (such as "7" or "/9") gets the net 000, which the
  // writer prints as 0: "no net known". Taking the own net instead would
  // invent an address the message never carried, and could make a stranger's
  // hop look like our own to the route decision. 000 also survives the next
  // run unchanged, as 0/7 is read back as 000/007.
  BoundedString<3> PrevNet;

  bool CopyLine = false;       // Line goes to the copy
  bool InRoute = false;        // a Route line stood directly before this line
  bool Changed = false;        // a Route line was written; the call's result
  bool Encrypted = false;      // from here on every line is copied unchanged
  bool TimeFormatted = false;  // the route is written with its stamps
  int16_t HopCount = 0;        // hop words of the parsed Route line
  int16_t RestLength = 0;      // length of the rest of the hop word
  int16_t NumberEnd = 0;       // where the number in that rest stops
};

}  // namespace hpw
