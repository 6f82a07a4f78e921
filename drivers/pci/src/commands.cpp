// The command table and the commands of the board itself: register access,
// version, self-tests, online, hardware information and calibration.
#include "drivers/pci/commands.h"

#include <cstring>
#include <string>

#include "driver_contract/command_codes.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/requests/command_table.h"
#include "drivers/common/requests/user_buffer.h"
#include "drivers/pci/engine_parts.h"

namespace drivers::pci {
namespace {

using driver_contract::Command;
namespace cerr = driver_contract::err;

constexpr std::uint32_t kRegisterOffsetMask = 0xFFFF;
constexpr std::uint32_t kWideRegister = fpga::kAcqPacerLow;  // the one 32-bit register

// The whole access must lie inside the FPGA window.
bool inWindow(std::uint32_t offset, std::uint32_t width) { return offset + width <= kFpgaWindowBytes; }

void regRead(BoardDeviceContext& board, Record& record) {
  const std::uint32_t offset = record[RegisterAccess::index] & kRegisterOffsetMask;
  const std::uint32_t width = offset == kWideRegister ? 4 : 2;
  if (!inWindow(offset, width)) {
    record.errorCode() = cerr::kRegisterOutOfRange;
    return;
  }
  record[RegisterAccess::value] = width == 4 ? board.registers.read32(offset) : board.registers.read16(offset);
}

void regWrite(BoardDeviceContext& board, Record& record) {
  const std::uint32_t offset = record[RegisterAccess::index] & kRegisterOffsetMask;
  const std::uint32_t width = offset == kWideRegister ? 4 : 2;
  if (!inWindow(offset, width)) {
    record.errorCode() = cerr::kRegisterOutOfRange;
    return;
  }
  if (width == 4) {
    board.registers.write32(offset, record[RegisterAccess::value]);
  } else {
    board.registers.write16(offset, static_cast<std::uint16_t>(record[RegisterAccess::value]));
  }
}

void noAction(BoardDeviceContext&, Record&) {}

void online(BoardDeviceContext&, Record& record) { record[Online::answers] = 1; }

// VYX_TEST rows: which capability a test needs and what it runs.
struct SelfTest {
  std::uint32_t number;
  bool Capabilities::*needs;
  std::uint32_t (*run)(BoardDeviceContext&);
};
std::uint32_t analogInputTest(BoardDeviceContext& board) { return adcTestInputDma(board, false); }
std::uint32_t digitalInputTest(BoardDeviceContext& board) { return adcTestInputDma(board, true); }
constexpr SelfTest kSelfTests[] = {
    {3, &Capabilities::hasAnalogInput, analogInputTest},
    {4, &Capabilities::hasAnalogOutput, dacTestOutputDma},
    {5, &Capabilities::hasDigitalIo, digitalInputTest},
    {6, &Capabilities::hasDigitalIo, dacTestOutputDma},
};
constexpr std::uint32_t kLastTest = 10;

// Test 2: the input test, then the output test, each on the first path the
// board has.
void combinedTest(BoardDeviceContext& board, Record& record) {
  const Capabilities& caps = board.capabilities;
  record[VyxTest::result] = 1;
  bool ran = false;
  if (caps.hasAnalogInput || caps.hasDigitalIo) {
    ran = true;
    if (adcTestInputDma(board, !caps.hasAnalogInput) == 0) {
      record[VyxTest::ran] = 1;
      return;
    }
    record[VyxTest::result] = 0;
  }
  if (caps.hasAnalogOutput || caps.hasDigitalIo) {
    ran = true;
    record[VyxTest::result] = dacTestOutputDma(board) == 0 ? 1 : 0;
  }
  record[VyxTest::ran] = ran ? 1 : 0;
}

void selfTest(BoardDeviceContext& board, Record& record) {
  const std::uint32_t number = record[VyxTest::test];
  record[VyxTest::ran] = 0;
  record[VyxTest::result] = 0;
  if (number > kLastTest) {
    record.errorCode() = cerr::kBadSubCode;
    return;
  }
  if (number == 0) {
    record[VyxTest::ran] = 1;
    record[VyxTest::result] = board.location;
    return;
  }
  if (number == 2) {
    combinedTest(board, record);
    return;
  }
  for (const SelfTest& test : kSelfTests) {
    if (test.number != number || !(board.capabilities.*test.needs)) continue;
    record[VyxTest::ran] = 1;
    record[VyxTest::result] = test.run(board);
  }
}

// Copies a text with its zero byte into the caller's text buffer.
void copyText(Record& record, const std::string& text) {
  common::UserBufferLock buffer(record[HardwareInfo::textBuffer], static_cast<std::uint32_t>(text.size() + 1));
  if (!buffer.ok()) {
    record.errorCode() = cerr::kBufferNotLocked;
    return;
  }
  std::memcpy(buffer.bytes().data(), text.c_str(), text.size() + 1);
}

void hardwareInfo(BoardDeviceContext& board, Record& record) {
  switch (record[HardwareInfo::selector]) {
    case 0:
      copyText(record, std::string(board.calibration.image.timeText()));
      return;
    case 1:
      copyText(record, std::string(board.calibration.image.dateText()));
      return;
    case 3:
      record[HardwareInfo::value] = board.entry.deviceType;
      return;
    case 9:
      // NT spells a serial number of 0 as an empty text.
      copyText(record, board.entry.serialNumber == 0 && !board.vxdBuild ? std::string()
                                                                          : std::to_string(board.entry.serialNumber));
      return;
    default:
      record.errorCode() = cerr::kBadSubCode;
  }
}

void calConfig(BoardDeviceContext& board, Record& record) { board.calibration.calConfigure(record); }
void devDspCmds(BoardDeviceContext& board, Record& record) { board.calibration.calSetConstant(record); }

void statusChange(BoardDeviceContext& board, Record& record) {
  if (!board.vxdBuild) waitForStatusChg(board, record);
}

constexpr common::CommandRow<BoardDeviceContext> kCommands[] = {
    {Command::REG_READ, regRead},
    {Command::REG_WRITE, regWrite},
    {Command::DDVER, noAction},
    {Command::DIO_WRITE, dioWrite},
    {Command::DIO_READ, dioRead},
    {Command::ADC_CONFIG, adcConfigure},
    {Command::ADC_START, adcStart},
    {Command::ADC_STOP, adcStopCommand},
    {Command::ADC_ARM, adcArm},
    {Command::ADC_DISARM, adcDisarmCommand},
    {Command::ADC_SOFTTRIG, adcSoftTrig},
    {Command::ADC_STATUS, adcGetStatus},
    {Command::CTR_READ, ctrRead},
    {Command::DAC_MODE, dacMode},
    {Command::DAC_WRITE_MANY, dacWriteMany},
    {Command::DAC_CONFIG, dacConfigure},
    {Command::DAC_START, dacStart},
    {Command::DAC_STOP, dacStopCommand},
    {Command::DAC_ARM, dacArm},
    {Command::DAC_DISARM, dacDisarmCommand},
    {Command::DAC_SOFTTRIG, dacSoftTrig},
    {Command::DAC_STATUS, dacGetStatus},
    {Command::VYX_TEST, selfTest},
    {Command::VYX_ONLINE, online},
    {Command::ADC_STATUS_CHG, statusChange},
    {Command::ADC_HWINFO, hardwareInfo},
    {Command::CAL_CONFIG, calConfig},
    {Command::ADC_CHAN_OPT, ctrSetOption},
    {Command::DEV_DSP_CMDS, devDspCmds},
};

}  // namespace

void dispatchCommand(BoardDeviceContext& board, std::uint32_t code, Record& record) {
  record.errorCode() = cerr::kNone;
  if (const auto* row = common::findCommand(kCommands, code)) {
    row->handler(board, record);
    return;
  }
  record.errorCode() = driver_contract::notSupportedNumber(driver_contract::DriverFamily::Board);
}

bool openBoard(BoardDeviceContext& board) {
  // A board taken off the bus since it was found is not there to open.
  if (!boardAnswers(board.entry)) return false;
  if (!initializeAdc(board)) return false;
  resetCountersAndTimers(board);
  if (!board.acquisitionWorker->start()) {
    writeLastError("Unable to launch adcEventThread.\r\n\r\nInsufficient resources.");
    return false;
  }
  if (!initializeDac(board)) return false;
  if (!board.outputWorker->start()) {
    writeLastError("Unable to launch dacEventThread.\r\n\r\nInsufficient resources.");
    return false;
  }
  return true;
}

void closeBoard(BoardDeviceContext& board) {
  uninitializeAdc(board);
  uninitializeDac(board);
}

}  // namespace drivers::pci
