// Bring-up and shut-down of a unit: link mode, FPGA byte-pair
// synchronisation and test, the acquisition side, the output option.
#include <array>

#include "drivers/common/link/link_ops.h"
#include "drivers/common/net/net_link_ops.h"
#include "drivers/common/net/net_unit_ops.h"
#include "drivers/portable/pelmora2000/handlers.h"

namespace drivers::portable::pelmora2000 {
namespace {

using common::protocol::kNetwork;
using common::protocol::kNone;

constexpr std::uint32_t kBringUpLog = logcat::kUnitBringUp;
constexpr std::uint32_t kSyncLog = logcat::kParallel | logcat::kStatus;
// Pass 0 tries the link as it stands, pass 1 comes after an extra byte write and pass 2 after an
// extra byte read. realign knows just those two remedies, so a higher count would only repeat the
// test.
constexpr int kSyncPasses = 3;
constexpr std::uint8_t kLinkTestByte = 0x55;

// One network transaction: two writes and two reads of the test register.
bool zntTcpTestPelmr2kComm(Unit& unit, std::uint8_t k) {
  if (unit.link.netLink == nullptr) return false;
  const std::uint16_t w = common::registerWriteWord(reg::kDigitalMark);
  const std::uint16_t r = common::registerReadWord(reg::kDigitalMark);
  const std::array<std::uint16_t, 4> words = {w, w, r, r};
  // The four transfers form two byte pairs, low byte first: k and 0 make the written word, and the
  // answer comes back in bytes[2] and bytes[3]. That is why bytes[2] is compared with k, and the
  // high byte is not checked.
  std::array<std::uint8_t, 4> bytes = {k, 0, 0, 0};
  if (!NT_SUCCESS(common::zntTcpLptIO(*unit.link.netLink, words, bytes))) return false;
  if (bytes[2] == k) return true;
  unit.log().print(kSyncLog, "zntTcpTestPelmr2kComm: Error...ByteWritten=0x%02x, ByteRead=0x%02x\n", k, bytes[2]);
  return false;
}

// The first single-byte transfer realigns a unit whose byte pairing is off.
void realign(Unit& unit, int pass) {
  common::LinkContext& link = unit.link;
  // The lone byte goes out under the register lock, because a single transfer landing inside
  // another register access would shift that access's pairing.
  RegisterLock lock(unit);
  if (pass == 1) common::linkOps(link).write(link, common::registerWriteWord(reg::kDigitalMark), kLinkTestByte);
  if (pass == 2) common::linkOps(link).read(link, common::registerReadWord(reg::kDigitalMark));
}

// Walks a single bit through the low byte, 0x01, 0x02 and so on up to 0x80, so each data bit is
// seen both set and clear. The first mismatch ends the pass, and SynchronizeAndTestFPGA then moves
// on to the next realignment.
bool syncPass(Unit& unit) {
  for (unsigned b = 0; b < 8; ++b) {
    const auto written = static_cast<std::uint8_t>(1u << b);
    VyxioWriteWord(unit, reg::kDigitalMark, written);
    const auto read = static_cast<std::uint8_t>(VyxioReadWord(unit, reg::kDigitalMark));
    if (read != written) {
      unit.log().print(kSyncLog,
                       "SynchronizeAndTestFPGA: ERROR...sync loop, ByteWritten=0x%02x, ByteRead=0x%02x, bRet=%u\n",
                       written, read, 0u);
      return false;
    }
  }
  return true;
}

}  // namespace

// A nonzero level wins and the unit number is the fallback: (5, 2) gives 5 and (0, 2) gives 2.
// prepareEngine stores the result back into portPairIndex.
std::uint32_t networkPortPair(std::uint32_t interruptLevel, std::uint32_t unitNumber) {
  return interruptLevel != 0 ? interruptLevel : unitNumber;
}

// Works in two stages: up to three realign and syncPass rounds until one succeeds, then a write
// and read-back of all 256 byte values. Failure of either stage returns false, which makes
// entryInitDevice drop the link mode.
bool SynchronizeAndTestFPGA(Unit& unit) {
  bool synced = false;
  for (int pass = 0; pass < kSyncPasses && !synced; ++pass) {
    realign(unit, pass);
    synced = syncPass(unit);
  }
  if (!synced) {
    unit.log().print(kSyncLog, "SynchronizeAndTestFPGA: Status...FPGA 16-bit register IO is %s\n", "OUT OF SYNC");
    return false;
  }
  const bool network = unit.link.protocol == kNetwork;
  unsigned count = 0;
  bool passed = true;
  // The counter is wider than a byte so that it can reach 256 and end the loop. A failure breaks
  // out before the increment, so a mismatch at 0x10 logs 16 completed tests and a full run logs
  // 256.
  for (; count < 256; ++count) {
    const auto k = static_cast<std::uint8_t>(count);
    if (network) {
      passed = zntTcpTestPelmr2kComm(unit, k);
    } else {
      VyxioWriteWord(unit, reg::kDigitalMark, k);
      const auto read = static_cast<std::uint8_t>(VyxioReadWord(unit, reg::kDigitalMark));
      passed = read == k;
      if (!passed) {
        unit.log().print(kSyncLog,
                         "SynchronizeAndTestFPGA: ERROR...test loop, ByteWritten=0x%02x, ByteRead=0x%02x, bRet=%u\n", k,
                         read, 0u);
      }
    }
    if (!passed) break;
  }
  unit.log().print(kSyncLog, "SynchronizeAndTestFPGA: Info...%u FPGA 16-bit register tests completed\n", count);
  unit.log().print(kSyncLog, "SynchronizeAndTestFPGA: Status...FPGA 16-bit register IO is %s\n",
                   passed ? "synchronized" : "OUT OF SYNC");
  return passed;
}

// Checks the low byte only. entryInitDevice logs the result but carries on with initializeAdc
// either way.
bool verifyProgSequence(Unit& unit) {
  VyxioWriteWord(unit, reg::kDigitalMark, kLinkTestByte);
  return (VyxioReadWord(unit, reg::kDigitalMark) & 0xFF) == kLinkTestByte;
}

bool initializePxm46(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  // Needs engine.calibration, which prepareEngine creates. A serial number of 0xFFFFFFFF marks
  // board info that could not be read; bring-up still continues.
  engine.serialNumber = engine.calibration->readBoardInfo() ? engine.calibration->serialNumber() : 0xFFFFFFFF;
  // The whole capability set is replaced here, so this must come before the probe adds the analog
  // output and its count. uninitializeAdc later relies on analogOutput to decide whether there are
  // DACs to stop.
  engine.caps = Capabilities{true, false, true, true, 0};
  if (probePxm46(unit) == kPxm46Answer) {
    unit.log().printAlways("initializePxm46 -- Pxm46 is PRESENT\r\n");
    engine.caps.analogOutput = true;
    engine.caps.outputs = kOutputCount;
  }
  return true;
}

bool initializeAdc(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  if (!common::adcStatusInit(unit.status, unit.link.os)) return false;
  // The task's callback holds the unit by reference, so the unit has to stay alive until
  // uninitializeAdc destroys the task.
  if (!unit.eventTask.create([&unit] { return adcEvent(unit); }, kEventPeriodMs, &unit.log())) {
    unit.log().print(logcat::kAcquisition | logcat::kBringUp, "adcCreateAdcEventTask - FAILURE\n");
    return false;
  }
  initializePxm46(unit);
  adcDisarmAcquisition(unit, true);
  engine.run.pending = 0;
  adcStop(unit, true);
  engine.calibration->readCalConstants(common::calibration::StoredTable::Factory);
  engine.calibration->activateReferenceDacs();
  // These two calls fill the cached counter and timer records without writing a register; the
  // hardware sees the values when an option is next set.
  setCounterDefaults(unit);
  setTimerDefaults(unit);
  return true;
}

// Undoes initializeAdc with the acquisition stopped first, then the event task destroyed, and the
// status freed last because it was set up first.
bool uninitializeAdc(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  unit.log().print(logcat::kCommandDispatch, "uninitializeAdc: Entry...\n");
  adcDisarmAcquisition(unit, true);
  engine.run.pending = 0;
  adcStop(unit, true);
  unit.log().printAlways("uninitializeAdc -- <4>\r\n");
  unit.eventTask.destroy();
  if (engine.caps.analogOutput) {
    dacDisarm(unit);
    dacStop(unit);
  }
  common::adcStatusFree(unit.status);
  return true;
}

void prepareEngine(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  common::LinkContext& link = unit.link;
  link.log = &unit.log();
  // A notification event stays signalled until it is reset and releases all its waiters; it starts
  // out not signalled.
  KeInitializeEvent(&engine.statusChange, NotificationEvent, FALSE);
  common::osMutexInit(engine.registerMutex, link.os);
  engine.calHardware = std::make_unique<UnitCalibrationHardware>(unit);
  engine.calibration = std::make_unique<common::calibration::CalibrationMemory>(
      *engine.calHardware, kDeviceType, [&unit](std::string_view text) {
        // A string_view need not end in a null character, so its length is passed as the
        // precision.
        unit.log().print(logcat::kCalibration | logcat::kInfo, "%.*s", static_cast<int>(text.size()), text.data());
      });
  if (link.configuredProtocol == kNetwork) {
    link.portPairIndex = networkPortPair(link.portPairIndex, unit.identity.unitNumber);
    engine.net = std::make_unique<common::NetLink>(link.transportMutex, &unit.log());
    common::installNetworkLink(link, *engine.net);
  }
}

bool entryInitDevice(Unit& unit) {
  common::LinkContext& link = unit.link;
  unit.log().attach(unit.Flags, true);
  // A network link gets one attempt. Other links get two, which leaves room for the change from
  // kEpp to kEpp8 below.
  const int attempts = link.configuredProtocol == kNetwork ? 1 : 2;
  prepareEngine(unit);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (common::vyxProtocol(link, link.configuredProtocol) != kNone) {
      unit.log().print(kBringUpLog, "vyxProtocol passed\r\n");
      if (SynchronizeAndTestFPGA(unit)) {
        const bool verified = verifyProgSequence(unit);
        unit.log().print(kBringUpLog, "entryInitDevice: Info...verifyProgSequence=%u\n", verified ? 1u : 0u);
        if (initializeAdc(unit)) {
          unit.log().print(kBringUpLog, "initializeAdc passed\r\n");
          unit.log().attach(unit.Flags, false);
          return true;
        }
      }
      // The link goes back to no mode after a failed test or setup, so the next attempt selects
      // its mode afresh.
      common::vyxProtocol(link, kNone);
    }
    // The fallback is stored in the configuration itself, so it outlasts this call. With a
    // protocol other than kEpp, the second attempt repeats the same mode.
    if (link.configuredProtocol == common::protocol::kEpp) link.configuredProtocol = common::protocol::kEpp8;
  }
  unit.log().print(kBringUpLog, "entryInitDevice: failed\n");
  unit.log().attach(unit.Flags, false);
  common::osNoOp(engineOf(unit).registerMutex);
  return false;
}

void entryUninitDevice(Unit& unit) {
  unit.log().printAlways("entryUninitDevice -- Start\r\n");
  // Must precede the change to kNone, since stopping the acquisition and the DACs still needs a
  // working link.
  uninitializeAdc(unit);
  common::vyxProtocol(unit.link, kNone);
  common::osNoOp(engineOf(unit).registerMutex);
}

}  // namespace drivers::portable::pelmora2000
