// BoardDeviceContext: the device extension of one board's device object.
// The two DMA rings come first so that they lie in the extension's
// non-paged, physically addressed memory.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/common/calibration/calibration_memory.h"
#include "drivers/common/engine/engine_mutex.h"
#include "drivers/pci/acquisition_state.h"
#include "drivers/pci/board_registers.h"
#include "drivers/pci/board_table.h"
#include "drivers/pci/board_thread.h"
#include "drivers/pci/counters_state.h"
#include "drivers/pci/output_state.h"
#include "kernel/bus_types.h"
#include "kernel/dpc.h"
#include "kernel/event.h"
#include "kernel/interrupt.h"
#include "kernel/file_lock.h"

namespace drivers::pci {

inline constexpr std::size_t kRingSamples = 0x20000;  // 256 KB of 16-bit samples
inline constexpr std::size_t kRingBytes = kRingSamples * 2;
inline constexpr std::size_t kDmaDescriptors = 68;

struct DmaDescriptor {
  std::uint32_t pciAddress;
  std::uint32_t localAddress;
  std::uint32_t byteCount;
  std::uint32_t next;
};

// The calibration memory's hardware half on this board: the EEPROM phase
// and data registers and the reference DACs of the FPGA.
class BoardCalibrationHardware final : public common::calibration::CalibrationHardware {
 public:
  explicit BoardCalibrationHardware(const BoardRegisters& registers) : registers_(registers) {}
  void writeEepromPhase(std::uint16_t phase) override;
  void writeEepromData(std::uint16_t data) override;
  std::uint16_t readEepromData() override;
  void writePositiveReference(std::uint8_t value) override { registers_.writePosRefDac(value); }
  void writeNegativeReference(std::uint8_t value) override { registers_.writeNegRefDac(value); }

 private:
  const BoardRegisters& registers_;
};

struct BoardDeviceContext {
  BoardDeviceContext(std::uint32_t index, const BoardEntry& board);
  ~BoardDeviceContext();
  BoardDeviceContext(const BoardDeviceContext&) = delete;
  BoardDeviceContext& operator=(const BoardDeviceContext&) = delete;

  std::array<std::uint16_t, kRingSamples> acqRing{};
  std::array<DmaDescriptor, kDmaDescriptors> acqDescriptors{};
  std::array<std::uint16_t, kRingSamples> outRing{};
  std::array<DmaDescriptor, kDmaDescriptors> outDescriptors{};

  std::uint32_t boardIndex;
  // Served by the VxD: ADC_STATUS_CHG answers at once (nothing signals a
  // change there) and a serial number of 0 is spelled "0".
  bool vxdBuild = false;
  BoardEntry entry;
  Capabilities capabilities;
  std::uint32_t location;

  std::u16string deviceName;
  std::u16string linkName;
  bool linkCreated = false;
  bool busReported = false;
  INTERFACE_TYPE busType = InterfaceTypeUndefined;
  ULONG busNumber = 0;

  std::uint8_t configRegs[256]{};
  void* bridgeWindow = nullptr;
  void* fpgaWindow = nullptr;
  BoardRegisters registers;
  BoardCalibrationHardware calibrationHardware{registers};
  common::calibration::CalibrationMemory calibration;

  // Each engine's state is shared by its request handlers and its step
  // under the engine's own lock, so one engine never waits for the other.
  // The VxD makes them the manager's mutexes at the engines' start-up and
  // destroys them at shut-down.
  common::EngineMutex acquisitionLock;
  common::EngineMutex outputLock;
  AcquisitionState acquisition;
  CountersState counters;
  OutputState output;
  KEVENT statusChangeEvent{};

  // One opener at a time, in this process and across processes.
  std::atomic<bool> open{false};
  kernel::CrossProcessLock openLock;

  // The NT driver gives each engine a thread, the VxD an event chain.
  std::unique_ptr<BoardWorker> acquisitionWorker;
  std::unique_ptr<BoardWorker> outputWorker;
  // The acquisition DMA's interrupt (null when it could not be connected:
  // the thread's polling then moves the data alone) and the deferred call
  // that wakes the thread.
  KINTERRUPT* acquisitionInterrupt = nullptr;
  KDPC acquisitionDpc{};
  std::atomic<bool> acquisitionInterruptMasked{false};  // by the service routine, until the step
  std::atomic<bool> acquisitionDmaRunning{false};
  std::atomic<bool> outputDmaRunning{false};
};

}  // namespace drivers::pci
