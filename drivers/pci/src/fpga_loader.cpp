#include "drivers/pci/fpga_loader.h"

#include "kernel/timing.h"

namespace drivers::pci {
namespace {

constexpr LONGLONG kPauseTicks = 200'000;  // 20 ms in 100-ns units
constexpr ULONG kFixedPacingMicroseconds = 14;

void pause() {
  LARGE_INTEGER interval{};
  interval.QuadPart = -kPauseTicks;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

void writeControl(const BoardRegisters& registers, std::uint32_t value) {
  registers.writeBridge32(bridge::kControl, value);
  pause();
}

// True when the condition held within 20 ms of host time.
template <typename Condition>
bool pollFor20ms(Condition condition) {
  const ULONGLONG deadline = KeQueryInterruptTime() + kPauseTicks;
  do {
    if (condition()) return true;
  } while (KeQueryInterruptTime() < deadline);
  return condition();
}

bool pollCPLD(const BoardRegisters& registers, std::uint16_t mask) {
  if (!pollFor20ms([&] { return (registers.readCpld() & mask) == mask; })) return false;
  pause();
  return true;
}

bool pollFPGADone(const BoardRegisters& registers) {
  return pollFor20ms([&] { return (registers.readBridge32(bridge::kControl) & bridge::kFpgaDone) != 0; });
}

void waitForCPLD(const BoardRegisters& registers) {
  for (unsigned i = 0; i < fpga::kBusyPolls; ++i) {
    if ((registers.readCpld() & cpld::kReady) != 0) return;
  }
}

class Pacer {
 public:
  Pacer(const BoardRegisters& registers, bool handshaking) : registers_(registers), handshaking_(handshaking) {}
  void operator()() const {
    if (handshaking_) {
      waitForCPLD(registers_);
    } else {
      KeStallExecutionProcessor(kFixedPacingMicroseconds);
    }
  }

 private:
  const BoardRegisters& registers_;
  bool handshaking_;
};

bool loadPass(const BoardRegisters& registers, std::span<const std::uint8_t> image, bool& handshaking) {
  resetLocalBus(registers);
  reloadPLX(registers);
  pulseProgPin(registers);
  if (!pollCPLD(registers, cpld::kAccepting)) return false;
  if (cpld::version(registers.readCpld()) == cpld::kHandshakingVersion) handshaking = true;
  const std::optional<std::size_t> sync = findFpgaSync(image);
  if (!sync) return false;
  const Pacer pace(registers, handshaking);
  pace();
  if (!registers.writeCpld(0xFF20)) return false;
  const std::span<const std::uint8_t> data = image.subspan(*sync + 2);
  for (std::size_t k = 0; k + 1 < data.size(); k += 2) {
    pace();
    if (!registers.writeCpld(static_cast<std::uint16_t>(data[k] << 8 | data[k + 1]))) return false;
  }
  return pollFPGADone(registers);
}

}  // namespace

std::optional<std::size_t> findFpgaSync(std::span<const std::uint8_t> image) {
  for (std::size_t i = 0; i + 1 < image.size(); ++i) {
    if (image[i] == 0xFF && image[i + 1] == 0x20) return i;
  }
  return std::nullopt;
}

void resetLocalBus(const BoardRegisters& registers) {
  writeControl(registers, bridge::kControlBase | bridge::kResetLocalBus);
  writeControl(registers, bridge::kControlBase);
}

void reloadPLX(const BoardRegisters& registers) {
  writeControl(registers, bridge::kControlBase);
  writeControl(registers, bridge::kControlBase | bridge::kReloadConfig);
  writeControl(registers, bridge::kControlBase);
}

void pulseProgPin(const BoardRegisters& registers) {
  writeControl(registers, bridge::kControlBase | bridge::kProgramPin);
  writeControl(registers, bridge::kControlBase);
}

NTSTATUS checkForEEPROM(const BoardRegisters& registers) {
  return (registers.readBridge32(bridge::kControl) & bridge::kEepromFitted) != 0 ? STATUS_SUCCESS
                                                                                 : STATUS_DEVICE_DOES_NOT_EXIST;
}

NTSTATUS loadFpga(const BoardRegisters& registers, std::span<const std::uint8_t> image) {
  bool handshaking = false;
  for (unsigned pass = 0; pass < kFpgaLoadPasses; ++pass) {
    const bool loaded = loadPass(registers, image, handshaking);
    if (loaded || pass + 1 == kFpgaLoadPasses) {
      resetLocalBus(registers);
      reloadPLX(registers);
    }
    if (loaded) return STATUS_SUCCESS;
  }
  return STATUS_DEVICE_CONFIGURATION_ERROR;
}

}  // namespace drivers::pci
