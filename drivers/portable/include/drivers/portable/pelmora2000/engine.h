// The Pelmora/2000 engine's part of a unit's context: capabilities,
// acquisition configuration and run state, output, digital and counter
// records, the calibration memory, and the network transport of a network
// unit. The shell makes a fresh one at every open.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "driver_contract/event_record.h"
#include "drivers/common/engine/acq_status.h"
#include "drivers/common/calibration/calibration_memory.h"
#include "drivers/common/net/command_side_watch.h"
#include "drivers/common/net/net_link.h"
#include "drivers/common/host/os_sync.h"
#include "drivers/common/shell/unit_family.h"
#include "drivers/common/requests/user_buffer.h"
#include "drivers/portable/pelmora2000/registers.h"
#include "kernel/event.h"
#include "kernel/mutex.h"

namespace drivers::portable::pelmora2000 {

using Record = driver_contract::CommandRecord;

inline constexpr std::uint32_t kDeviceType = 23;
inline constexpr std::uint32_t kRingSamples = 0x20000;
inline constexpr std::uint32_t kFifoDrainBlock = 2048;
inline constexpr std::uint32_t kMaxDrainPasses = 10;
inline constexpr std::uint32_t kEventPeriodMs = 20;
inline constexpr std::uint32_t kOptionMemorySamples = 0x40000;
inline constexpr std::uint32_t kOutputCount = 4;
inline constexpr std::uint8_t kPxm46Answer = 0x46;

// The six values that switch the FPGA's FIFO to test input (register 119);
// shared with the simulated unit. 0xFFFF leaves test input.
inline constexpr std::array<std::uint16_t, 6> kFifoTestInputSequence = {0x7E57, 0x0119, 0x7E57, 0x0119, 0xA55A, 0x5AA5};

// Debug-mask bits that switch the FPGA's test data on and check it.
inline constexpr std::uint32_t kTestDataSourceMask = 0x08000400;
inline constexpr std::uint32_t kTestDataCheckMask = 0x08000010;

struct Capabilities {
  bool analogInput = false;
  bool analogOutput = false;
  bool digitalIo = false;
  bool counters = false;
  std::uint32_t outputs = 0;
};

// One event (start 0, stop 1): the caller's record, the phase's counts and
// what the step has seen.
struct EventBlock {
  driver_contract::EventRecord event;
  std::uint32_t phaseScans = 0;
  std::uint32_t remaining = 0;
  bool edgeArmed = false;
  bool softTrig = false;
  bool hwSeen = false;
  std::uint32_t eventScan = 0;

  std::uint32_t type() const { return event.type; }
  std::uint32_t condition() const { return event.condition; }
  std::uint32_t level() const { return event.level; }
  std::uint32_t hysteresis() const { return event.hysteresis; }
  std::uint32_t position() const { return event.position; }
  bool signedCompare() const { return event.signedCompare(); }
};

inline constexpr std::uint32_t kStopNone = 0xFFFFFFFF;  // continuous mode
inline constexpr std::uint32_t kStopByCount = 10;

struct AcqConfig {
  bool configured = false;
  std::uint32_t scanLength = 0;
  std::uint32_t mode = 0;
  std::uint32_t clockSource = 0;
  std::uint16_t divisorHigh = 0;
  std::uint32_t divisorLow = 0;
  std::uint16_t select = 0;
  std::array<std::uint16_t, 4> scannedCounters{};
  std::array<EventBlock, 2> events{};
  std::uint16_t hwTrigControl = 0;
};

struct AcqRun {
  std::vector<std::uint16_t> ring = std::vector<std::uint16_t>(kRingSamples);
  std::uint32_t fifoWrite = 0;
  std::uint32_t readPos = 0;
  std::uint32_t ringScans = 0;
  std::atomic<bool> armed{false};
  int phase = 0;
  std::uint32_t current = 0;
  std::uint32_t previous = 0;
  std::uint32_t accumulator = 0;
  std::uint32_t scansInRing = 0;
  std::atomic<std::uint32_t> pending{0};  // read by ADC_STATUS without the run lock
  bool lastSample = false;
  bool lastSampleAsked = false;  // by ADC_START, from the start of the run
  std::uint32_t eventPtr = 0;
  // The caller's buffer while the transfer is active.
  std::unique_ptr<common::UserBufferLock> user;
  std::uint32_t userSize = 0;
  std::uint32_t userPos = 0;
  std::uint32_t userScans = 0;
  bool circular = false;
  std::uint32_t transferred = 0;
  std::uint16_t nextRamp = 0;
  common::StatusWords working{};
};

struct OutputChannel {
  std::uint32_t mode = 0;
  std::uint16_t control = 0;
  std::unique_ptr<common::UserBufferLock> buffer;
  std::uint32_t size = 0;
};

struct OutputState {
  std::array<OutputChannel, kOutputCount> channels;
  std::uint32_t updateMode = 0;
  std::uint32_t updateCount = 0;
  std::uint32_t triggerSource = 0;
  std::uint32_t clockSource = 0;
  std::uint16_t divisor = 0;
  std::uint16_t select = 0;
  std::uint32_t waveformLength = 0;
  std::uint32_t status = 0;
  std::uint32_t error = 0;
  std::atomic<bool> startWithAcquisition{false};
  std::uint32_t stopCount = 0;
  std::uint32_t staged = 0;  // samples interleaved at the last arm
  std::vector<std::uint16_t> staging;
};

struct CounterRecord {
  std::uint16_t base = 0;
  bool cascade = false;
  std::uint32_t settingA = 0;
  std::uint32_t edge = 1;
  std::uint32_t run = 0;
};
struct TimerRecord {
  std::uint16_t base = 0;
  std::uint16_t divisor = 0;
  std::uint32_t enable = 0;
};

struct DigitalState {
  std::array<std::uint16_t, 4> unitPorts{};
  std::array<std::uint16_t, 32> expansionPorts{};
  std::uint16_t highSpeed = 0;
  std::uint16_t highSpeedControl = 0;
  std::array<CounterRecord, 5> counters{};
  std::array<TimerRecord, 3> timers{};
};

// The calibration memory's hardware half: registers 27 and 92 and the
// reference DACs of register 22.
class UnitCalibrationHardware final : public common::calibration::CalibrationHardware {
 public:
  explicit UnitCalibrationHardware(Unit& unit) : unit_(unit) {}
  void writeEepromPhase(std::uint16_t phase) override { setCalEepromControl(unit_, phase); }
  void writeEepromData(std::uint16_t data) override { writeCalEeprom(unit_, data); }
  std::uint16_t readEepromData() override { return readCalEeprom(unit_); }
  void writePositiveReference(std::uint8_t value) override { writePosRefDac(unit_, value); }
  void writeNegativeReference(std::uint8_t value) override { writeNegRefDac(unit_, value); }

 private:
  Unit& unit_;
};

struct Pelmora2000 final : common::EnginePart {
  Pelmora2000();
  ~Pelmora2000() override;

  // Made again in the unit's form before each bring-up selects a protocol,
  // released when the bring-up fails and at teardown.
  common::OsMutex registerMutex;
  KEVENT statusChange{};
  // Guards the run state between the command requests and the event step;
  // taken before the register lock, never the other way round.
  std::recursive_mutex runLock;
  Capabilities caps;
  std::uint32_t serialNumber = 0xFFFFFFFF;
  AcqConfig config;
  AcqRun run;
  OutputState output;
  DigitalState digital;
  std::unique_ptr<UnitCalibrationHardware> calHardware;
  std::unique_ptr<common::calibration::CalibrationMemory> calibration;
  std::unique_ptr<common::NetLink> net;
  // The step's questions to a streaming unit's command side; under the run lock.
  common::CommandSideWatch commandSide;
};

inline Pelmora2000& engineOf(Unit& unit) { return unit.enginePart<Pelmora2000>(); }

}  // namespace drivers::portable::pelmora2000
