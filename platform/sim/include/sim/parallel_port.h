// The PC parallel port at a base address: data, status and control
// registers; EPP address and data registers at base + 3 and base + 4 to 7;
// ECP configuration registers A and B and the extended control register at
// base + 0x400 to 0x402, with the 16-byte FIFO of the ECR's FIFO modes.
//
// The port's hardware runs in no time: what its FIFO owes the unit, or the
// unit owes the FIFO, is settled at the next register access. EPP registers
// answer in the ECR's SPP, byte and EPP modes (and always on a port without
// ECP). In the ECR's FIFO and ECP modes the hardware owns the strobe and
// auto-feed lines: the unit keeps seeing them as they were when the mode
// was entered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "sim/bus.h"
#include "sim/parallel_unit.h"

namespace sim {

struct ParallelPortConfig {
  std::uint32_t base = 0x378;
  std::uint32_t irq = 7;                    // 0: none
  std::optional<std::uint32_t> dmaChannel;  // for ECP transfers; reported, not used by the port
  bool epp = true;
  bool ecp = true;
  // The EPP data register also decodes base + 5 to + 7, so 16- and 32-bit
  // EPP cycles work; false: only base + 4 answers (the others read 0xFF).
  bool eppWideData = true;
  friend bool operator==(const ParallelPortConfig&, const ParallelPortConfig&) = default;
};

// Failure knobs of the cable.
enum class CableFault : std::uint8_t {
  None,
  Unplugged,      // nothing on the cable: status lines float, EPP cycles time out
  LostHandshake,  // the unit stops answering: status frozen, nothing reaches it
};

class ParallelPort final : private BytePortHandler {
 public:
  static constexpr std::size_t kFifoDepth = 16;

  // Claims the port's registers; throws BusError when they are taken.
  ParallelPort(Bus& bus, const ParallelPortConfig& config);
  ~ParallelPort() override;
  ParallelPort(const ParallelPort&) = delete;
  ParallelPort& operator=(const ParallelPort&) = delete;

  const ParallelPortConfig& config() const { return config_; }
  // Registers decoded at the base: 8 with EPP, else 4.
  std::uint32_t span() const { return config_.epp ? 8 : 4; }
  // Registers decoded at base + 0x400 (0 without ECP).
  std::uint32_t ecpSpan() const { return config_.ecp ? 3 : 0; }

  // Plugs a unit into the cable (nullptr unplugs it). The unit must stay
  // alive while plugged in.
  void attach(ParallelUnit* unit);
  ParallelUnit* unit() const;

  void setFault(CableFault fault);
  CableFault fault() const;

  // A unit that takes its time: while held, every access to the port's
  // registers waits until release(), so a caller's test of it lasts exactly
  // as long as the test wants. heldAccesses(): accesses waiting now.
  void hold();
  void release();
  std::size_t heldAccesses() const;

  // The unit pulses its acknowledge line: an interrupt when the host has
  // enabled it (control bit 4) and the port has a line.
  void pulseAck();
  // The unit asks for service and holds its request on the acknowledge
  // line until the port passes it on: at once while the host has the
  // port's interrupt enabled, else when the host next enables it.
  void requestAck();

  // For tests.
  lpt::EcrMode ecrMode() const;
  std::size_t fifoLevel() const;

 private:
  struct FifoByte {
    std::uint8_t value;
    bool command;
  };

  // BytePortHandler
  std::uint8_t readByte(std::uint32_t port) override;
  void writeByte(std::uint32_t port, std::uint8_t value) override;
  void readPortBuffer(std::uint32_t port, AccessWidth width, void* out, std::uint32_t count) override;

  // Returns once the port is not held.
  void waitWhileHeld();
  bool linked() const;
  // Passes a held acknowledge request on when the interrupt is enabled.
  void passAckRequest();
  bool reverse() const;
  bool eppDecoded() const;
  bool fifoMode() const;
  std::uint8_t unitControl() const;
  // Tells the unit the control lines when they changed, or always.
  void tellControl(bool always = false);

  std::uint8_t readData();
  std::uint8_t readStatus();
  std::uint8_t readControl();
  std::uint8_t eppRead(EppRegister reg);
  void writeData(std::uint8_t value);
  void writeControl(std::uint8_t value);
  void eppWrite(EppRegister reg, std::uint8_t value);

  // ECP part (parallel_port_ecp.cpp).
  std::uint8_t readEcp(std::uint32_t offset);
  void writeEcp(std::uint32_t offset, std::uint8_t value);
  void writeEcr(std::uint8_t value);
  std::uint8_t configB() const;
  void pushFifo(std::uint8_t value, bool command);
  void serviceFifo();

  Bus& bus_;
  const ParallelPortConfig config_;

  mutable std::recursive_mutex lock_;
  ParallelUnit* unit_ = nullptr;
  CableFault fault_ = CableFault::None;
  std::uint8_t frozenStatus_ = 0;
  std::uint8_t data_ = 0;
  // At power-up the printer is selected and not being reset.
  std::uint8_t control_ = lpt::kControlInit | lpt::kControlSelectIn;
  std::atomic<std::uint8_t> controlForIrq_{lpt::kControlInit | lpt::kControlSelectIn};
  std::atomic<bool> ackRequested_{false};  // a request waiting for the interrupt enable
  std::optional<std::uint8_t> toldControl_;  // what the unit last saw
  bool timeout_ = false;
  lpt::EcrMode mode_ = lpt::EcrMode::Spp;
  std::uint8_t ecrFlags_ = 0x14;  // bits 4-2: error interrupt off, service interrupt off
  std::uint8_t heldLines_ = 0;    // strobe and auto-feed as the FIFO modes found them
  std::deque<FifoByte> fifo_;

  Claim registers_;
  Claim ecpRegisters_;

  mutable std::mutex holdLock_;
  std::condition_variable holdReleased_;
  bool held_ = false;
  std::size_t heldAccesses_ = 0;
};

}  // namespace sim
