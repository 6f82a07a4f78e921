// VYXPCC as a client reaches it under the 9x personality: a simulated
// machine with a 16-bit card in socket 0 and another in socket 1, their
// store keys, the VxD loaded by name, and each client bound to its card by
// alias name through its own handle.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver_contract/scan_entry.h"
#include "driver_tests/command_client.h"
#include "kernel/hardware_description.h"
#include "kernel/interrupt.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "registry/dyn_data.h"
#include "registry/win32_registry.h"
#include "sim/bus.h"
#include "sim/machine.h"
#include "sim/pc_card.h"
#include "testing/driver_machine.h"
#include "testing/wait_until.h"
#include "vmm/page_lock.h"
#include "vmm/sync.h"
#include "vmm/vwin32.h"

namespace {

using driver_contract::Command;
using driver_contract::CommandRecord;
using driver_contract::recordWord;
using driver_contract::ScanEntry;
using driver_tests::SendCommand;
using namespace driver_contract::record_views;

constexpr char kVxd[] = "VYXPCC";

struct CardSetup {
  const char* alias;
  unsigned socket;
  std::uint16_t base;
  std::uint32_t irq;
  const char* volts0;
  const char* volts1;
  std::int16_t counts0;
  std::int16_t counts1;
};

// Both 16-bit cards; the counts are the volts of a 10 V range.
constexpr CardSetup kCards[] = {
    {"Card A", 0, 0x240, 11, "2.5", "-4", 8192, -13107},
    {"Card B", 1, 0x340, 9, "1.25", "-2.5", 4096, -8192},
};

void writeStoreKey(int slot, const std::string& alias, DWORD socket, DWORD type) {
  const std::string path = "SYSTEM\\CurrentControlSet\\Services\\Vorq\\VyxPCC" + std::to_string(slot);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "AliasName", 0, REG_SZ, reinterpret_cast<const BYTE*>(alias.c_str()),
                 static_cast<DWORD>(alias.size() + 1));
  RegSetValueExA(key, "Socket", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&socket), sizeof socket);
  RegSetValueExA(key, "DeviceType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
  RegCloseKey(key);
}

CommandRecord openRecord(const std::string& alias) {
  CommandRecord record;
  std::memcpy(reinterpret_cast<char*>(record.word.data()) + 4, alias.data(), alias.size());
  return record;
}

class CardVxdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(kernel::OsFamily::Windows9x);
    sim::MachineDescription machine;
    machine.name = "pccard-vxd-test";
    for (const CardSetup& c : kCards) {
      machine.devices.push_back(sim::DeviceDescription{sim::kPcCardKind,
                                                       {{"socket", std::to_string(c.socket)},
                                                        {"base", std::to_string(c.base)},
                                                        {"irq", std::to_string(c.irq)},
                                                        {"volts0", c.volts0},
                                                        {"volts1", c.volts1}},
                                                       {},
                                                       {}});
    }
    ASSERT_EQ(rig_.install(machine), "");
    for (int slot = 0; slot < 2; ++slot) writeStoreKey(slot, kCards[slot].alias, kCards[slot].socket, 10);
    ASSERT_EQ(rig_.startDriver(kVxd), STATUS_SUCCESS);
  }

  void TearDown() override {
    EXPECT_EQ(rig_.stop(), std::vector<std::string>{});
    EXPECT_EQ(vmm::LockedPages(), 0u) << "every buffer unlocked";
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }

  HANDLE openHandle() {
    const HANDLE handle = rig_.open(kVxd);
    EXPECT_NE(handle, kernel::INVALID_HANDLE_VALUE);
    return handle;
  }

  // A handle bound to the card; the open's error number.
  std::uint32_t bind(HANDLE handle, const std::string& alias) {
    return SendCommand(handle, Command::VYXPCC_OPEN, openRecord(alias)).errorCode();
  }

  sim::PcCard& card(std::size_t i) { return dynamic_cast<sim::PcCard&>(*rig_.machine().devices().at(i)); }

  // Two inputs, `scans` scans (by default at 10 kHz), armed and started into `buffer`.
  void startRun(HANDLE handle, std::vector<std::int16_t>& buffer, const kernel::ScopedCallerBuffer& token,
                std::uint32_t scans, std::uint32_t flags = 0, vmm::Ring0Event clientEvent = 0,
                std::uint32_t periodNs = 100'000) {
    std::vector<ScanEntry> list(2);
    list[1].channel = 1;
    const kernel::ScopedCallerBuffer listToken(list.data(), list.size() * sizeof(ScanEntry));
    ASSERT_EQ(SendCommand(handle, Command::ADC_CONFIG,
                          CommandRecord::with({{AdcConfig::postCount, 2 * scans},
                                               {AdcConfig::periodNs, periodNs},
                                               {AdcConfig::scanSequence, listToken.address()},
                                               {AdcConfig::chanCount, 2}}))
                  .errorCode(),
              0u);
    ASSERT_EQ(SendCommand(handle, Command::ADC_ARM).errorCode(), 0u);
    ASSERT_EQ(SendCommand(handle, Command::ADC_START,
                          CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer.size())},
                                               {AdcStart::flags, flags},
                                               {AdcStart::buffer, token.address()},
                                               {AdcStart::clientEvent, clientEvent}}))
                  .errorCode(),
              0u);
  }

  bool runEnded(HANDLE handle) {
    return (SendCommand(handle, Command::ADC_STATUS)[AdcStatus::status] & 0x5) == 0;
  }

  test_support::DriverMachine rig_{"pccard-vxd-test"};
};

// Two clients, each bound to its own card, acquire at the same time: each
// card's interrupts move its own samples into its own client's buffer, and
// each client learns of the end by its own event: it waits on the event it
// passed with ADC_START and reads the status after every wake until the
// transfer shows ended (the last signal follows the end, so a wake that
// finds the run still going is followed by another).
TEST_F(CardVxdTest, TwoCardsRunAtOnceEachIntoItsOwnClientsBuffer) {
  constexpr std::uint32_t kScans = 300;
  constexpr std::uint32_t kWakeBoundMs = 20'000;
  const HANDLE handles[] = {openHandle(), openHandle()};
  std::vector<std::vector<std::int16_t>> buffers(2, std::vector<std::int16_t>(2 * kScans, 0x5555));
  std::vector<std::unique_ptr<kernel::ScopedCallerBuffer>> tokens;
  std::vector<std::unique_ptr<vmm::Win32Event>> events;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(bind(handles[i], kCards[i].alias), 0u) << kCards[i].alias;
    tokens.push_back(std::make_unique<kernel::ScopedCallerBuffer>(buffers[i].data(), buffers[i].size() * 2));
    events.push_back(std::make_unique<vmm::Win32Event>(false));
  }
  for (int i = 0; i < 2; ++i) startRun(handles[i], buffers[i], *tokens[i], kScans, 0, events[i]->ring0Handle());
  for (int i = 0; i < 2; ++i) {
    int wakes = 0;
    do {
      ASSERT_TRUE(events[i]->wait(kWakeBoundMs)) << kCards[i].alias << " after " << wakes << " wakes";
      ++wakes;
    } while (!runEnded(handles[i]));
    const CommandRecord status = SendCommand(handles[i], Command::ADC_STATUS);
    EXPECT_EQ(status.errorCode(), 0u);
    EXPECT_EQ(status[AdcStatus::transferred], 2 * kScans);
    for (std::size_t s = 0; s < buffers[i].size(); s += 2) {
      ASSERT_EQ(buffers[i][s], kCards[i].counts0) << kCards[i].alias << " scan " << s / 2;
      ASSERT_EQ(buffers[i][s + 1], kCards[i].counts1) << kCards[i].alias << " scan " << s / 2;
    }
  }
}

struct OpenCase {
  const char* what;
  std::string alias;
  std::uint32_t error;
};

// The open's answers: a name no store key holds (case counts), a name too
// long for its 80-byte field, and a name or a client already bound.
TEST_F(CardVxdTest, OpenRefusesUnknownLongAndRepeatedNames) {
  const HANDLE first = openHandle();
  ASSERT_EQ(bind(first, "Card A"), 0u);
  const HANDLE second = openHandle();
  const OpenCase cases[] = {
      {"differs in case", "card a", 66},
      {"no store key", "Card C", 66},
      {"fills the whole name area", std::string(100, 'x'), 66},
      {"already bound elsewhere", "Card A", 113},
  };
  for (const OpenCase& c : cases) EXPECT_EQ(bind(second, c.alias), c.error) << c.what;
  EXPECT_EQ(bind(first, "Card B"), 113u) << "the client already has a card";
  EXPECT_EQ(bind(second, "Card B"), 0u);
}

BOOLEAN claimLine(KINTERRUPT*, PVOID) { return TRUE; }

// An open whose card cannot have its interrupt fails with 66 and leaves no
// instance behind: once the line is free the same client opens the card.
TEST_F(CardVxdTest, AnOpenThatCannotTakeTheInterruptLeavesNothing) {
  KIRQL level = 0;
  KAFFINITY affinity = 0;
  const ULONG vector = HalGetInterruptVector(Isa, 0, kCards[0].irq, kCards[0].irq, &level, &affinity);
  PKINTERRUPT other = nullptr;
  ASSERT_EQ(IoConnectInterrupt(&other, claimLine, nullptr, nullptr, vector, level, level, Latched, FALSE, affinity,
                               FALSE),
            STATUS_SUCCESS);
  const HANDLE handle = openHandle();
  const std::size_t mutexesBefore = vmm::LiveMutexCount();
  EXPECT_EQ(bind(handle, "Card A"), 66u);
  EXPECT_EQ(vmm::LiveMutexCount(), mutexesBefore) << "the failed open's mutex is gone";
  EXPECT_EQ(SendCommand(handle, Command::ADC_STATUS).errorCode(), 2u);
  IoDisconnectInterrupt(other);
  EXPECT_EQ(bind(handle, "Card A"), 0u);
}

// A client without a card answers 2; codes the VxD does not serve leave the
// record exactly as sent; DDVER without a buffer gives the version only.
TEST_F(CardVxdTest, CommandsWithoutACardAndUnservedCodes) {
  const HANDLE handle = openHandle();
  EXPECT_EQ(SendCommand(handle, Command::ADC_STATUS).errorCode(), 2u);
  CommandRecord sent;
  for (std::size_t i = 0; i < sent.word.size(); ++i) sent.word[i] = 0x300 + static_cast<std::uint32_t>(i);
  EXPECT_EQ(SendCommand(handle, Command::CTR_READ, sent).word, sent.word);
  ASSERT_EQ(bind(handle, "Card B"), 0u);
  const CommandRecord version = SendCommand(handle, Command::DDVER);
  EXPECT_EQ(version.errorCode(), 0u);
  EXPECT_EQ(version[DriverVersion::version], 0x20000u);
  EXPECT_EQ(version[DriverVersion::copied], 0u);
  EXPECT_EQ(SendCommand(handle, Command::VYX_ONLINE)[recordWord(1)], 1u);
  // A request shorter than a record is refused untouched.
  std::array<std::uint32_t, 4> shortRecord{7, 7, 7, 7};
  DWORD returned = 0;
  EXPECT_FALSE(kernel::DeviceIoControl(handle, driver_contract::commandCode(Command::ADC_STATUS), shortRecord.data(),
                                       sizeof shortRecord, shortRecord.data(), sizeof shortRecord, &returned, nullptr));
  EXPECT_EQ(shortRecord[0], 7u);
}

// Each open instance guards its card with a VMM mutex of its own, made by
// the open and destroyed by VYXPCC_CLOSE, or when its handle goes without
// one.
TEST_F(CardVxdTest, EachInstanceHoldsItsOwnVmmMutexFromOpenToClose) {
  const std::size_t before = vmm::LiveMutexCount();
  const HANDLE first = openHandle();
  const HANDLE second = openHandle();
  ASSERT_EQ(bind(first, "Card A"), 0u);
  EXPECT_EQ(vmm::LiveMutexCount(), before + 1);
  ASSERT_EQ(bind(second, "Card B"), 0u);
  EXPECT_EQ(vmm::LiveMutexCount(), before + 2);
  EXPECT_EQ(SendCommand(first, Command::VYXPCC_CLOSE).errorCode(), 0u);
  EXPECT_EQ(vmm::LiveMutexCount(), before + 1);
  EXPECT_EQ(SendCommand(second, Command::ADC_STATUS).errorCode(), 0u) << "the other card is still served";
  rig_.close(second);
  EXPECT_EQ(vmm::LiveMutexCount(), before);
}

// DDVER with a buffer: the release text, cut to the buffer with 110.
TEST_F(CardVxdTest, DdverCopiesTheReleaseTextIntoTheCallersBuffer) {
  const HANDLE handle = openHandle();
  ASSERT_EQ(bind(handle, "Card A"), 0u);
  for (const std::uint32_t size : {64u, 11u}) {
    std::vector<char> text(size, '#');
    const kernel::ScopedCallerBuffer token(text.data(), text.size());
    const CommandRecord reply = SendCommand(
        handle, Command::DDVER, CommandRecord::with({{DriverVersion::buffer, token.address()}, {DriverVersion::size, size}}));
    const std::string full = "VYX PCMCIA Card VxD Beta Release of Mar 29 2001";
    const std::string expected = full.substr(0, std::min<std::size_t>(full.size(), size - 1));
    EXPECT_EQ(std::string(text.data()), expected);
    EXPECT_EQ(reply[DriverVersion::copied], expected.size());
    EXPECT_EQ(reply.errorCode(), expected.size() < full.size() ? 110u : 0u);
  }
}

// VYXPCC_CLOSE during a running transfer stops it and gives the buffer's
// pages back; the card can be bound and run again at once. The run is slow
// (200 scans a second): its FIFO holds over a second of scans, so a busy
// host whose steps come late does not end it by an overrun before the
// close, which would have given the pages back already.
TEST_F(CardVxdTest, CloseStopsARunningTransferAndUnlocksItsBuffer) {
  constexpr std::uint32_t kSlowPeriodNs = 5'000'000;
  const HANDLE handle = openHandle();
  ASSERT_EQ(bind(handle, "Card A"), 0u);
  std::vector<std::int16_t> buffer(512, 0);
  const kernel::ScopedCallerBuffer token(buffer.data(), buffer.size() * 2);
  startRun(handle, buffer, token, 1'000'000, AdcStart::kCycle, 0, kSlowPeriodNs);
  CommandRecord status;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    status = SendCommand(handle, Command::ADC_STATUS);
    return status[AdcStatus::transferred] > 0 || status.errorCode() != 0;
  }));
  // A step held a quarter of a second, as a busy host's comes late: the
  // slow run's FIFO holds out, and the step after it moves on.
  const std::uint32_t before = status[AdcStatus::transferred];
  rig_.machine().bus().holdPortRead(card(0).config().base, 0, std::chrono::milliseconds(250));
  ASSERT_TRUE(test_support::WaitUntil([&] {
    status = SendCommand(handle, Command::ADC_STATUS);
    return status[AdcStatus::transferred] > before || status.errorCode() != 0;
  }));
  ASSERT_EQ(status.errorCode(), 0u) << "the run ended before the close";
  ASSERT_NE(status[AdcStatus::status] & 0x4, 0u) << "the transfer ended before the close";
  EXPECT_GT(vmm::LockedPages(), 0u);
  EXPECT_EQ(SendCommand(handle, Command::VYXPCC_CLOSE).errorCode(), 0u);
  EXPECT_EQ(vmm::LockedPages(), 0u);
  EXPECT_FALSE(card(0).acquiring());
  EXPECT_EQ(SendCommand(handle, Command::ADC_STATUS).errorCode(), 2u);
  ASSERT_EQ(bind(handle, "Card A"), 0u);
  std::vector<std::int16_t> again(200, 0);
  const kernel::ScopedCallerBuffer againToken(again.data(), again.size() * 2);
  startRun(handle, again, againToken, 100);
  ASSERT_TRUE(test_support::WaitUntil([&] { return runEnded(handle); }));
  EXPECT_EQ(again.back(), kCards[0].counts1);
}

// The FIFO input speed test times its samples on the real-time counter: a
// rate comes back, never a division by no time.
TEST_F(CardVxdTest, InputSpeedTestReportsARate) {
  const HANDLE handle = openHandle();
  ASSERT_EQ(bind(handle, "Card A"), 0u);
  const CommandRecord reply =
      SendCommand(handle, Command::VYX_TEST, CommandRecord::with({{VyxTest::test, 3}, {VyxTest::argument, 246}}));
  EXPECT_EQ(reply.errorCode(), 0u);
  EXPECT_GT(reply[recordWord(4)], 0u);
}

}  // namespace
