// Command records as a client sends them to the Ostrane/2000 board driver
// and the Pelmora/2000 unit driver, on a simulated machine that holds one of
// each (the unit on a parallel port). The input:
//   byte 0     bit 0: an acquisition runs on the board while the records
//              go, bit 1: one runs on the unit;
//   byte 1     n, then n bytes into the content buffer (scan lists, trigger
//              blocks and the like the records point at);
//   then records, each: a byte with the driver (bit 7) and the command
//   (others; past the table: codes the drivers do not know), a byte with
//   the request's and the reply's sizes (a table, 3 bits each), a byte with
//   the number of words to set (low 3 bits), and per word its index byte
//   and a kind byte: a 32-bit value follows, one value byte follows, the
//   token of one of the registered buffers, or a token no longer registered.
// Every request must come back (the unit's self-tests, which take seconds,
// are left out); afterwards both drivers are stopped and
// answer their version.
//
//   build-fuzz/bin/command_record_fuzz -max_total_time=300 found/ fuzz/corpus/command_record
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <span>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/scan_entry.h"
#include "drivers/pci/driver.h"
#include "drivers/portable/pelmora2000/driver.h"
#include "kernel/caller_buffers.h"
#include "kernel/client.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "sim/pelmora2000.h"
#include "testing/driver_machine.h"

namespace {

using driver_contract::Command;
using driver_contract::commandCode;
using driver_contract::CommandRecord;
using driver_contract::ScanEntry;
using namespace driver_contract::record_views;

// Request and reply sizes a record may claim.
constexpr std::array<DWORD, 8> kSizes{104, 104, 104, 0, 4, 103, 105, 256};
constexpr std::uint32_t kLongestWaitMs = 20;  // what a status-change wait may ask for here

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void setUnitKey(const char* name, std::uint32_t value) {
  if (!test_support::SetMachineDword("SYSTEM\\CurrentControlSet\\Services\\vorq\\PELMR2K0", name, value))
    fault("cannot write the unit's key");
}

sim::MachineDescription fuzzMachine() {
  sim::MachineDescription machine;
  machine.name = "command-record-fuzz";
  machine.parallelPorts.push_back({sim::ParallelPortConfig{}, sim::DeviceDescription{sim::kPelmora2000Kind, {}, {}}});
  machine.devices.push_back(sim::DeviceDescription{sim::kOstrane2000Kind, {}, {}});
  return machine;
}

struct Rig {
  Rig() {
    if (const std::string error = machine.install(fuzzMachine()); !error.empty()) fault(error.c_str());
    setUnitKey("Protocol", 1);
    setUnitKey("BasePortAddress", 0);
    setUnitKey("Flags", 0);
    if (machine.startDriver(drivers::pci::kServiceName, drivers::pci::OstraneDriverEntry) != STATUS_SUCCESS ||
        machine.startDriver(drivers::portable::pelmora2000::kServiceName,
                            drivers::portable::pelmora2000::Pelmora2000DriverEntry) != STATUS_SUCCESS)
      fault("a driver does not start");
    const char* names[] = {"ostrne2K0", "PELMR2K0"};
    for (int i = 0; i < 2; ++i) {
      handles[i] = machine.open(names[i]);
      if (handles[i] == kernel::INVALID_HANDLE_VALUE) fault("a device does not open");
    }
    std::vector<std::uint8_t> gone(64);
    staleToken = kernel::ScopedCallerBuffer(gone.data(), gone.size()).address();
  }

  CommandRecord send(int driver, std::uint32_t code, const CommandRecord& record, DWORD in = 104, DWORD out = 104) {
    std::array<std::uint32_t, 64> request{};
    std::array<std::uint32_t, 64> reply{};
    std::copy(record.word.begin(), record.word.end(), request.begin());
    DWORD returned = 0;
    kernel::DeviceIoControl(handles[driver], code, request.data(), in, reply.data(), out, &returned, nullptr);
    if (returned > out) fault("a reply longer than its buffer");
    CommandRecord answer;
    std::copy_n(reply.begin(), answer.word.size(), answer.word.begin());
    return answer;
  }
  CommandRecord send(int driver, Command command, const CommandRecord& record = {}) {
    return send(driver, commandCode(command), record);
  }

  // A continuous run of two channels into the run buffer.
  void startRun(int driver) {
    const std::array<ScanEntry, 2> entries{ScanEntry{0, 1, ScanEntry::kBipolar}, ScanEntry{1, 1, ScanEntry::kBipolar}};
    std::copy(entries.begin(), entries.end(), scanList.begin());
    send(driver, Command::ADC_CONFIG,
         CommandRecord::with({{AdcConfig::postCount, 1'000'000},
                              {AdcConfig::periodMs, 1},
                              {AdcConfig::scanSequence, scanListBuffer.address()},
                              {AdcConfig::chanCount, 2}}));
    send(driver, Command::ADC_ARM);
    send(driver, Command::ADC_START,
         CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(runBuffer.size())},
                              {AdcStart::flags, AdcStart::kCycle},
                              {AdcStart::buffer, runBufferToken.address()}}));
  }
  void stopAll(int driver) {
    for (const Command command : {Command::ADC_STOP, Command::ADC_DISARM, Command::DAC_STOP, Command::DAC_DISARM})
      send(driver, command);
  }

  test_support::DriverMachine machine{"command-record-fuzz"};
  std::array<HANDLE, 2> handles{};
  // What records point at: the content the input fills, small and large
  // room, and the buffers of the background run.
  std::array<std::uint8_t, 256> content{};
  std::array<std::uint8_t, 4> tiny{};
  std::vector<std::uint8_t> large = std::vector<std::uint8_t>(1 << 16);
  std::array<ScanEntry, 4> scanList{};
  std::vector<std::uint16_t> runBuffer = std::vector<std::uint16_t>(4096);
  kernel::ScopedCallerBuffer contentBuffer{content.data(), content.size()};
  kernel::ScopedCallerBuffer tinyBuffer{tiny.data(), tiny.size()};
  kernel::ScopedCallerBuffer largeBuffer{large.data(), large.size()};
  kernel::ScopedCallerBuffer scanListBuffer{scanList.data(), sizeof scanList};
  kernel::ScopedCallerBuffer runBufferToken{runBuffer.data(), runBuffer.size() * 2};
  kernel::CallerAddress staleToken = 0;

  std::uint32_t token(std::uint8_t which) const {
    const kernel::CallerAddress tokens[] = {contentBuffer.address(), tinyBuffer.address(), largeBuffer.address(),
                                            scanListBuffer.address(), largeBuffer.address() + 0xFFF0u};
    return tokens[which % std::size(tokens)];
  }
};

// The input, byte by byte; reading past its end ends the records.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool more() const { return at_ < bytes_.size(); }
  std::uint8_t byte() { return more() ? bytes_[at_++] : 0; }
  std::uint32_t word() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{byte()} << (8 * i);
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

std::uint32_t codeOf(std::uint8_t selector) {
  const std::uint32_t index = selector % (driver_contract::kCommandCount + 3);
  if (index < driver_contract::kCommandCount) return commandCode(static_cast<Command>(index));
  const std::uint32_t unknown[] = {driver_contract::kLastCommandCode + 4, driver_contract::kFirstCommandCode + 2,
                                   0x00220000};
  return unknown[index - driver_contract::kCommandCount];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  Input input({data, size});
  const std::uint8_t runs = input.byte();
  rig.content.fill(0);
  for (std::uint8_t n = input.byte(); n; --n) rig.content[n - 1u] = input.byte();
  for (int driver = 0; driver < 2; ++driver)
    if (runs & (1 << driver)) rig.startRun(driver);

  while (input.more()) {
    const std::uint8_t head = input.byte();
    const int driver = head >> 7;
    std::uint32_t code = codeOf(head & 0x7F);
    // The unit's self-tests push tens of thousands of words through the
    // simulated parallel link: seconds each under the sanitizers.
    if (driver == 1 && code == commandCode(Command::VYX_TEST)) code = commandCode(Command::DDVER);
    const std::uint8_t sizes = input.byte();
    CommandRecord record;
    for (std::uint8_t n = input.byte() & 7; n; --n) {
      const std::size_t index = input.byte() % driver_contract::kRecordWords;
      const std::uint8_t kind = input.byte();
      switch (kind & 3) {
        case 0: record.word[index] = input.word(); break;
        case 1: record.word[index] = input.byte(); break;
        case 2: record.word[index] = rig.token(kind >> 2); break;
        default: record.word[index] = rig.staleToken; break;
      }
    }
    if (code == commandCode(Command::ADC_STATUS_CHG))
      record[AdcStatusChange::timeoutMs] = std::min(record[AdcStatusChange::timeoutMs], kLongestWaitMs);
    rig.send(driver, code, record, kSizes[sizes & 7], kSizes[(sizes >> 3) & 7]);
  }

  for (int driver = 0; driver < 2; ++driver) {
    rig.stopAll(driver);
    if (rig.send(driver, Command::DDVER).errorCode() != 0) fault("a driver stopped answering its version");
  }
  return 0;
}
