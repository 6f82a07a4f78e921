// One open instance of VYXPCC: a client's binding to one card, with the
// card's engine, its virtualised interrupt, the caller's locked buffer and
// the transfer steps it has scheduled as global events. Every step and
// every interrupt reaches the instance it belongs to, whichever instance a
// command was last served on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine.h"
#include "vmm/vpicd.h"
#include "vmm/vwin32.h"

namespace drivers::pccard {

// The client a request comes from: its handle to the VxD and its process.
struct Client {
  std::uint32_t deviceHandle = 0;
  std::uint32_t process = 0;
  bool operator==(const Client&) const = default;
};

class VxdCard final : public CardShell {
 public:
  VxdCard(const Client& client, std::string aliasName);
  ~VxdCard() override;
  VxdCard(const VxdCard&) = delete;
  VxdCard& operator=(const VxdCard&) = delete;

  const Client& client() const { return client_; }
  const std::string& aliasName() const { return aliasName_; }
  Engine& engine() { return engine_; }

  // The card at its node's resources: the interrupt virtualised and
  // unmasked, the FIFO measured and programmed, the card checked. False
  // when any step fails; whatever was done is undone then.
  bool bringUp(std::uint16_t ioBase, std::uint32_t interrupt);

  // ADC_START and ADC_STOP of this instance.
  void startTransfer(CommandRecord& record);
  void stopTransfer();

  // The instance's end: a running transfer stopped and disarmed, its buffer
  // unlocked, the interrupt given back, and no step left to run.
  void shutDown();

  // CardShell
  void queueStep() override;
  void releaseBuffer() override;
  void stepEnded() override;
  std::uint64_t speedClock() override;
  std::uint32_t samplesPerSecond(std::uint32_t samples, std::uint64_t begin, std::uint64_t end) override;

 private:
  static bool onInterrupt(vmm::IrqHandle irq, vmm::VmHandle vm, void* refData);
  void giveInterruptBack();

  Client client_;
  std::string aliasName_;
  vmm::IrqHandle irq_ = nullptr;
  // The client's event named by the last ADC_START (0: none).
  std::atomic<vmm::Ring0Event> clientEvent_{0};
  std::uint32_t lockedGlobal_ = 0;
  std::uint32_t lockedBytes_ = 0;
  std::atomic<int> stepsScheduled_{0};
  Engine engine_;
};

}  // namespace drivers::pccard
