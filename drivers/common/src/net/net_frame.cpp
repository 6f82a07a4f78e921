/*
 * Builds, takes apart and checks the frames exchanged with a network unit: a header, one super
 * command, its sub commands, then data. encodeNetFrame writes this layout and parseNetFrame reads
 * it back; both get the expected data length from netDataLength, which relies on the two command
 * tables. checkNetHeader covers the type and number, which parseNetFrame does not look at, and
 * checkNetAnswer compares a parsed response with its request. Fields of more than one byte are
 * big-endian, and the functions share nothing but constant tables.
 */
#include "drivers/common/net/net_frame.h"

#include <algorithm>
#include <array>

namespace drivers::common {

namespace {

using enum NetDataField;

// The last two columns name the field that holds the data length, first for the request, then for
// the response. A flash write sends as many bytes as its 32-bit value says, a flash read receives
// that many. A wrong entry makes encodeNetFrame return nothing and parseNetFrame report
// LengthMismatch.
constexpr std::array kSuperCommands = {
    NetSuperCommandInfo{netcmd::kHeartbeat, "SUP_CMD_HEARTBEAT", None, None},
    NetSuperCommandInfo{netcmd::kLptPassThrough, "SUP_CMD_LPT_PASS_THROUGH", None, None},
    NetSuperCommandInfo{netcmd::kStartAcq, "SUP_CMD_START_ACQ", None, None},
    NetSuperCommandInfo{netcmd::kStopAcq, "SUP_CMD_STOP_ACQ", None, None},
    NetSuperCommandInfo{netcmd::kAcqData, "SUP_CMD_ACQ_DATA", None, Count16},
    NetSuperCommandInfo{netcmd::kFlashRequest, "SUP_CMD_FLASH_REQUEST", None, None},
    NetSuperCommandInfo{netcmd::kFlashWrite, "SUP_CMD_FLASH_WRITE", Value32, None},
    NetSuperCommandInfo{netcmd::kFlashCommit, "SUP_CMD_FLASH_COMMIT", None, None},
    NetSuperCommandInfo{netcmd::kFlashRead, "SUP_CMD_FLASH_READ", None, Value32},
    NetSuperCommandInfo{netcmd::kFlashSeek, "SUP_CMD_FLASH_SEEK", None, None},
};

// The two flags tell whether count() bytes of data travel with the request and with the response.
// The last number is how many bytes, from byte 2 on, an answer must repeat: one for a register
// address, two for a FIFO count or a DSP address.
constexpr std::array kSubCommands = {
    NetSubCommandInfo{netsub::kRegWrite, "SUB_COMMAND_REG_WRITE", false, false, 1},
    NetSubCommandInfo{netsub::kRegRead, "SUB_COMMAND_REG_READ", false, false, 1},
    NetSubCommandInfo{netsub::kFifoWrite, "SUB_COMMAND_FIFO_WRITE", true, false, 2},
    NetSubCommandInfo{netsub::kFifoRead, "SUB_COMMAND_FIFO_READ", false, true, 2},
    NetSubCommandInfo{netsub::kDspDmWrite, "SUB_COMMAND_DSP_DM_WRITE", false, false, 2},
    NetSubCommandInfo{netsub::kDspDmRead, "SUB_COMMAND_DSP_DM_READ", false, false, 2},
    NetSubCommandInfo{netsub::kDspPmWrite, "SUB_COMMAND_DSP_PM_WRITE", false, false, 2},
    NetSubCommandInfo{netsub::kDspPmRead, "SUB_COMMAND_DSP_PM_READ", false, false, 2},
};

struct FrameErrorText {
  NetFrameError error;
  std::string_view text;
};
constexpr std::array kFrameErrorTexts = {
    FrameErrorText{NetFrameError::None, ""},
    FrameErrorText{NetFrameError::NoBytes, "ReadTransaction: ERROR...0 bytes read"},
    FrameErrorText{NetFrameError::WrongType, "ReadTransaction: ERROR...first character of response must be 0x40"},
    FrameErrorText{NetFrameError::WrongNumber, "ReadTransaction: ERROR...unexpected response transaction number"},
    FrameErrorText{NetFrameError::TooShort, "ReadTransaction: ERROR...response must be at least 16 characters"},
    FrameErrorText{NetFrameError::TooFewForSubs,
                   "ReadTransaction: ERROR...response not large enough to hold the specified number of sub commands"},
    FrameErrorText{NetFrameError::LengthMismatch,
                   "ReadTransaction: ERROR...response length does not match the field sizes and buffer length"},
    FrameErrorText{NetFrameError::TooLong, "ReadTransaction: ERROR...response larger than the receive buffer"},
    FrameErrorText{NetFrameError::WrongCommand,
                   "ReadTransaction: ERROR...response super command is not the request's"},
    FrameErrorText{NetFrameError::WrongSubCount,
                   "ReadTransaction: ERROR...response does not carry the request's number of sub commands"},
    FrameErrorText{NetFrameError::WrongSubCommand,
                   "ReadTransaction: ERROR...response sub command does not answer the request's"},
    FrameErrorText{NetFrameError::WrongDataLength,
                   "ReadTransaction: ERROR...response data length is not what the request asked for"},
};

// Length of the data that belongs to the super command itself; the sub commands' share is added by
// netDataLength.
std::uint32_t fieldData(NetDataField field, const NetSuperCommand& super) {
  switch (field) {
    case Count16:
      return super.acqCount();
    case Value32:
      return super.value();
    case None:
      break;
  }
  return 0;
}

}  // namespace

// The spans refer to constant tables that last as long as the program, so callers may keep them.
std::span<const NetSuperCommandInfo> netSuperCommands() { return kSuperCommands; }
std::span<const NetSubCommandInfo> netSubCommands() { return kSubCommands; }

// Returns null for an unlisted code, which netDataLength treats as a command without data. The
// pointer leads into the constant table and must not be freed.
const NetSuperCommandInfo* findNetSuperCommand(std::uint8_t code) {
  const auto it = std::ranges::find(kSuperCommands, code, &NetSuperCommandInfo::code);
  return it == kSuperCommands.end() ? nullptr : &*it;
}

const NetSubCommandInfo* findNetSubCommand(std::uint8_t type) {
  const auto it = std::ranges::find(kSubCommands, type, &NetSubCommandInfo::type);
  return it == kSubCommands.end() ? nullptr : &*it;
}

NetSuperCommand netSuper(std::uint8_t command, std::uint8_t byte1) {
  NetSuperCommand super;
  super.setByte(0, command);
  super.setByte(1, byte1);
  return super;
}

// The count goes into byte 1 and has to equal the number of sub commands later given to
// encodeNetFrame, which otherwise returns an empty frame.
NetSuperCommand netPassThrough(std::uint8_t subCount) { return netSuper(netcmd::kLptPassThrough, subCount); }

NetSuperCommand netFlash(std::uint8_t command, std::uint8_t flags, std::uint32_t value) {
  NetSuperCommand super = netSuper(command);
  super.setByte(2, flags);
  super.setBe32(4, value);
  return super;
}

// Splits the remaining count over bytes 1 to 3: 0x012345 puts 0x01 in byte 1 and 0x2345 in bytes 2
// and 3. Bits above the 24th are lost.
NetSuperCommand netAcqData(std::uint32_t bufferRemaining, std::uint16_t count, std::uint8_t intId,
                           std::uint8_t status) {
  NetSuperCommand super = netSuper(netcmd::kAcqData, static_cast<std::uint8_t>(bufferRemaining >> 16));
  super.setBe16(2, static_cast<std::uint16_t>(bufferRemaining));
  super.setBe16(4, count);
  super.setByte(6, intId);
  super.setByte(7, status);
  return super;
}

namespace {
NetSubCommand sub(std::uint8_t type) {
  NetSubCommand s;
  s.setByte(0, type);
  return s;
}
}  // namespace

NetSubCommand netRegWrite(std::uint8_t address, std::uint8_t value) {
  NetSubCommand s = sub(netsub::kRegWrite);
  s.setByte(2, address);
  s.setByte(3, value);
  return s;
}

// Byte 3, where a register write carries its value, is not set here; the wait mask, wait value and
// wait count follow in bytes 4 to 7.
NetSubCommand netRegRead(std::uint8_t address, std::uint8_t waitMask, std::uint8_t waitValue,
                         std::uint16_t waitCount) {
  NetSubCommand s = sub(netsub::kRegRead);
  s.setByte(2, address);
  s.setByte(4, waitMask);
  s.setByte(5, waitValue);
  s.setBe16(6, waitCount);
  return s;
}

// Adds no data to the request; netDataLength counts these bytes in the response. For netFifoWrite
// it is the other way round.
NetSubCommand netFifoRead(std::uint16_t bytes) {
  NetSubCommand s = sub(netsub::kFifoRead);
  s.setBe16(2, bytes);
  return s;
}

NetSubCommand netFifoWrite(std::uint16_t bytes) {
  NetSubCommand s = sub(netsub::kFifoWrite);
  s.setBe16(2, bytes);
  return s;
}

NetSubCommand netDmWrite(std::uint16_t address, std::uint16_t value) {
  NetSubCommand s = sub(netsub::kDspDmWrite);
  s.setBe16(2, address);
  s.setBe16(6, value);
  return s;
}

NetSubCommand netDmRead(std::uint16_t address) {
  NetSubCommand s = sub(netsub::kDspDmRead);
  s.setBe16(2, address);
  return s;
}

NetSubCommand netPmWrite(std::uint16_t address, std::uint32_t value) {
  NetSubCommand s = sub(netsub::kDspPmWrite);
  s.setBe16(2, address);
  // The mask keeps the top byte of the 32-bit field zero: 0x12345678 is stored as 0x345678 in
  // bytes 5 to 7.
  s.setBe32(4, value & 0xFFFFFF);
  return s;
}

NetSubCommand netPmRead(std::uint16_t address) {
  NetSubCommand s = sub(netsub::kDspPmRead);
  s.setBe16(2, address);
  return s;
}

// Only a pass-through has sub commands. In other super commands byte 1 means something else, such
// as the temperature of a heartbeat, and must not be taken for a count.
std::size_t netSubCommandCount(const NetSuperCommand& super) {
  return super.command() == netcmd::kLptPassThrough ? super.subCount() : 0;
}

// Adds up the data one direction carries. A pass-through with a FIFO write of 32 bytes and a FIFO
// read of 64 gives 32 for the request and 64 for the response. Unlisted commands add nothing.
std::uint32_t netDataLength(NetDirection direction, const NetSuperCommand& super,
                            std::span<const NetSubCommand> subs) {
  const bool request = direction == NetDirection::Request;
  std::uint32_t length = 0;
  if (const auto* info = findNetSuperCommand(super.command()))
    length += fieldData(request ? info->requestData : info->responseData, super);
  for (const auto& s : subs) {
    const auto* info = findNetSubCommand(s.type());
    // The flag must be tested before count() is used: for a DSP access the same bytes hold an
    // address, which would be added as a length.
    if (info && (request ? info->requestData : info->responseData)) length += s.count();
  }
  return length;
}

NetHeader decodeNetHeader(std::span<const std::uint8_t, kNetHeaderSize> bytes) {
  NetHeader header;
  header.type = bytes[0];
  // Bytes 0x01 and 0x10 give 272. Byte 1 is not decoded.
  header.length = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
  // Each byte is widened to 32 unsigned bits first; as a plain int, a high byte of 0x80 or more
  // would be shifted into the sign bit.
  header.number = std::uint32_t{bytes[4]} << 24 | std::uint32_t{bytes[5]} << 16 | std::uint32_t{bytes[6]} << 8 |
                  bytes[7];
  return header;
}

// Returns an empty vector when the parts do not fit together or the frame would be too long. A
// valid frame holds at least kNetMinFrame bytes, so empty always means failure.
std::vector<std::uint8_t> encodeNetFrame(NetDirection direction, std::uint32_t number, const NetSuperCommand& super,
                                         std::span<const NetSubCommand> subs, std::span<const std::uint8_t> data) {
  const std::size_t length = kNetMinFrame + kNetFieldSize * subs.size() + data.size();
  if (length > kNetMaxFrame || netSubCommandCount(super) != subs.size() ||
      netDataLength(direction, super, subs) != data.size())
    return {};
  std::vector<std::uint8_t> frame(length);
  NetField header;
  header.setByte(0, direction == NetDirection::Request ? kNetFrameRequest : kNetFrameResponse);
  header.setBe16(2, static_cast<std::uint16_t>(length));
  header.setBe32(4, number);
  // Each copy returns the place where the next part begins. The vector already has its full
  // length, so the parts must add up to exactly the length computed above.
  auto out = std::ranges::copy(header.bytes, frame.begin()).out;
  out = std::ranges::copy(super.bytes, out).out;
  for (const auto& s : subs) out = std::ranges::copy(s.bytes, out).out;
  std::ranges::copy(data, out);
  return frame;
}

// An error without an entry gives the same empty text as None, so a new error value needs its own
// line in the table.
std::string_view netFrameErrorText(NetFrameError error) {
  const auto it = std::ranges::find(kFrameErrorTexts, error, &FrameErrorText::error);
  return it == kFrameErrorTexts.end() ? "" : it->text;
}

// The type is tested first, so a frame wrong in both is reported as WrongType.
NetFrameError checkNetHeader(const NetHeader& header, std::uint8_t expectedType, std::uint32_t expectedNumber) {
  if (header.type != expectedType) return NetFrameError::WrongType;
  if (header.number != expectedNumber) return NetFrameError::WrongNumber;
  return NetFrameError::None;
}

// The view stores only the offset and length of the data, so the caller must keep the frame to
// reach it. After an error the view may be partly filled and must not be used.
NetFrameError parseNetFrame(std::span<const std::uint8_t> frame, NetDirection direction, NetFrameView& out) {
  if (frame.size() < kNetMinFrame) return NetFrameError::TooShort;
  std::ranges::copy(frame.subspan(kNetHeaderSize, kNetFieldSize), out.super.bytes.begin());
  const std::size_t count = netSubCommandCount(out.super);
  // Must come before the copies below: the count is taken from the received bytes, and subspan
  // does not check its range.
  if (frame.size() < kNetFieldSize * count + kNetMinFrame) return NetFrameError::TooFewForSubs;
  out.subs.assign(count, NetSubCommand{});
  for (std::size_t i = 0; i < count; ++i)
    std::ranges::copy(frame.subspan(kNetMinFrame + kNetFieldSize * i, kNetFieldSize), out.subs[i].bytes.begin());
  out.dataOffset = kNetMinFrame + kNetFieldSize * count;
  out.dataLength = netDataLength(direction, out.super, out.subs);
  // Compares for equality, so surplus bytes at the end are refused just like missing ones.
  if (frame.size() != out.dataOffset + out.dataLength) return NetFrameError::LengthMismatch;
  return NetFrameError::None;
}

namespace {
// Tells whether an answer belongs to the sub command asked, by its type and its key bytes. For a
// register read the key is the address alone, so byte 3 may come back with the value read.
bool answersSubCommand(const NetSubCommand& asked, const NetSubCommand& answer) {
  if (answer.type() != asked.type()) return false;
  const auto* info = findNetSubCommand(asked.type());
  // A type missing from the table is compared over two bytes, the stricter of the two key lengths
  // in use.
  const std::size_t key = info ? info->keyBytes : 2;
  return std::equal(asked.bytes.begin() + 2, asked.bytes.begin() + 2 + static_cast<std::ptrdiff_t>(key),
                    answer.bytes.begin() + 2);
}

bool isFlashCommand(std::uint8_t command) {
  // Relies on the flash codes lying in one range between these two; any code placed in between
  // would count as a flash command.
  return command >= netcmd::kFlashRequest && command <= netcmd::kFlashSeek;
}
}  // namespace

NetFrameError checkNetAnswer(const NetSuperCommand& super, std::span<const NetSubCommand> subs,
                             const NetFrameView& answer) {
  if (answer.super.command() != super.command()) return NetFrameError::WrongCommand;
  // Also protects the loop below, which uses one index for both lists.
  if (answer.subs.size() != subs.size()) return NetFrameError::WrongSubCount;
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (!answersSubCommand(subs[i], answer.subs[i])) return NetFrameError::WrongSubCommand;
  // A refused flash command may leave out its data, so its length is not checked. The bit is
  // tested for flash commands only, as other commands use their bytes differently.
  const bool refused = isFlashCommand(super.command()) && (answer.super.status() & kNetFlashRefused);
  // The expected length comes from the request's fields. parseNetFrame has already matched the
  // answer with its own fields, but those could state another length than was asked for.
  if (!refused && answer.dataLength != netDataLength(NetDirection::Response, super, subs))
    return NetFrameError::WrongDataLength;
  return NetFrameError::None;
}

}  // namespace drivers::common
