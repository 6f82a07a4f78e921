// The network frames in the driver log, for debugging a unit's exchanges:
// bytes as lines of 16, and the header, super command and sub commands
// field by field. Nothing is printed unless the log enables the category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "drivers/common/log/debug_log.h"

namespace drivers::common {

enum class NetDumpAs : std::uint8_t {
  Hex,           // "DumpBuffer: %08x   %s", the offset and 16 bytes in hex
  Text,          // the same with the printable characters ('.' for the others)
  HexAndText,    // "DumpBuffer: %08x   %s --> %s"
  Header,        // one 8-byte transaction header
  SuperCommand,  // one 8-byte super command
  SubCommand,    // one 8-byte sub command
};

// Prints `size` bytes at `buffer` (wire order). For the byte forms, a
// nonzero `limit` stops the dump after that many bytes with "DumpBuffer: ...".
void DumpBuffer(DebugLog* log, std::uint32_t category, const std::uint8_t* buffer, std::size_t size, NetDumpAs as,
                std::size_t limit = 0);

// A whole frame: header, super command, each sub command, then its data
// (hex and text, up to `dataLimit` bytes).
void dumpNetFrame(DebugLog* log, std::uint32_t category, std::span<const std::uint8_t> frame,
                  std::size_t dataLimit);

}  // namespace drivers::common
