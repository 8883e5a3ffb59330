// CRC-16/ARC: reflected polynomial 0xA001, start 0, no final XOR, taken over
// a member's original bytes. The one CRC unit of the system is text/crc.h;
// the archivers name it here.
#pragma once

#include "text/crc.h"

namespace hpw::arc {

// Continues crc over bytes; Crc16("123456789") is 0xBB3D.
using hpw::Crc16;

}  // namespace hpw::arc
