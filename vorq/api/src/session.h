// What the library keeps for one open device: the settings that the
// acquisition calls gather until the arm sends them, the transfer buffer the
// driver writes into, and how far the caller has read it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "driver_contract/scan_entry.h"
#include "kernel/caller_buffers.h"
#include "kernel/nt_types.h"
#include "vorq/config_store/device_list.h"
#include "vorq/vorq.h"

namespace vorq::api {

struct FamilyTraits;

// The drivers read the scan sequence in this very layout.
using driver_contract::ScanEntry;

// One start or stop event as vyxSetTriggerEvent gives it.
struct TriggerEvent {
  LONG source = 0;
  LONG sense = 0;
  LONG channel = 0;
  LONG gain = 0;
  LONG flags = 0;
  LONG channelType = 0;
  float level = 0;
  float variance = 0;
};

inline constexpr LONG kSourceImmediate = 0;
inline constexpr LONG kSourceSoftware = 1;
inline constexpr LONG kSourceScanCount = 10;
inline constexpr LONG kSourceMultiChannel = -1;  // the library's own: setup.multiStart holds the start

// A multi-channel start: every member's event, and whether any one of them
// (else all of them) starts the acquisition.
struct MultiChannelStart {
  std::vector<TriggerEvent> members;
  bool any = false;
};

struct AcquisitionSetup {
  LONG mode = 0;
  DWORD preScans = 0;
  DWORD postScans = 1;
  DWORD clock = 0;
  std::vector<ScanEntry> scanList;
  TriggerEvent start{};
  MultiChannelStart multiStart;  // in force while start.source is kSourceMultiChannel
  TriggerEvent stop{kSourceScanCount};
  std::uint64_t periodNs = 1'000'000;     // 1 kHz until a rate is set
  std::uint64_t prePeriodNs = 1'000'000;
  DWORD clockDivisor = 1;
};

// The library's transfer buffer: registered with the host for as long as it
// lives, so the driver reaches it by token. Whoever destroys it must first
// have stopped the driver's transfer into it.
class TransferBuffer {
 public:
  TransferBuffer(DWORD scans, DWORD samplesPerScan);
  ~TransferBuffer();
  TransferBuffer(const TransferBuffer&) = delete;
  TransferBuffer& operator=(const TransferBuffer&) = delete;

  bool registered() const { return token_ != 0; }
  kernel::CallerAddress token() const { return token_; }
  DWORD scans() const { return scans_; }
  DWORD samplesPerScan() const { return samplesPerScan_; }
  DWORD samples() const { return scans_ * samplesPerScan_; }
  const std::int16_t* scan(std::uint64_t index) const {
    return samples_.get() + (index % scans_) * samplesPerScan_;
  }

 private:
  // A large block: its pages are in before the run.
  struct Free {
    void operator()(std::int16_t* samples) const noexcept;
  };
  std::unique_ptr<std::int16_t[], Free> samples_;
  DWORD scans_;
  DWORD samplesPerScan_;
  kernel::CallerAddress token_ = 0;
};

struct TransferState {
  DWORD requestedScans = 0;  // vyxSetTransferBuffer's size; 0: none asked for
  DWORD mask = 0;
  bool wanted = false;    // vyxStartTransfer called, vyxStopTransfer not yet
  bool running = false;   // the driver was given the buffer
  bool armed = false;
  std::uint32_t lastDriverSamples = 0;  // the driver's count, modulo 2^32
  // The driver's count as an online unit last gave it (an unplugged unit's
  // status answers 0 and must not take back the scans it delivered).
  std::uint32_t reportedSamples = 0;
  std::uint64_t writtenSamples = 0;     // since the transfer started
  std::uint64_t writtenScans = 0;
  std::uint64_t readScans = 0;
  bool lapped = false;    // the driver wrote over unread scans: answered as full until the next read
  LONG keptError = VYX_ERROR_NONE;  // an overrun or full buffer, until the next arm
  // The scan period the driver set its pacer to at the last arm, as its
  // ADC_CONFIG answered; 0 when the driver does not answer it.
  std::uint64_t pacedPeriodNs = 0;
};

struct Session {
  std::mutex lock;
  // Taken from the session without its lock by the close of a network unit
  // (see closeSession); a call then under way finds it gone after its
  // request.
  std::atomic<HANDLE> host{nullptr};
  const FamilyTraits* family = nullptr;
  config_store::ConfiguredDevice device;
  AcquisitionSetup setup;
  std::unique_ptr<TransferBuffer> buffer;
  TransferState transfer;
};

}  // namespace vorq::api
