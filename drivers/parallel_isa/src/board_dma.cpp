// The board's FIFO samples by system DMA: block by block through the
// adapter's map registers (the self-test), or for a whole transfer into a
// ring the channel fills over and over.
#include <algorithm>
#include <cstring>

#include "board_device.h"
#include "kernel/clock.h"
#include "kernel/mdl.h"

namespace drivers::parallel_isa {
namespace {

// Moves FIFO samples to memory by system DMA in two ways. dmaReadEntry locks the caller's buffer,
// waits for the shared adapter and transfers block by block, with dmaDone signalling first the
// adapter's grant and then each block's end. makeDmaRing builds a ring with its own adapter and
// common buffer, which the channel refills by itself. The ring's reader calls pending to learn how
// many samples wait and take to copy them out, and must do so often enough that the channel does
// not overtake it.
constexpr std::uint32_t kLockFailed = 1;
constexpr std::uint32_t kBlockTimedOut = 6;
// Applies to each block, not to the whole read.
constexpr std::int64_t kBlockWaitTicks = 50 * kernel::kTicksPerMillisecond;
constexpr ULONG kPageBytes = 4096;

// The adapter is ours: keep its map-register base and let the reader go on.
IO_ALLOCATION_ACTION dmaControl(DEVICE_OBJECT*, IRP*, PVOID mapRegisterBase, PVOID context) {
  auto* board = static_cast<BoardDevice*>(context);
  board->mapRegisterBase = mapRegisterBase;
  KeSetEvent(&board->dmaDone, 0, FALSE);
  return KeepObject;
}

// With ticks at 0 the wait has no limit; otherwise the negated value makes it relative to now. The
// event is reset on both outcomes, so the next wait does not start out satisfied.
bool waitDmaDone(BoardDevice& board, std::int64_t ticks) {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -ticks;
  const bool done = KeWaitForSingleObject(&board.dmaDone, Executive, KernelMode, FALSE, ticks > 0 ? &timeout : nullptr) ==
                    STATUS_SUCCESS;
  KeResetEvent(&board.dmaDone);
  return done;
}

// Whole pages a system channel reaches in one transfer: 16 map registers.
constexpr ULONG kRingBytes = 16 * kPageBytes;

// The context is the ring's mapRegisterBase_, which start sets to null beforehand; a value there
// tells start that the channel was granted.
IO_ALLOCATION_ACTION ringControl(DEVICE_OBJECT*, IRP*, PVOID mapRegisterBase, PVOID context) {
  *static_cast<PVOID*>(context) = mapRegisterBase;
  return KeepObject;
}

// Owns its adapter, buffer and MDL. Positions are counted in samples since start, and the place in
// the buffer is that count modulo samples_.
class BoardDmaRing final : public DmaRing {
 public:
  BoardDmaRing(BoardDevice& board, PADAPTER_OBJECT adapter, ULONG bytes)
      : board_(board), adapter_(adapter), bytes_(bytes), samples_(bytes / sizeof(std::uint16_t)) {}
  ~BoardDmaRing() override {
    // The order matters: stopping still uses the MDL and the buffer, and the buffer is freed
    // through the adapter, which therefore goes last.
    stop();
    if (mdl_ != nullptr) IoFreeMdl(mdl_);
    if (buffer_ != nullptr) HalFreeCommonBuffer(adapter_, bytes_, physical_, buffer_, FALSE);
    PutDmaAdapter(adapter_);
  }
  BoardDmaRing(const BoardDmaRing&) = delete;
  BoardDmaRing& operator=(const BoardDmaRing&) = delete;

  // On failure whatever was obtained stays in the members for the destructor to release.
  bool allocate() {
    buffer_ = HalAllocateCommonBuffer(adapter_, bytes_, &physical_, FALSE);
    if (buffer_ == nullptr) return false;
    mdl_ = IoAllocateMdl(buffer_, bytes_, FALSE, FALSE, nullptr);
    if (mdl_ == nullptr) return false;
    MmBuildMdlForNonPagedPool(mdl_);
    return true;
  }

  bool start() override {
    if (held_ || !board_.core) return false;
    mapRegisterBase_ = nullptr;
    if (!NT_SUCCESS(IoAllocateAdapterChannel(adapter_, board_.device, bytes_ / kPageBytes, ringControl,
                                             &mapRegisterBase_)) ||
        mapRegisterBase_ == nullptr) {
      return false;
    }
    // The counters are cleared before the channel is programmed, so a terminal count of the new
    // run is not wiped out.
    wraps_ = 0;
    lastPosition_ = 0;
    taken_ = 0;
    lapped_ = false;
    board_.ringTerminalCounts = 0;
    ULONG length = bytes_;
    IoMapTransfer(adapter_, mdl_, mapRegisterBase_, buffer_, &length, FALSE);
    // The ring arithmetic assumes that one pass covers the whole buffer, so a shorter mapping is
    // undone and refused.
    if (length != bytes_) {
      IoFlushAdapterBuffers(adapter_, mdl_, mapRegisterBase_, buffer_, bytes_, FALSE);
      IoFreeAdapterChannel(adapter_);
      return false;
    }
    // The board's DMA bits are set only after the channel has been programmed to receive.
    Registers& registers = board_.core->registers();
    registers.soReg(9, 0x20, 0x38);
    registers.soReg(20, 8, 8);
    held_ = true;
    return true;
  }

  void stop() override {
    if (!held_) return;
    held_ = false;
    // The core may already be gone; the channel has to be given back all the same.
    if (board_.core) {
      Registers& registers = board_.core->registers();
      registers.soReg(9, 0, 0x38);
      registers.soReg(20, 0, 8);
    }
    IoFlushAdapterBuffers(adapter_, mdl_, mapRegisterBase_, buffer_, bytes_, FALSE);
    IoFreeAdapterChannel(adapter_);
  }

  // Returns the samples written but not yet taken, 0 when stopped, or nothing once data was
  // overwritten. That last state holds until the next start. It must be called at least once per
  // pass to see each wrap.
  std::optional<std::uint32_t> pending() override {
    if (!held_) return 0;
    // The terminal counts first: a pass they count has ended before the
    // position is read, so the position shows its wrap.
    const std::uint32_t counted = board_.ringTerminalCounts.load();
    // The counter holds the bytes still to go: in a 65,536-byte ring a residue of 65,000 puts the
    // position at sample 268. A residue of 0 gives position 0.
    const ULONG residue = std::min(HalReadDmaCounter(adapter_), bytes_);
    const std::uint32_t position = ((bytes_ - residue) / sizeof(std::uint16_t)) % samples_;
    // A position behind the last one means a new pass: from 32,000 to 100 in a ring of 32,768
    // makes 868 new samples.
    if (position < lastPosition_) ++wraps_;
    lastPosition_ = position;
    // More passes ended than wraps seen here: one went by unseen.
    if (counted > wraps_) lapped_ = true;
    const std::uint64_t written = std::uint64_t{wraps_} * samples_ + position;
    // Exactly one full ring waiting is still intact; one sample more has overwritten the oldest.
    if (written - taken_ > samples_) lapped_ = true;
    if (lapped_) return std::nullopt;
    return static_cast<std::uint32_t>(written - taken_);
  }

  // Expects no more samples than pending has just reported, since it checks nothing itself.
  void take(std::uint16_t* destination, std::uint32_t samples) override {
    const auto* ring = static_cast<const std::uint16_t*>(buffer_);
    const std::uint32_t at = static_cast<std::uint32_t>(taken_ % samples_);
    // Splits the copy at the buffer's end: 1,000 samples from index 32,000 of 32,768 are read as
    // 768 and then 232 from the start.
    const std::uint32_t first = std::min(samples, samples_ - at);
    std::memcpy(destination, ring + at, std::size_t{first} * sizeof(std::uint16_t));
    std::memcpy(destination + first, ring, std::size_t{samples - first} * sizeof(std::uint16_t));
    taken_ += samples;
  }

 private:
  BoardDevice& board_;
  PADAPTER_OBJECT adapter_;
  const ULONG bytes_;
  const std::uint32_t samples_;
  PVOID buffer_ = nullptr;
  PHYSICAL_ADDRESS physical_{};
  PMDL mdl_ = nullptr;
  PVOID mapRegisterBase_ = nullptr;
  bool held_ = false;
  // Passes of the channel seen, where it stood at the last look, and the
  // samples taken since the start.
  std::uint32_t wraps_ = 0;
  std::uint32_t lastPosition_ = 0;
  std::uint64_t taken_ = 0;
  bool lapped_ = false;
};

}  // namespace

std::unique_ptr<DmaRing> makeDmaRing(BoardDevice& board) {
  DEVICE_DESCRIPTION description{};
  description.Version = DEVICE_DESCRIPTION_VERSION;
  description.DmaChannel = board.dmaChannel;
  description.InterfaceType = board.busType;
  description.BusNumber = board.busNumber;
  description.DmaSpeed = Compatible;
  description.DmaWidth = Width16Bits;
  // Makes the channel reload itself at the end of each pass, so the ring runs on without being
  // programmed again.
  description.AutoInitialize = TRUE;
  description.MaximumLength = kRingBytes;
  ULONG mapRegisters = 0;
  PADAPTER_OBJECT adapter = HalGetAdapter(&description, &mapRegisters);
  if (adapter == nullptr) return nullptr;
  // Fewer map registers shrink the ring: 8 give 32,768 bytes, or 16,384 samples. From here the
  // ring owns the adapter, so a failed allocate releases it too.
  auto ring = std::make_unique<BoardDmaRing>(board, adapter, std::min(mapRegisters * kPageBytes, kRingBytes));
  if (!ring->allocate()) return nullptr;
  return ring;
}

std::uint32_t dmaReadEntry(BoardDevice& board, std::uint16_t* destination, std::uint32_t samples) {
  const ULONG bytes = samples * sizeof(std::uint16_t);
  PMDL mdl = IoAllocateMdl(destination, bytes, FALSE, FALSE, nullptr);
  if (mdl == nullptr) return kLockFailed;
  // Write access, because the device stores into these pages.
  if (!NT_SUCCESS(MmProbeAndLockPages(mdl, KernelMode, IoWriteAccess))) {
    IoFreeMdl(mdl);
    return kLockFailed;
  }
  Registers& registers = board.core->registers();
  registers.soReg(9, 0x20, 0x38);
  registers.soReg(20, 8, 8);
  const auto start = reinterpret_cast<std::uintptr_t>(destination);
  // Counts the pages touched, not just the bytes: 200 bytes starting at page offset 4000 need 2.
  const ULONG pages = static_cast<ULONG>(((start % kPageBytes) + bytes + kPageBytes - 1) / kPageBytes);
  KeResetEvent(&board.dmaDone);
  // The adapter may be another transfer's for now; the routine runs when
  // it is handed over.
  const bool held = NT_SUCCESS(
      IoAllocateAdapterChannel(board.adapter, board.device, std::min(pages, board.mapRegisters), dmaControl, &board));
  if (held) waitDmaDone(board, 0);
  std::uint32_t result = held ? 0 : kBlockTimedOut;
  auto* at = reinterpret_cast<std::uint8_t*>(destination);
  ULONG remaining = bytes;
  while (result == 0 && remaining > 0) {
    ULONG length = remaining;
    // The length is in and out: the mapping may cover less than what remains, and the loop then
    // goes round again.
    IoMapTransfer(board.adapter, mdl, board.mapRegisterBase, at, &length, FALSE);
    if (length == 0) {
      result = kBlockTimedOut;
      break;
    }
    const bool done = waitDmaDone(board, kBlockWaitTicks);
    // Flushed after a time-out too, before the residue is read to find how much arrived.
    IoFlushAdapterBuffers(board.adapter, mdl, board.mapRegisterBase, at, length, FALSE);
    length -= std::min(length, HalReadDmaCounter(board.adapter));
    if (!done) result = kBlockTimedOut;
    remaining -= std::min(remaining, length);
    at += length;
    // A block without progress ends the read, or the loop would never finish.
    if (length == 0) result = kBlockTimedOut;
  }
  // Reached on success and failure alike; samples moved before a failure stay in the destination.
  registers.soReg(9, 0, 0x38);
  registers.soReg(20, 0, 8);
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
  if (held) IoFreeAdapterChannel(board.adapter);
  board.mapRegisterBase = nullptr;
  return result;
}

}  // namespace drivers::parallel_isa
