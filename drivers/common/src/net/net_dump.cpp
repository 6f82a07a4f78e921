/*
 * Turns network buffers into readable debug log lines and changes neither the buffers nor any
 * state of its own. DumpBuffer is the gate: it drops the call when the log is absent or the
 * category is off, checks the size the chosen form needs, then hands over to a raw byte dump or a
 * field decoder. The decoders copy the bytes into a field object and look its code up in a table
 * of print functions; an unlisted code gets an "Unrecognized" line. dumpNetFrame cuts a whole
 * frame into its parts and sends each one through DumpBuffer.
 */
#include "drivers/common/net/net_dump.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "drivers/common/net/net_frame.h"

namespace drivers::common {

namespace {

constexpr std::size_t kLineBytes = 16;

// Logs one line per 16 bytes, each led by its offset. With size 40 and limit 20, shown is 20: the
// lines start at offsets 0 and 0x10, the second holds four bytes, and a closing "..." tells that
// bytes were left out. An empty buffer logs nothing.
void dumpBytes(DebugLog& log, std::uint32_t category, const std::uint8_t* buffer, std::size_t size, NetDumpAs as,
               std::size_t limit) {
  // A limit of 0 means no limit, so it must be tested before it is compared with the size.
  const std::size_t shown = limit && size > limit ? limit : size;
  for (std::size_t at = 0; at < shown; at += kLineBytes) {
    std::string hex, text;
    for (std::size_t i = at; i < at + kLineBytes; ++i) {
      if (i >= shown) {
        if (as == NetDumpAs::HexAndText) hex += "   ";  // keeps the text column of a short last line in place
        continue;
      }
      // Exactly two hex digits, a space and the terminating null; a longer format would be cut off
      // by snprintf.
      char digits[4];
      std::snprintf(digits, sizeof digits, "%02x ", buffer[i]);
      hex += digits;
      // The bytes are unsigned, which keeps the argument within the 0 to 255 that isprint accepts;
      // a signed char could be negative there.
      text += std::isprint(buffer[i]) ? static_cast<char>(buffer[i]) : '.';
    }
    // Drops the last space. The string cannot be empty, since at < shown gives each line at least
    // one byte. Full and padded lines both lose one character (48 to 47), so the text column still
    // lines up.
    hex.pop_back();
    // The %08x below reads an unsigned int, which std::size_t need not be.
    const auto offset = static_cast<unsigned>(at);
    if (as == NetDumpAs::HexAndText) log.print(category, "DumpBuffer: %08x   %s --> %s", offset, hex.c_str(), text.c_str());
    else log.print(category, "DumpBuffer: %08x   %s", offset, as == NetDumpAs::Hex ? hex.c_str() : text.c_str());
  }
  if (shown < size) log.print(category, "DumpBuffer: ...");
}

// The buffer must hold kNetHeaderSize bytes: the span is made from a bare pointer and cannot check
// that, so DumpBuffer compares the size first.
void dumpHeader(DebugLog& log, std::uint32_t category, const std::uint8_t* buffer) {
  const NetHeader header = decodeNetHeader(std::span<const std::uint8_t, kNetHeaderSize>(buffer, kNetHeaderSize));
  log.print(category, "DumpBuffer: transaction field...type=0x%02x, size=%u, number=%u", header.type,
            unsigned{header.length}, static_cast<unsigned>(header.number));
}

// One line per super command.
struct SuperLine {
  // The key that dumpSuper compares. The print functions are lambdas without captures, so they
  // convert to plain function pointers and the table can be constexpr.
  std::uint8_t command;
  void (*print)(DebugLog&, std::uint32_t, const NetSuperCommand&);
};
constexpr SuperLine kSuperLines[] = {
    {netcmd::kHeartbeat,
     [](DebugLog& l, std::uint32_t c, const NetSuperCommand& s) {
       l.print(c, "DumpBuffer: SUP_CMD_HEARTBEAT...temperature=0x%02x, status=0x%04x", s.byte(1),
               unsigned{s.heartbeatStatus()});
     }},
    {netcmd::kLptPassThrough,
     [](DebugLog& l, std::uint32_t c, const NetSuperCommand& s) {
       l.print(c, "DumpBuffer: SUP_CMD_LPT_PASS_THROUGH...sccount=%u", unsigned{s.subCount()});
     }},
    {netcmd::kStartAcq,
     [](DebugLog& l, std::uint32_t c, const NetSuperCommand&) { l.print(c, "DumpBuffer: SUP_CMD_START_ACQ"); }},
    {netcmd::kStopAcq,
     [](DebugLog& l, std::uint32_t c, const NetSuperCommand&) { l.print(c, "DumpBuffer: SUP_CMD_STOP_ACQ"); }},
    {netcmd::kAcqData,
     [](DebugLog& l, std::uint32_t c, const NetSuperCommand& s) {
       l.print(c, "DumpBuffer: SUP_CMD_ACQ_DATA...bufrem=%d, count=%d, intID=0x%02x, status=0x%02x",
               static_cast<int>(s.acqBufferRemaining()), int{s.acqCount()}, s.acqIntId(), s.acqStatus());
     }},
    {netcmd::kFlashRequest,
     [](DebugLog& l, std::uint32_t c, const NetSuperCommand& s) {
       l.print(c, "DumpBuffer: SUP_CMD_FLASH_REQUEST...status=0x%02x, flags=0x%02x, size=%u", s.status(), s.flags(),
               static_cast<unsigned>(s.value()));
     }},
    {netcmd::kFlashWrite,
     [](DebugLog& l, std::uint32_t c, const NetSuperCommand& s) {
       l.print(c, "DumpBuffer: SUP_CMD_FLASH_WRITE...status=0x%02x, flags=0x%02x, size=%u", s.status(), s.flags(),
               static_cast<unsigned>(s.value()));
     }},
    {netcmd::kFlashCommit,
     [](DebugLog& l, std::uint32_t c, const NetSuperCommand& s) {
       // The flash commands share one 32-bit value field: here it is the checksum, for a seek the
       // location, otherwise a size.
       l.print(c, "DumpBuffer: SUP_CMD_FLASH_COMMIT...status=0x%02x, flags=0x%02x, checksum=%u", s.status(),
               s.flags(), static_cast<unsigned>(s.value()));
     }},
    {netcmd::kFlashRead,
     [](DebugLog& l, std::uint32_t c, const NetSuperCommand& s) {
       l.print(c, "DumpBuffer: SUP_CMD_FLASH_READ...status=0x%02x, flags=0x%02x, size=%u", s.status(), s.flags(),
               static_cast<unsigned>(s.value()));
     }},
    {netcmd::kFlashSeek,
     [](DebugLog& l, std::uint32_t c, const NetSuperCommand& s) {
       l.print(c, "DumpBuffer: SUP_CMD_FLASH_SEEK...status=0x%02x, flags=0x%02x, location=%u", s.status(),
               s.flags(), static_cast<unsigned>(s.value()));
     }},
};

// One line per sub command; a register read that waits adds a second.
struct SubLine {
  std::uint8_t type;
  void (*print)(DebugLog&, std::uint32_t, const NetSubCommand&);
};
constexpr SubLine kSubLines[] = {
    {netsub::kRegWrite,
     [](DebugLog& l, std::uint32_t c, const NetSubCommand& s) {
       l.print(c, "DumpBuffer: SUB_COMMAND_REG_WRITE...address=0x%02x, value=0x%02x", s.address(), s.regValue());
     }},
    {netsub::kRegRead,
     [](DebugLog& l, std::uint32_t c, const NetSubCommand& s) {
       l.print(c, "DumpBuffer: SUB_COMMAND_REG_READ...address=0x%02x, value=0x%02x", s.address(), s.regValue());
       if (s.waitCount())
         l.print(c, "DumpBuffer: SUB_COMMAND_REG_READ...waiting: count=%u, mask=0x%02x, value=0x%02x",
                 unsigned{s.waitCount()}, s.waitMask(), s.waitValue());
     }},
    {netsub::kFifoWrite,
     [](DebugLog& l, std::uint32_t c, const NetSubCommand& s) {
       l.print(c, "DumpBuffer: SUB_COMMAND_FIFO_WRITE...count=%u", unsigned{s.count()});
     }},
    {netsub::kFifoRead,
     [](DebugLog& l, std::uint32_t c, const NetSubCommand& s) {
       l.print(c, "DumpBuffer: SUB_COMMAND_FIFO_READ...count=%u", unsigned{s.count()});
     }},
    {netsub::kDspDmWrite,
     [](DebugLog& l, std::uint32_t c, const NetSubCommand& s) {
       // The address of a DSP access lies in the two bytes where a FIFO command keeps its count,
       // so count() reads it.
       l.print(c, "DumpBuffer: SUB_COMMAND_DSP_DM_WRITE...address=0x%04x, value=0x%04x", unsigned{s.count()},
               unsigned{s.dmValue()});
     }},
    {netsub::kDspDmRead,
     [](DebugLog& l, std::uint32_t c, const NetSubCommand& s) {
       l.print(c, "DumpBuffer: SUB_COMMAND_DSP_DM_READ...address=0x%04x, value=0x%04x", unsigned{s.count()},
               unsigned{s.dmValue()});
     }},
    {netsub::kDspPmWrite,
     [](DebugLog& l, std::uint32_t c, const NetSubCommand& s) {
       // Six digits are enough, because netPmWrite masks the value to 24 bits.
       l.print(c, "DumpBuffer: SUB_COMMAND_DSP_PM_WRITE...address=0x%04x, value=0x%06x", unsigned{s.count()},
               static_cast<unsigned>(s.pmValue()));
     }},
    {netsub::kDspPmRead,
     [](DebugLog& l, std::uint32_t c, const NetSubCommand& s) {
       l.print(c, "DumpBuffer: SUB_COMMAND_DSP_PM_READ...address=0x%04x, value=0x%06x", unsigned{s.count()},
               static_cast<unsigned>(s.pmValue()));
     }},
};

// Copies the bytes instead of casting the pointer, so the buffer needs no alignment. The caller
// must make sure that kNetFieldSize bytes can be read.
template <typename Field>
Field fieldAt(const std::uint8_t* buffer) {
  Field field;
  std::copy_n(buffer, kNetFieldSize, field.bytes.begin());
  return field;
}

// The first table entry with the same code prints the field and ends the search; the last line is
// reached only when no entry matched.
void dumpSuper(DebugLog& log, std::uint32_t category, const std::uint8_t* buffer) {
  const auto super = fieldAt<NetSuperCommand>(buffer);
  for (const SuperLine& line : kSuperLines) {
    if (line.command == super.command()) return line.print(log, category, super);
  }
  log.print(category, "DumpBuffer: Unrecognized super command...ucCommand=0x%02x", super.command());
}

void dumpSub(DebugLog& log, std::uint32_t category, const std::uint8_t* buffer) {
  const auto sub = fieldAt<NetSubCommand>(buffer);
  for (const SubLine& line : kSubLines) {
    if (line.type == sub.type()) return line.print(log, category, sub);
  }
  log.print(category, "DumpBuffer: Unrecognized sub command...ucType=0x%02x", sub.type());
}

}  // namespace

// Sizes are in bytes. The limit matters only to the three raw forms; the structured forms ignore
// it.
void DumpBuffer(DebugLog* log, std::uint32_t category, const std::uint8_t* buffer, std::size_t size, NetDumpAs as,
                std::size_t limit) {
  if (!log || !log->enabled(category)) return;
  // Comes after the log check because the warning itself needs a log.
  if (!buffer) {
    log->print(category, "DumpBuffer: Warning...Buffer pointer is NULL");
    return;
  }
  switch (as) {
    case NetDumpAs::Hex:
    case NetDumpAs::Text:
    case NetDumpAs::HexAndText: dumpBytes(*log, category, buffer, size, as, limit); return;
    case NetDumpAs::Header:
      // The size must match exactly: a longer buffer is turned down too, so the caller has to cut
      // out the field first, as dumpNetFrame does.
      if (size != kNetHeaderSize)
        return log->print(category, "DumpBuffer: ERROR...Buffer size and transaction field structure size do not match");
      return dumpHeader(*log, category, buffer);
    case NetDumpAs::SuperCommand:
      if (size != kNetFieldSize)
        return log->print(category, "DumpBuffer: ERROR...Buffer size and super command structure size do not match");
      return dumpSuper(*log, category, buffer);
    case NetDumpAs::SubCommand:
      if (size != kNetFieldSize)
        return log->print(category, "DumpBuffer: ERROR...Buffer size and sub command structure size do not match");
      return dumpSub(*log, category, buffer);
  }
}

// Logs nothing for a frame below kNetMinFrame, not even an error. The dataLimit shortens only the
// bytes after the sub commands.
void dumpNetFrame(DebugLog* log, std::uint32_t category, std::span<const std::uint8_t> frame, std::size_t dataLimit) {
  if (!log || !log->enabled(category) || frame.size() < kNetMinFrame) return;
  DumpBuffer(log, category, frame.data(), kNetHeaderSize, NetDumpAs::Header);
  DumpBuffer(log, category, frame.data() + kNetHeaderSize, kNetFieldSize, NetDumpAs::SuperCommand);
  const auto super = fieldAt<NetSuperCommand>(frame.data() + kNetHeaderSize);
  std::size_t at = kNetMinFrame;
  // Both conditions are needed: the count comes from the frame itself and may promise more than
  // arrived. If it announces five sub commands and two and a half fields follow, two are decoded
  // and the remaining half is dumped as raw bytes below.
  for (std::size_t i = 0; i < netSubCommandCount(super) && at + kNetFieldSize <= frame.size(); ++i) {
    DumpBuffer(log, category, frame.data() + at, kNetFieldSize, NetDumpAs::SubCommand);
    at += kNetFieldSize;
  }
  if (at < frame.size())
    DumpBuffer(log, category, frame.data() + at, frame.size() - at, NetDumpAs::HexAndText, dataLimit);
}

}  // namespace drivers::common
