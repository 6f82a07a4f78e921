#include "transfer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "com/large_block.h"
#include "device_routes.h"
#include "driver_call.h"
#include "driver_contract/error_numbers.h"
#include "driver_contract/transfer_block.h"
#include "family.h"
#include "kernel/client.h"
#include "kernel/clock.h"
#include "vorq/config_store/device_types.h"

namespace vorq::api {
namespace {

using driver_contract::Command;

constexpr DWORD kActive = 0x1;
constexpr DWORD kTransferring = 0x4;
constexpr DWORD kStatusBits = 0x7;
constexpr DWORD kMaskCycle = 0x01;
constexpr DWORD kMaskKeep = 0x10;
constexpr DWORD kInternalClockMask = 0xFF;
constexpr double kBufferSeconds = 5;
constexpr double kLeastBufferScans = 64;
// Room for two of the largest blocks a driver writes at once.
constexpr double kLeastBufferSamples = 2.0 * driver_contract::kMostSamplesAtOnce;
constexpr LONG kUnitOffline = static_cast<LONG>(driver_contract::err::kNotOnline);

// The transfer mask's cycle bit reuses the buffer from its start; a caller
// that reads only after the end (the keep bit) needs every scan kept.
bool cycles(DWORD mask) { return (mask & kMaskCycle) != 0 && (mask & kMaskKeep) == 0; }

// A run that ends by its count, into a buffer sized for that count, and
// has it all: hardware that still says it acquires is winding down (a
// network unit's idle may come a frame or a status later), not writing past
// the buffer.
bool atItsCount(const Session& session, DWORD capacity) {
  constexpr LONG kCountMode = 0, kPreTriggerMode = 3;
  const AcquisitionSetup& setup = session.setup;
  if (setup.stop.source != kSourceScanCount) return false;
  std::uint64_t count = 0;
  if (setup.mode == kCountMode) count = setup.postScans;
  else if (setup.mode == kPreTriggerMode) count = std::uint64_t{setup.preScans} + setup.postScans;
  return count == capacity && session.transfer.writtenScans >= count;
}

void keep(Session& session, LONG error) {
  if (session.transfer.keptError == VYX_ERROR_NONE) session.transfer.keptError = error;
}

}  // namespace

DWORD transferBufferScans(const Session& session) {
  const TransferState& transfer = session.transfer;
  if (!cycles(transfer.mask) || (session.setup.clock & kInternalClockMask) != 0) return transfer.requestedScans;
  // Seconds of real time: a board on a faster clock (host or hardware time
  // sped up) delivers that much faster.
  const std::uint64_t period = std::max<std::uint64_t>(std::min(session.setup.periodNs, session.setup.prePeriodNs), 1);
  const double scansPerSecond = 1e9 / static_cast<double>(period) * kernel::HardwareTimeScale();
  const double perScan = static_cast<double>(std::max<std::size_t>(session.setup.scanList.size(), 1));
  const double bound = std::max({kLeastBufferScans, std::ceil(kBufferSeconds * scansPerSecond),
                                 std::ceil(kLeastBufferSamples / perScan)});
  return static_cast<DWORD>(std::min<double>(transfer.requestedScans, bound));
}

void TransferBuffer::Free::operator()(std::int16_t* samples) const noexcept { std::free(samples); }

// Faulted in now, at the arm, rather than page by page while the driver
// copies the run's first pass into it; only what the driver wrote is read,
// so it is not cleared.
TransferBuffer::TransferBuffer(DWORD scans, DWORD samplesPerScan)
    : samples_(static_cast<std::int16_t*>(
          com::AllocateLargeBlock(static_cast<std::size_t>(scans) * samplesPerScan * sizeof(std::int16_t)))),
      scans_(scans),
      samplesPerScan_(samplesPerScan) {
  if (!samples_) return;  // not registered: the arm fails
  token_ = kernel::RegisterCallerBuffer(samples_.get(),
                                       static_cast<std::size_t>(scans) * samplesPerScan * sizeof(std::int16_t));
}

TransferBuffer::~TransferBuffer() {
  if (token_ != 0) kernel::UnregisterCallerBuffer(token_);
}

LONG refreshStatus(Session& session, DWORD* bits, std::uint32_t* driverSamples) {
  CommandRecord record;
  const LONG error = sendCommand(session.host, Command::ADC_STATUS, record);
  if (error == VYX_ERROR_DRIVER_CALL) return error;
  // The driver reports an acquisition's error once; the caller hears it
  // until the next arm.
  if (error != VYX_ERROR_NONE) keep(session, error);
  TransferState& transfer = session.transfer;
  if (error != kUnitOffline) transfer.reportedSamples = record[AdcStatus::transferred];
  if (driverSamples != nullptr) *driverSamples = transfer.reportedSamples;
  DWORD status = record[AdcStatus::status] & kStatusBits;
  if ((status & kActive) == 0 || !transfer.running) status &= ~kTransferring;
  if (bits != nullptr) *bits = status;
  if (!transfer.running || !session.buffer) return transfer.keptError;

  // Modular: a count that passes 2^32 loses nothing.
  transfer.writtenSamples += transfer.reportedSamples - transfer.lastDriverSamples;
  transfer.lastDriverSamples = transfer.reportedSamples;
  const DWORD perScan = session.buffer->samplesPerScan();
  const DWORD capacity = session.buffer->scans();
  transfer.writtenScans = transfer.writtenSamples / perScan;
  if (transfer.writtenScans - transfer.readScans > capacity) {
    // The driver went round and wrote over scans nobody had read: they are
    // lost, but the transfer goes on. The caller hears it until it reads
    // again, not until the next arm: a caller that goes on regardless (one
    // that ignores full buffers) must still see the run end.
    transfer.readScans = transfer.writtenScans - capacity;
    transfer.lapped = true;
  } else if (!cycles(transfer.mask) && transfer.writtenScans >= capacity && (status & kActive) != 0 &&
             !atItsCount(session, capacity)) {
    // A buffer that does not cycle is full while the hardware still acquires:
    // the transfer ends there.
    keep(session, VYX_ERROR_TRANSFER_BUFFER_FULL);
  }
  if (transfer.keptError == VYX_ERROR_NONE && transfer.lapped) return VYX_ERROR_TRANSFER_BUFFER_FULL;
  return transfer.keptError;
}

std::uint64_t waitingScans(const Session& session) {
  if (!session.transfer.running || !session.buffer) return 0;
  return session.transfer.writtenScans - session.transfer.readScans;
}

void readScans(Session& session, SHORT* out, DWORD scans, DWORD* copied) {
  const DWORD n = static_cast<DWORD>(std::min<std::uint64_t>(scans, waitingScans(session)));
  if (n > 0) {
    const TransferBuffer& buffer = *session.buffer;
    const std::size_t scanBytes = buffer.samplesPerScan() * sizeof(std::int16_t);
    // At most two runs of whole scans: up to the buffer's end, then from its start.
    DWORD done = 0;
    while (done < n) {
      const std::uint64_t first = session.transfer.readScans + done;
      const DWORD run = static_cast<DWORD>(std::min<std::uint64_t>(n - done, buffer.scans() - first % buffer.scans()));
      std::memcpy(out + static_cast<std::size_t>(done) * buffer.samplesPerScan(), buffer.scan(first), run * scanBytes);
      done += run;
    }
    session.transfer.readScans += n;
    session.transfer.lapped = false;
  }
  *copied = n;
}

LONG startDriverTransfer(Session& session) {
  TransferState& transfer = session.transfer;
  const auto perScan = static_cast<DWORD>(session.setup.scanList.size());
  if (perScan == 0 || transfer.requestedScans == 0) return VYX_ERROR_NOT_SET_UP;
  if (transfer.running) stopDriverTransfer(session);
  const DWORD scans = transferBufferScans(session);
  if (!session.buffer || session.buffer->scans() != scans || session.buffer->samplesPerScan() != perScan) {
    session.buffer.reset();  // the driver is not writing into it: stopped above or never started
    session.buffer = std::make_unique<TransferBuffer>(scans, perScan);
  }
  if (!session.buffer->registered()) return VYX_ERROR_INTERNAL;
  CommandRecord record;
  record[AdcStart::bufferSamples] = session.buffer->samples();
  record[AdcStart::flags] = (cycles(transfer.mask) ? AdcStart::kCycle : 0) | session.family->transferFlags;
  record[AdcStart::buffer] = session.buffer->token();
  if (const LONG error = sendCommand(session.host, Command::ADC_START, record)) return error;
  transfer.running = true;
  transfer.lastDriverSamples = 0;
  transfer.reportedSamples = 0;
  transfer.writtenSamples = 0;
  transfer.writtenScans = 0;
  transfer.readScans = 0;
  transfer.lapped = false;
  return VYX_ERROR_NONE;
}

LONG stopDriverTransfer(Session& session) {
  CommandRecord record;
  const LONG error = sendCommand(session.host, Command::ADC_STOP, record);
  session.transfer.running = false;
  // A driver that takes the transfer only once armed ends its armed state
  // with the transfer: the next run's transfer must wait for its arm again,
  // or that arm would restart the transfer with a stop that disarms it.
  if (session.family->transferAfterArm) session.transfer.armed = false;
  session.transfer.readScans = session.transfer.writtenScans;
  return error;
}

void releaseTransfer(Session& session) {
  if (session.host == nullptr) return;
  CommandRecord disarm;
  sendCommand(session.host, Command::ADC_DISARM, disarm);
  session.transfer.armed = false;
  stopDriverTransfer(session);
}

void closeSession(Session& session) {
  // A network unit's driver ends the run itself at the close, under the
  // close's short bound on a unit that sends nothing: a disarm and stop sent
  // first would wait on a silent unit for the link's own bound before the
  // close could begin. Its handle goes before the session's lock is waited
  // for: a call of another thread under way on the unit (a stop waiting on
  // it) is then freed within the same bound, and the driver's close follows
  // that call's return, before the lock is free.
  if ((session.device.record.deviceType & config_store::kNetworkBit) != 0) {
    if (const HANDLE host = session.host.exchange(nullptr)) kernel::CloseHandle(host);
  }
  std::lock_guard guard(session.lock);
  if (session.host != nullptr) {
    releaseTransfer(session);
    unbindHostDevice(session.device, session.host);
    kernel::CloseHandle(session.host);
    session.host = nullptr;
  }
  // The host's close has returned: the driver writes no more into the buffer.
  session.buffer.reset();
}

}  // namespace vorq::api
