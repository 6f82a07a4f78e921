// The Tremolux engine's part of a unit's context: the signal-processor
// link, the unit's family and switches, the sample FIFO's standing state and
// the acquisition settings. The shell makes a fresh one at every open.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "driver_contract/command_record.h"
#include "drivers/common/log/log_categories.h"
#include "drivers/common/net/net_link.h"
#include "drivers/common/shell/unit_family.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "drivers/portable/tremolux/calibration.h"
#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/dsp_link.h"
#include "drivers/portable/tremolux/memories.h"
#include "drivers/portable/tremolux/modules.h"
#include "drivers/portable/tremolux/program.h"

namespace drivers::portable::tremolux {

using Record = driver_contract::CommandRecord;
namespace logcat = common::logcat;

// Error numbers of this family besides the shared ones.
namespace err {
inline constexpr std::uint32_t kRefused = 52;  // DEV_DSP_CMDS sub-command not served
}

// Unit registers the engine addresses by name.
namespace reg {
inline constexpr std::uint32_t kPacer0 = 0, kPacer1 = 1, kPacer2 = 2;
inline constexpr std::uint32_t kStatus = 4;  // event status; read to flush a write
inline constexpr std::uint32_t kControl = 5;
inline constexpr std::uint32_t kMailbox = 6;
inline constexpr std::uint32_t kTriggerFlags = 7;
inline constexpr std::uint32_t kTriggerPolarity = 13;
inline constexpr std::uint32_t kTriggerEvent = 19;
}  // namespace reg

// Card types of the /516 family's main units; every other type is a /512.
constexpr bool isFamily516(std::uint32_t cardType) {
  return cardType == 15 || cardType == 17 || cardType == 26 || cardType == 27;
}

// The sample FIFO's standing state (command shadow, type, size).
struct FifoState {
  std::uint16_t commandShadow = 0x4000;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  std::uint32_t halfFullLevel = 0;
  bool finiteMode = false;
  bool keepOnDisarm = false;
};

inline constexpr std::size_t kScanTableEntries = 128;
inline constexpr std::size_t kTriggerChannels = 72;
inline constexpr std::size_t kOperatorChars = 72;  // with the terminating zero
inline constexpr std::uint32_t kMaxChanCount = 512;

struct Period {
  std::uint32_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const Period&, const Period&) = default;
};

struct ScanSlot {
  std::uint16_t channel = 0;
  std::uint8_t gain = 0;
  bool flagBit1 = false;
  std::uint32_t flags = 0;  // /516 family only
};

struct TriggerChannel {
  std::uint16_t channel = 0;
  std::uint8_t gain = 0, polarity = 0, sense = 0;
  std::int32_t low = 0, high = 0;
};

// What ADC_CONFIG recorded; the program is generated from it at the next arm.
struct AcqSettings {
  std::uint8_t mode = 0;
  std::uint32_t preCount = 0, postCount = 0;
  Period post, pre;
  std::uint32_t clockSource = 0;
  std::uint32_t externalDivisor = 1;
  std::array<ScanSlot, kScanTableEntries> scan{};
  std::uint32_t chanCount = 0;  // as requested; at most kScanTableEntries are stored
  std::uint32_t triggerIndex = 0;
  bool immediate = false;
  std::uint32_t triggerLevel = 0, hysteresis = 0, sense = 0;
  std::uint16_t patternValue = 0, patternMask = 0;
  std::uint8_t patternMode = 0;
  std::array<TriggerChannel, kTriggerChannels> triggerChannels{};
  std::uint32_t triggerCount = 0;  // as requested
  std::string operatorText;        // at most kOperatorChars - 1 characters
  bool reconfigure = false;
};

struct Tremolux final : common::EnginePart {
  DspLinkState dsp;
  std::unique_ptr<common::NetLink> net;
  // The main unit's card type (Part of the identification); decides the family.
  std::uint32_t mainCardType = 0;
  bool family516() const { return isFamily516(mainCardType); }
  // Switches DEV_DSP_CMDS sets.
  std::uint8_t inputMode = 0;
  std::uint32_t programVariant = 1, triggerSwap = 0, triggerPattern = 0;
  bool optionCalibration = false;
  CalibrationSwitches calibration;
  bool dspFailure = false;
  std::uint8_t frontEndSetting = 0;
  std::uint32_t externalClockSetting = 1;
  std::uint8_t savedTriggerFlags = 0;  // register 7 as the last disarm found it
  FifoState fifo;
  AcqSettings acq;
  AcqSettings settingsBeforeReadBack;  // given back when the expansion read-back ends
  ProgramState program;
  ChannelBlocks blocks;
  AcqRun run;
  ModuleBlocks modules;
  ImageStore images;
  DigitalPorts digital;
};

inline Tremolux& engineOf(Unit& unit) { return unit.enginePart<Tremolux>(); }

}  // namespace drivers::portable::tremolux
