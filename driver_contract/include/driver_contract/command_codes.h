// Command codes: command n (0 to 41) travels as the device-control code of
// device type 0x5000, function 0x900 + n, buffered, any access.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace driver_contract {

enum class Command : std::uint32_t {
  REG_READ = 0,
  REG_WRITE,
  DDVER,
  DIO_WRITE,
  DIO_READ,
  ADC_CONFIG,
  ADC_START,
  ADC_STOP,
  ADC_ARM,
  ADC_DISARM,
  ADC_SOFTTRIG,
  ADC_STATUS,
  CTR_WRITE,
  CTR_READ,
  CTR_XFER,
  CTR_STATUS,
  CTR_START,
  CTR_STOP,
  DAC_MODE,
  UNKNOWN,
  DAC_WRITE,
  DAC_WRITE_MANY,
  DAC_CONFIG,
  DAC_START,
  DAC_STOP,
  DAC_ARM,
  DAC_DISARM,
  DAC_SOFTTRIG,
  DAC_STATUS,
  DAC_WTFIFO,
  VYX_TEST,
  VYX_ONLINE,
  ADC_STATUS_CHG,
  ADC_HWINFO,
  VYXPCC_OPEN,
  VYXPCC_CLOSE,
  CAL_CONFIG,
  ADC_CHAN_OPT,
  DEV_DSP_CMDS,
  SET_OPTION,
  BLOCK_MEM_IO,
  DEBUG_LOG,
};

inline constexpr std::uint32_t kCommandCount = 42;
inline constexpr std::uint32_t kCommandDeviceType = 0x5000;
inline constexpr std::uint32_t kCommandFunctionBase = 0x900;
inline constexpr std::uint32_t kFirstCommandCode = 0x50002400;
inline constexpr std::uint32_t kLastCommandCode = 0x500024A4;

// CTL_CODE(0x5000, 0x900 + n, METHOD_BUFFERED, FILE_ANY_ACCESS).
constexpr std::uint32_t commandCode(Command command) {
  return (kCommandDeviceType << 16) | ((kCommandFunctionBase + static_cast<std::uint32_t>(command)) << 2);
}
static_assert(commandCode(Command::REG_READ) == kFirstCommandCode);
static_assert(commandCode(Command::DEBUG_LOG) == kLastCommandCode);

// The command a code names; nullopt outside the range or off a multiple of 4.
constexpr std::optional<Command> commandFromCode(std::uint32_t code) {
  if (code < kFirstCommandCode || code > kLastCommandCode || (code - kFirstCommandCode) % 4 != 0) return std::nullopt;
  return static_cast<Command>((code - kFirstCommandCode) / 4);
}

// The command's own name ("DEBUG_LOG" for 41); "" beyond the table.
std::string_view commandName(Command command);
// The name the drivers print in their log: their name table stops at 40, so
// 41 and above print as "Unknown".
std::string_view commandLogName(std::uint32_t index);

}  // namespace driver_contract
