// The unit's digital ports and the DIO_WRITE and DIO_READ commands.
#include "driver_contract/command_views.h"
#include "driver_contract/error_numbers.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/modules.h"

namespace drivers::portable::tremolux {
namespace {

using namespace driver_contract::record_views;

// Register that takes the port mode; it is written with the whole config byte, never with the mode
// bits alone.
constexpr std::uint32_t kPortConfigRegister = 12;
constexpr std::uint8_t kModeBits = 0xF9;  // keeps all but bits 1..2
// Each mode lies wholly within bits 1..2, the bits that kModeBits clears: 4 sets bit 2, 2 sets bit
// 1 and 0 leaves both clear.
constexpr std::uint8_t kEightBitPorts = 4, kWideOutput = 2, kWideInput = 0;
// An 8-bit port n sits at 0x3400 + n, so ports 0 to 31 cover 0x3400 to 0x341F. The 16-bit port
// shares 0x3400 with port 0, and the mode selected beforehand tells the two apart.
constexpr std::uint16_t kPortBase = 0x3400;
constexpr std::uint32_t kEightBitPortCount = 32;
constexpr std::uint32_t kType25Output = 13;
constexpr std::uint32_t kDigitalLog = logcat::kAcquisition | logcat::kParams;  // 0x100100

// Merges the mode into the engine's copy of the config byte, so the other bits go back to the unit
// unchanged. With a copy of 0x83 and mode 4, 0x83 & 0xF9 is 0x81 and the byte written is 0x85. The
// mode is not masked here, so it must hold nothing outside bits 1..2.
void selectMode(Unit& unit, std::uint8_t mode) {
  std::uint8_t& config = engineOf(unit).digital.portConfig;
  config = static_cast<std::uint8_t>((config & kModeBits) | mode);
  writeRegister(unit, kPortConfigRegister, config);
}

}  // namespace

// Ports below 32 are 8-bit ports; a higher number means the 16-bit port, which only the 516 family
// has. On other units such a port writes nothing and reports nothing.
void devDigWrite(Unit& unit, std::uint32_t port, std::uint16_t value) {
  const bool family516 = engineOf(unit).family516();
  if (port < kEightBitPortCount) {
    if (family516) {
      selectMode(unit, kEightBitPorts);
      unit.log().print(kDigitalLog, "devDigWrite: writing 0x%04x to the 8-bit port address %u on a 516\n",
                       static_cast<unsigned>(value << 8 & 0xFFFF), port);
    }
    // An 8-bit port takes its data in the upper byte of the word: 0x12A5 goes out as 0xA500, the
    // value's own upper byte being dropped.
    dspWriteDM(unit, static_cast<std::uint16_t>(kPortBase + port), static_cast<std::uint16_t>(value << 8), true);
  } else if (family516) {
    selectMode(unit, kWideOutput);
    unit.log().print(kDigitalLog, "devDigWrite: writing 0x%04x to the 16-bit port on a 516\n", value);
    dspWriteDM(unit, kPortBase, value, true);
  }
}

std::uint16_t devDigRead(Unit& unit, std::uint32_t port) {
  const bool family516 = engineOf(unit).family516();
  if (port < kEightBitPortCount) {
    if (family516) selectMode(unit, kEightBitPorts);
    const auto value = static_cast<std::uint16_t>(dspReadDM(unit, static_cast<std::uint16_t>(kPortBase + port)) >> 8);
    unit.log().print(kDigitalLog, "devDigRead: read 0x%02x from the 8-bit input port\n", value);
    return value;
  }
  // The caller cannot tell this 0 from a port that really reads 0.
  if (!family516) return 0;
  selectMode(unit, kWideInput);
  const std::uint16_t value = dspReadDM(unit, kPortBase);
  unit.log().print(kDigitalLog, "devDigRead: read 0x%04x from the 16-bit input port on a 516\n", value);
  return value;
}

// Kind 13 is the output byte of a type-25 module, addressed by its channel.
void dioWrite(Unit& unit, Record& record) {
  // The module has its own mask handling and error code; this path neither uses nor changes the
  // shadow.
  if (record[DigitalIo::group] == kType25Output) {
    record.errorCode() = setType25Output(unit, record[DigitalIo::port], static_cast<std::uint8_t>(record[DigitalIo::value]),
                                         static_cast<std::uint8_t>(record[DigitalIo::mask]));
    return;
  }
  std::uint16_t& shadow = engineOf(unit).digital.outputShadow;
  const auto mask = static_cast<std::uint16_t>(record[DigitalIo::mask]);
  // Bits outside the mask keep their last written state. With shadow 0x00F0, mask 0x000F and value
  // 0x0035 the result is 0x00F0 | 0x0005 = 0x00F5.
  const auto value = static_cast<std::uint16_t>((shadow & ~mask) | (record[DigitalIo::value] & mask));
  devDigWrite(unit, record[DigitalIo::port], value);
  shadow = value;
}

// The type-25 output cannot be read back: 43.
void dioRead(Unit& unit, Record& record) {
  if (record[DigitalIo::group] == kType25Output) {
    record.errorCode() = driver_contract::err::kNotSupportedBoard;
    return;
  }
  record[DigitalIo::value] = devDigRead(unit, record[DigitalIo::port]);
}

}  // namespace drivers::portable::tremolux
