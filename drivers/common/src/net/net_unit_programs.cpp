// Register programs of mode 7 that check the link and read the serial
// EEPROM: each one pass-through transaction built before it is sent.
#include "drivers/common/net/net_unit_ops.h"

namespace drivers::common {

namespace {

// Register command words of the unit registers these programs touch.
constexpr std::uint16_t kReadStatus = 0x4C0B;   // read 4
constexpr std::uint16_t kWriteMailbox = 0x060B;  // write 6
constexpr std::uint16_t kReadMailbox = 0x6C0B;   // read 6
constexpr std::uint16_t kWriteEeprom = 0x070B;   // write 7
constexpr std::uint16_t kReadEeprom = 0x7C0B;    // read 7

constexpr std::uint8_t kFlush = 0xFF;
constexpr std::uint8_t kMailboxFull = 0x20;  // register 4: a mailbox byte waits for the host
constexpr std::uint8_t kClock = 0x80;
constexpr std::uint8_t kData = 0x40;
constexpr std::uint8_t kClockAndData = kClock | kData;

}  // namespace

NetRegisterProgram netTestCommProgram() {
  return {{kReadStatus, kWriteMailbox, kReadStatus, kReadMailbox, kReadStatus}, {0, kFlush, 0, 0, 0}};
}

bool netTestCommPassed(std::span<const std::uint8_t> results) {
  if (results.size() != 5) return false;
  const auto full = [&](std::size_t step) { return (results[step] & kMailboxFull) != 0; };
  return results[3] == kFlush && !full(0) && full(2) && !full(4);
}

int tcpTestComm(NetLink& link) {
  NetRegisterProgram program = netTestCommProgram();
  if (!NT_SUCCESS(zntTcpLptIO(link, program.words, program.bytes))) return 1;
  return netTestCommPassed(program.bytes) ? 0 : 1;
}

NetRegisterProgram netEepromReadProgram(std::uint8_t shadow, bool acknowledge) {
  NetRegisterProgram program;
  const auto write = [&](std::uint8_t value) {
    program.words.push_back(kWriteEeprom);
    program.bytes.push_back(value);
  };
  for (int bit = 0; bit < 8; ++bit) {
    write(static_cast<std::uint8_t>(shadow | kData));
    write(static_cast<std::uint8_t>(shadow | kClockAndData));
    program.words.push_back(kReadEeprom);
    program.bytes.push_back(0);
    shadow = static_cast<std::uint8_t>((shadow & ~kClock) | kData);
    write(shadow);
  }
  const std::uint8_t ack = acknowledge ? static_cast<std::uint8_t>(shadow & ~kClockAndData) : shadow;
  write(ack);
  write(static_cast<std::uint8_t>(ack | kClock));
  write(static_cast<std::uint8_t>(ack & ~kClock));
  return program;
}

std::uint8_t tcpEepromReadByte(NetLink& link, std::uint8_t& shadow, bool acknowledge) {
  NetRegisterProgram program = netEepromReadProgram(shadow, acknowledge);
  shadow = program.bytes.back();
  if (!NT_SUCCESS(zntTcpLptIO(link, program.words, program.bytes))) return 0;
  std::uint8_t value = 0;
  for (std::size_t step = 0; step < program.words.size(); ++step) {
    if (program.words[step] == kReadEeprom)
      value = static_cast<std::uint8_t>(value << 1 | ((program.bytes[step] & kData) ? 1 : 0));
  }
  return value;
}

}  // namespace drivers::common
