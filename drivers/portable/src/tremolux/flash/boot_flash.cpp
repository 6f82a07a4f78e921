// The boot flash in program memory: DM 0x2100 opens its window on a page,
// the processor runs with the slowest wait states (DM 0x3FFE) meanwhile, and
// programming and page erase take the device's unlock sequences. The frame
// closes the window and restores the wait states on every path.
#include "drivers/common/log/log_categories.h"
#include "drivers/portable/tremolux/flash.h"

namespace drivers::portable::tremolux {
namespace {

namespace logcat = common::logcat;

constexpr std::uint16_t kWaitStates = 0x3FFE, kFlashControl = 0x2100;
constexpr std::uint16_t kSlowWaitStates = 0x7FFF, kWindow = 4;
constexpr std::uint16_t kUnlockFirst = 0x2555, kUnlockSecond = 0x22AA, kEraseAddress = 0x0800;
constexpr std::uint32_t kUnlockA = 0xFFAAFF, kUnlock5 = 0xFF55FF, kProgram = 0xFFA0FF, kEraseSetup = 0xFF80FF,
                        kErasePage = 0xFF30FF, kErased = 0xFFFFFF, kByteFrame = 0xFF00FF;
constexpr unsigned kProtectedPages = 3;
constexpr int kProgramPolls = 1000, kErasePolls = 10000;
constexpr std::uint32_t kErrorLog = logcat::kDspMemory | logcat::kError;

class BootFlashFrame {
 public:
  explicit BootFlashFrame(Unit& unit) : unit_(unit), sequence_(unit), saved_(dspReadDM(unit, kWaitStates)) {
    dspWriteDM(unit, kWaitStates, kSlowWaitStates, true);
  }
  ~BootFlashFrame() {
    dspWriteDM(unit_, kFlashControl, 0, true);
    dspWriteDM(unit_, kWaitStates, saved_, true);
  }
  BootFlashFrame(const BootFlashFrame&) = delete;
  BootFlashFrame& operator=(const BootFlashFrame&) = delete;

  void selectPage(unsigned page) {
    dspWriteDM(unit_, kFlashControl, static_cast<std::uint16_t>((page & 3) | kWindow | ((page & 4) << 1)), true);
  }
  // The window on page 0 and the unlock cycles, ending with `command`.
  void unlock(std::uint32_t command) {
    dspWriteDM(unit_, kFlashControl, kWindow, true);
    dspWritePM(unit_, kUnlockFirst, kUnlockA, true);
    dspWritePM(unit_, kUnlockSecond, kUnlock5, true);
    dspWritePM(unit_, kUnlockFirst, command, true);
  }
  // Polls a PM word until it reads `expected`; false after `polls` reads.
  bool await(std::uint16_t address, std::uint32_t expected, int polls, const char* error) {
    std::uint32_t seen = 0;
    for (int k = 0; k < polls && unit_.link.online != 0; ++k)
      if ((seen = dspReadPM(unit_, address)) == expected) return true;
    unit_.log().print(kErrorLog, error, address, seen, expected);
    return false;
  }

 private:
  Unit& unit_;
  DspSequence sequence_;
  std::uint16_t saved_;
};

bool inRange(std::uint16_t address, unsigned page, std::size_t count) {
  return page < flash::kBootPages && address + count <= flash::kBootPageBytes;
}

std::uint32_t finish(Unit& unit, std::uint32_t result) {
  // Programming wrote flash words through the memory writes; the shadow
  // must not mistake them for program words later.
  dspClearShadows(unit);
  return takeDspCommFailure(unit) ? kDspCommFailed : result;
}

}  // namespace

std::uint32_t dspFlashRead(Unit& unit, std::uint16_t address, unsigned page, std::span<std::uint8_t> bytes) {
  if (!inRange(address, page, bytes.size())) return flash::kBadRange;
  {
    BootFlashFrame frame(unit);
    frame.selectPage(page);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(dspReadPM(unit, static_cast<std::uint16_t>(address + i)) >> 8);
  }
  return takeDspCommFailure(unit) ? kDspCommFailed : 0;
}

std::uint32_t dspFlashProgram(Unit& unit, std::uint16_t address, unsigned page, std::span<const std::uint8_t> bytes) {
  if (!inRange(address, page, bytes.size())) return flash::kBadRange;
  if (page < kProtectedPages) return 0;
  std::uint32_t result = 0;
  {
    BootFlashFrame frame(unit);
    for (std::size_t i = 0; i < bytes.size() && result == 0; ++i) {
      const auto at = static_cast<std::uint16_t>(address + i);
      const std::uint32_t value = kByteFrame | std::uint32_t{bytes[i]} << 8;
      frame.unlock(kProgram);
      frame.selectPage(page);
      dspWritePM(unit, at, value, true);
      if (!frame.await(at, value, kProgramPolls, "   ERROR: location not written, PM(0x%04x)=0x%06x expected 0x%06x"))
        result = flash::kDeviceTimeout;
    }
  }
  return finish(unit, result);
}

std::uint32_t dspFlashErasePage(Unit& unit, unsigned page) {
  if (page >= flash::kBootPages) return flash::kBadRange;
  if (page < kProtectedPages) return 0;
  std::uint32_t result = 0;
  {
    BootFlashFrame frame(unit);
    frame.unlock(kEraseSetup);
    dspWritePM(unit, kUnlockFirst, kUnlockA, true);
    dspWritePM(unit, kUnlockSecond, kUnlock5, true);
    frame.selectPage(page);
    dspWritePM(unit, kEraseAddress, kErasePage, true);
    if (!frame.await(kEraseAddress, kErased, kErasePolls, "   ERROR: page not erased, PM(0x%04x)=0x%06x expected 0x%06x"))
      result = flash::kDeviceTimeout;
  }
  return finish(unit, result);
}

}  // namespace drivers::portable::tremolux
