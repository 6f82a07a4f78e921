/*
 * Measures the CPU time one simulated board needs per sample, with no driver in between. A board
 * is built on a private bus with a plain byte vector as host memory and a clock that moves only
 * when told to. The measuring function loads the FPGA, writes the scan list, arms pacer and DMA,
 * and only then moves the clock, so the setup stays outside the timed part. Register reads then
 * drive the board until its own scan count reaches the goal. The order load, scan list, arm,
 * elapse must be kept.
 */
#include "road_simulator_alone.h"

#include <time.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/bus.h"
#include "sim/bus.h"
#include "sim/ostrane2000.h"

namespace road_bench {
namespace {

namespace reg = sim::ostrane2000;

constexpr sim::PhysicalAddress kHost = 0x100000;
constexpr std::uint32_t kRingBytes = 256 * 1024;     // the driver's ring
constexpr std::uint32_t kPage = 4096;
constexpr std::int64_t kTicksPerScanAt8 = 400;        // 40 us: 8 samples at 200,000 samples/s
constexpr int kLoadWords = 200;

// The bus addresses the DMA can reach, starting at kHost: one page for the descriptor table, then
// the ring.
class HostMemory : public kernel::PhysicalMemory {
 public:
  explicit HostMemory(std::size_t size) : bytes(size, 0) {}
  void* Map(kernel::PhysicalAddress address, std::size_t length) override {
    // Subtracting the offset from the size, rather than adding the length to the address, keeps a
    // huge length from wrapping round and passing the test.
    if (address < kHost || address - kHost > bytes.size() || length > bytes.size() - (address - kHost)) return nullptr;
    return bytes.data() + (address - kHost);
  }
  std::vector<std::uint8_t> bytes;
};

// Counts the calling thread only, so time spent waiting or in other threads does not enter the
// cost.
std::int64_t ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Not copyable, because the bus holds a pointer to memory_ and the board's clock captures this.
class LoneBoard {
 public:
  LoneBoard() : memory_(kRingBytes + 2 * kPage) {
    bus_.setPhysicalMemory(&memory_);
    // Nothing here waits for interrupts; progress is seen by polling registers, so they are
    // dropped.
    bus_.setInterruptSink([](std::uint32_t) {});
    sim::Ostrane2000Config config;
    config.clock = [this] { return now_.load(); };
    board_ = std::make_unique<sim::Ostrane2000Board>(bus_, config);
  }
  ~LoneBoard() {
    // The board goes first, while the bus, memory and clock it was built on still exist.
    board_.reset();
    bus_.setPhysicalMemory(nullptr);
  }
  LoneBoard(const LoneBoard&) = delete;
  LoneBoard& operator=(const LoneBoard&) = delete;

  std::uint16_t fpga(std::uint32_t offset) {
    return static_cast<std::uint16_t>(bus_.ReadMemory(board_->barBase(reg::kFpgaBar) + offset, sim::AccessWidth::Word));
  }
  void setFpga(std::uint32_t offset, std::uint32_t value, sim::AccessWidth width = sim::AccessWidth::Word) {
    bus_.WriteMemory(board_->barBase(reg::kFpgaBar) + offset, width, value);
  }
  void setBridge(std::uint32_t offset, std::uint32_t value, sim::AccessWidth width = sim::AccessWidth::Dword) {
    bus_.WriteMemory(board_->barBase(reg::kBridgeBar) + offset, width, value);
  }
  void elapse(std::int64_t ticks) { now_ += ticks; }
  std::uint64_t scans() const { return board_->scansAcquired(); }

  // The driver's load: reset, reload, PROG pulse, then a short bitstream.
  bool load() {
    for (std::uint32_t value : {0xC000767Eu, 0x8000767Eu, 0x8000767Eu, 0xA000767Eu, 0x8000767Eu, 0x8001767Eu,
                                0x8000767Eu})
      setBridge(reg::kBridgeControl, value);
    const auto send = [&](std::uint16_t word) {
      // The wait is bounded: after 100 reads without ready the word is sent anyway, and a failed
      // load shows in fpgaConfigured at the end.
      for (int poll = 0; poll < 100 && (fpga(reg::kCpldPort) & reg::kCpldReady) == 0; ++poll) {
      }
      setFpga(reg::kCpldPort, word);
    };
    // With 200 load words this is 402 bytes, 3216 bits or 0xC90. The next two words carry it as
    // 0x00C9 and 0x0F00, the length's lowest four bits in the top of the second.
    const std::uint32_t lengthBits = (2 + 2 * kLoadWords) * 8;
    send(reg::kFpgaSyncWord);
    send(static_cast<std::uint16_t>(lengthBits >> 12 << 8 | ((lengthBits >> 4) & 0xFF)));
    send(static_cast<std::uint16_t>(((lengthBits & 0xF) << 4 | 0xF) << 8 | 0));
    for (int i = 0; i < kLoadWords; ++i) send(static_cast<std::uint16_t>(i));
    return board_->fpgaConfigured();
  }

  // The scan list: direct single-ended inputs, or expansion modules' local
  // channels on the board inputs in turn.
  void loadScanList(unsigned channels) {
    static constexpr std::uint16_t kMux[4] = {5, 6, 0x41, 0x42};
    setFpga(reg::kAcqControl, reg::kAcqClearScanList);
    for (unsigned i = 0; i < channels; ++i) {
      // Above 16 channels, entry 37 becomes input 2, local channel 5, so its third word is 0x85.
      // Past 256 entries the input selection repeats.
      const unsigned input = channels <= 16 ? i : i / 16;
      const unsigned local = channels <= 16 ? 0 : i % 16;
      const bool last = i + 1 == channels;
      const std::uint16_t words[4] = {0, static_cast<std::uint16_t>(last ? 4 : 0),
                                      static_cast<std::uint16_t>((input & 3) << 6 | local), kMux[(input / 4) & 3]};
      for (std::uint16_t word : words) {
        // The loader takes a word as two byte writes, low byte first.
        setFpga(reg::kAcqScanListLoader, word & 0xFF);
        setFpga(reg::kAcqScanListLoader, word >> 8);
      }
    }
  }

  // A circular chain of one descriptor per page of the ring; scanning starts.
  void arm(std::uint64_t divisor) {
    const sim::PhysicalAddress table = kHost;
    const sim::PhysicalAddress ring = kHost + kPage;
    const std::uint32_t pages = kRingBytes / kPage;
    const std::uint32_t flags = reg::kLinkInPciSpace | reg::kLinkLocalToPci;
    for (std::uint32_t i = 0; i < pages; ++i) {
      // Descriptors lie 16 bytes apart, which leaves the low four address bits clear for the
      // flags. The 64 of them fill 1 KB of the table page, and the last links back to the first.
      const std::uint32_t words[4] = {static_cast<std::uint32_t>(ring + i * kPage), reg::kAcqFifo, kPage,
                                      static_cast<std::uint32_t>(i + 1 == pages ? table : table + 16 * (i + 1)) | flags};
      std::memcpy(memory_.bytes.data() + 16 * i, words, sizeof words);
    }
    setFpga(reg::kAcqControl, 0x60);
    // The divisor must fit in 32 bits, as the high part is written as zero.
    setFpga(reg::kAcqPacerLow, static_cast<std::uint32_t>(divisor), sim::AccessWidth::Dword);
    setFpga(reg::kAcqPacerHigh, 0);
    setFpga(reg::kAcqControl, reg::kAcqResetFifo);
    const std::uint32_t dma = reg::kDmaChannelBase[1];
    setBridge(dma + reg::kDmaMode, 0x21AC1);
    setBridge(dma + reg::kDmaDescriptorPointer, static_cast<std::uint32_t>(table) | flags);
    // The DMA is started before the FIFO and the scan are enabled, so samples have somewhere to go
    // from the first one.
    setBridge(reg::kDmaCommandStatus[1], reg::kDmaEnable | reg::kDmaStart | reg::kDmaClearInterrupt,
              sim::AccessWidth::Byte);
    setFpga(reg::kDmaControl, reg::kDmaControlAcqOn);
    setFpga(reg::kAcqControl, reg::kAcqEnableFifo);
    setFpga(reg::kAcqControl, reg::kAcqSelectGroup | reg::kAcqSelectStart);
  }

 private:
  HostMemory memory_;
  sim::Bus bus_;
  std::atomic<std::int64_t> now_{1'000'000};
  std::unique_ptr<sim::Ostrane2000Board> board_;
};

}  // namespace

SimulatorCost MeasureSimulatorAlone(unsigned channels, std::uint64_t samples) {
  LoneBoard board;
  if (!board.load()) return {0, 0, "the lone board's FPGA did not load"};
  board.loadScanList(channels);
  // The pacer at 200,000 samples/s for this scan length (1 us steps).
  const std::int64_t ticksPerScan = std::max<std::int64_t>(kTicksPerScanAt8 * channels / 8, 10);
  // Eight channels give 400 ticks per scan and a divisor of 39. The lower bound of 10 ticks keeps
  // the subtraction from going below zero.
  board.arm(static_cast<std::uint64_t>(ticksPerScan / 10 - 1));
  // Rounds down to whole scans: 100 samples of 8 channels make 12 scans.
  const std::uint64_t scansWanted = samples / channels;
  // The clock runs far ahead: every read catches up as much as one access may.
  board.elapse(static_cast<std::int64_t>(scansWanted + 1) * ticksPerScan);
  const std::int64_t begin = ThreadCpuNs();
  while (board.scans() < scansWanted) board.fpga(reg::kAcqScanCounter);
  const std::int64_t spent = ThreadCpuNs() - begin;
  // Taken from the board's count, which may pass the goal, so the time is divided by the work
  // really done.
  const std::uint64_t made = board.scans() * channels;
  if ((board.fpga(reg::kAcqStatus) & reg::kAcqStatusOverrun) != 0) return {0, made, "the lone board overran"};
  return {static_cast<double>(spent) / static_cast<double>(made), made, ""};
}

}  // namespace road_bench
