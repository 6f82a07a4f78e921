// Frames of the network units: a header, one super command, optional sub
// commands (only under a pass-through) and optional data. Every multi-byte
// field is big-endian on the wire; the 8-byte fields are kept in wire order
// here and read and written through the accessors, so nothing is ever sent
// half converted.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace drivers::common {

inline constexpr std::uint8_t kNetFrameRequest = 0x80;
inline constexpr std::uint8_t kNetFrameResponse = 0x40;
inline constexpr std::size_t kNetHeaderSize = 8;
inline constexpr std::size_t kNetFieldSize = 8;  // a super or sub command
inline constexpr std::size_t kNetMinFrame = kNetHeaderSize + kNetFieldSize;
inline constexpr std::size_t kNetMaxFrame = 0xFFFF;  // the length field has 16 bits
inline constexpr std::size_t kNetMaxSubCommands = 255;  // the pass-through count is one byte
inline constexpr std::uint32_t kNetMaxFlashChunk = 1008;
inline constexpr std::uint8_t kNetFlashRefused = 0x80;  // status bit of a flash response

namespace netcmd {
inline constexpr std::uint8_t kHeartbeat = 1;
inline constexpr std::uint8_t kLptPassThrough = 2;
inline constexpr std::uint8_t kStartAcq = 3;
inline constexpr std::uint8_t kStopAcq = 4;
inline constexpr std::uint8_t kAcqData = 5;
inline constexpr std::uint8_t kFlashRequest = 6;
inline constexpr std::uint8_t kFlashWrite = 7;
inline constexpr std::uint8_t kFlashCommit = 8;
inline constexpr std::uint8_t kFlashRead = 9;
inline constexpr std::uint8_t kFlashSeek = 10;
}  // namespace netcmd

namespace netsub {
inline constexpr std::uint8_t kRegWrite = 1;
inline constexpr std::uint8_t kRegRead = 2;
inline constexpr std::uint8_t kFifoWrite = 3;
inline constexpr std::uint8_t kFifoRead = 4;
inline constexpr std::uint8_t kDspDmWrite = 0x10;
inline constexpr std::uint8_t kDspDmRead = 0x20;
inline constexpr std::uint8_t kDspPmWrite = 0x30;
inline constexpr std::uint8_t kDspPmRead = 0x40;
}  // namespace netsub

// Which field of a command says how many data bytes follow the fields.
enum class NetDataField : std::uint8_t { None, Count16, Value32 };

struct NetSuperCommandInfo {
  std::uint8_t code;
  std::string_view name;
  NetDataField requestData;   // bytes 4-7 or 4-5
  NetDataField responseData;
};
struct NetSubCommandInfo {
  std::uint8_t type;
  std::string_view name;
  bool requestData;   // bytes 2-3 count data bytes of the request
  bool responseData;  // ... of the response
  // Bytes from byte 2 on that name what the operation acts on and that its
  // answer repeats: 1 for a register's address byte, 2 for a FIFO's byte
  // count or a signal-processor memory address.
  std::uint8_t keyBytes;
};
std::span<const NetSuperCommandInfo> netSuperCommands();
std::span<const NetSubCommandInfo> netSubCommands();
const NetSuperCommandInfo* findNetSuperCommand(std::uint8_t code);
const NetSubCommandInfo* findNetSubCommand(std::uint8_t type);

// One 8-byte field in wire order.
struct NetField {
  std::array<std::uint8_t, kNetFieldSize> bytes{};

  std::uint8_t byte(std::size_t i) const { return bytes[i]; }
  void setByte(std::size_t i, std::uint8_t v) { bytes[i] = v; }
  std::uint16_t be16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
  }
  void setBe16(std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<std::uint8_t>(v >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(v);
  }
  std::uint32_t be32(std::size_t at) const {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
  }
  void setBe32(std::size_t at, std::uint32_t v) {
    setBe16(at, static_cast<std::uint16_t>(v >> 16));
    setBe16(at + 2, static_cast<std::uint16_t>(v));
  }
  bool operator==(const NetField&) const = default;
};

struct NetSuperCommand : NetField {
  std::uint8_t command() const { return byte(0); }
  std::uint8_t subCount() const { return byte(1); }  // pass-through
  std::uint8_t status() const { return byte(1); }    // flash commands
  std::uint8_t flags() const { return byte(2); }     // flash commands
  std::uint32_t value() const { return be32(4); }    // flash size, checksum or location
  std::uint16_t heartbeatStatus() const { return be16(2); }
  std::uint32_t acqBufferRemaining() const {         // 24 bits
    return std::uint32_t{byte(1)} << 16 | std::uint32_t{byte(2)} << 8 | byte(3);
  }
  std::uint16_t acqCount() const { return be16(4); }
  std::uint8_t acqIntId() const { return byte(6); }
  std::uint8_t acqStatus() const { return byte(7); }
};

struct NetSubCommand : NetField {
  std::uint8_t type() const { return byte(0); }
  std::uint8_t address() const { return byte(2); }  // register address byte bank << 4 | g
  std::uint8_t regValue() const { return byte(3); }
  std::uint8_t waitMask() const { return byte(4); }
  std::uint8_t waitValue() const { return byte(5); }
  std::uint16_t waitCount() const { return be16(6); }
  std::uint16_t count() const { return be16(2); }      // FIFO byte count, DSP address
  std::uint16_t dmValue() const { return be16(6); }
  std::uint32_t pmValue() const { return be32(4) & 0xFFFFFF; }
};

// Builders.
NetSuperCommand netSuper(std::uint8_t command, std::uint8_t byte1 = 0);
NetSuperCommand netPassThrough(std::uint8_t subCount);
NetSuperCommand netFlash(std::uint8_t command, std::uint8_t flags, std::uint32_t value);
NetSuperCommand netAcqData(std::uint32_t bufferRemaining, std::uint16_t count, std::uint8_t intId, std::uint8_t status);
NetSubCommand netRegWrite(std::uint8_t address, std::uint8_t value);
NetSubCommand netRegRead(std::uint8_t address, std::uint8_t waitMask = 0, std::uint8_t waitValue = 0,
                         std::uint16_t waitCount = 0);
NetSubCommand netFifoRead(std::uint16_t bytes);
NetSubCommand netFifoWrite(std::uint16_t bytes);
NetSubCommand netDmWrite(std::uint16_t address, std::uint16_t value);
NetSubCommand netDmRead(std::uint16_t address);
NetSubCommand netPmWrite(std::uint16_t address, std::uint32_t value);
NetSubCommand netPmRead(std::uint16_t address);

enum class NetDirection { Request, Response };

// Sub commands that a super command announces (byte 1 of a pass-through).
std::size_t netSubCommandCount(const NetSuperCommand& super);
// Data bytes that follow the fields of a frame going this way.
std::uint32_t netDataLength(NetDirection direction, const NetSuperCommand& super,
                            std::span<const NetSubCommand> subs);

struct NetHeader {
  std::uint8_t type = 0;
  std::uint16_t length = 0;
  std::uint32_t number = 0;
};
NetHeader decodeNetHeader(std::span<const std::uint8_t, kNetHeaderSize> bytes);

// Lays a frame out: header, super command at 8, sub command i at 16 + 8i,
// data. Empty when it would not fit the 16-bit length or the data does not
// match what the fields announce.
std::vector<std::uint8_t> encodeNetFrame(NetDirection direction, std::uint32_t number, const NetSuperCommand& super,
                                         std::span<const NetSubCommand> subs, std::span<const std::uint8_t> data);

// Why a received frame is refused, in the order the checks run; the last
// four: a well-formed frame that does not answer the request it follows.
enum class NetFrameError {
  None,
  NoBytes,
  WrongType,
  WrongNumber,
  TooShort,
  TooFewForSubs,
  LengthMismatch,
  TooLong,
  WrongCommand,
  WrongSubCount,
  WrongSubCommand,
  WrongDataLength
};
// The log text of a refusal ("ReadTransaction: ERROR...").
std::string_view netFrameErrorText(NetFrameError error);

// Checks a header as soon as it is in: type, then transaction number.
NetFrameError checkNetHeader(const NetHeader& header, std::uint8_t expectedType, std::uint32_t expectedNumber);

struct NetFrameView {
  NetSuperCommand super;
  std::vector<NetSubCommand> subs;
  std::size_t dataOffset = 0;
  std::uint32_t dataLength = 0;
};
// Checks a whole frame (header length bytes) and splits it.
NetFrameError parseNetFrame(std::span<const std::uint8_t> frame, NetDirection direction, NetFrameView& out);

// Checks that a parsed response answers the request sent (its super command
// and sub commands as they went out): the same super command, as many sub
// commands, each of the request's type and on its register, FIFO count or
// memory address, and the response data the request asked for. A flash
// command the unit refused (status bit 7) need not carry its data.
NetFrameError checkNetAnswer(const NetSuperCommand& super, std::span<const NetSubCommand> subs,
                             const NetFrameView& answer);

}  // namespace drivers::common
