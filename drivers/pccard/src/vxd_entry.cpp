// VYXPCC: the one VxD of every PC card. A client binds its handle to a
// card by the card's alias name (VYXPCC_OPEN); every later command is
// served on the instance of that binding.
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_views.h"
#include "drivers/common/requests/command_table.h"
#include "drivers/common/requests/version_text.h"
#include "drivers/common/vxd/vxd_dispatch.h"
#include "vmm/vxd.h"
#include "vxd_instances.h"

namespace drivers::pccard {
namespace {

using driver_contract::Command;
using driver_contract::commandCode;
using driver_contract::record_views::DriverVersion;

constexpr std::uint32_t kVersion = 0x20000;
constexpr std::string_view kReleaseText = "VYX PCMCIA Card VxD Beta Release of Mar 29 2001";
constexpr driver_contract::RecordWord kOnline = driver_contract::recordWord(1);
// The name field covers bytes 4 to 83 of the record.
constexpr std::size_t kAliasNameAt = 4;
constexpr std::uint32_t kDevNodeRegistrationFlags = 3;

// ---- the command switch ----

constexpr common::CommandRow<VxdCard> kCommands[] = {
    {Command::REG_READ, [](VxdCard& c, CommandRecord& r) { c.engine().registerRead(r); }},
    {Command::REG_WRITE, [](VxdCard& c, CommandRecord& r) { c.engine().registerWrite(r); }},
    {Command::DDVER,
     [](VxdCard&, CommandRecord& r) {
       r[DriverVersion::version] = kVersion;
       // The text is cut to the caller's buffer: 11 bytes take the first 10 characters and a
       // terminating zero, with error 110. Without a buffer only the version comes back, with no
       // error.
       common::copyVersionText(r, kReleaseText);
     }},
    {Command::DIO_WRITE, [](VxdCard& c, CommandRecord& r) { c.engine().digitalWrite(r); }},
    {Command::DIO_READ, [](VxdCard& c, CommandRecord& r) { c.engine().digitalRead(r); }},
    {Command::ADC_CONFIG, [](VxdCard& c, CommandRecord& r) { c.engine().configure(r); }},
    {Command::ADC_START, [](VxdCard& c, CommandRecord& r) { c.startTransfer(r); }},
    {Command::ADC_STOP, [](VxdCard& c, CommandRecord&) { c.stopTransfer(); }},
    {Command::ADC_ARM, [](VxdCard& c, CommandRecord& r) { c.engine().arm(r); }},
    {Command::ADC_DISARM, [](VxdCard& c, CommandRecord&) { c.engine().disarm(); }},
    {Command::ADC_SOFTTRIG, [](VxdCard& c, CommandRecord&) { c.engine().softTrigger(); }},
    {Command::ADC_STATUS, [](VxdCard& c, CommandRecord& r) { c.engine().status(r); }},
    {Command::VYX_TEST, [](VxdCard& c, CommandRecord& r) { c.engine().test(r); }},
    {Command::VYX_ONLINE, [](VxdCard&, CommandRecord& r) { r[kOnline] = 1; }},
};

// Open and close stay out of kCommands because its handlers need a bound card, while these two
// make and end the binding.
bool listed(std::uint32_t code) {
  return common::findCommand(kCommands, code) != nullptr || code == commandCode(Command::VYXPCC_OPEN) ||
         code == commandCode(Command::VYXPCC_CLOSE);
}

// The handle alone does not identify a client: the same handle value in two processes makes two
// clients, each with its own instance.
Client clientOf(const vmm::DiocParams& params) { return {params.deviceHandle, params.process}; }

// The alias name from byte 4 of the record; it must end inside its 80-byte
// field, so a longer text names no card.
std::optional<std::string> aliasNameOf(const CommandRecord& record) {
  std::array<char, driver_contract::kRecordBytes> bytes{};
  std::memcpy(bytes.data(), record.word.data(), bytes.size());
  const char* name = bytes.data() + kAliasNameAt;
  // The scan stops at 80 bytes, so a result of 80 means no terminating zero was found. The longest
  // name accepted has 79 characters; a text of 100 is refused. An empty text passes as an empty
  // name.
  const std::size_t length = strnlen(name, kAliasNameBytes);
  if (length == kAliasNameBytes) return std::nullopt;
  return std::string(name, length);
}

// Writes the outcome straight into the record: 0 for a new binding, otherwise openInstance's
// error. A name that does not fit its field gets 66, the same answer as a name without a store
// key.
void open(const vmm::DiocParams& params, CommandRecord& record) {
  const std::optional<std::string> name = aliasNameOf(record);
  record.errorCode() = name ? openInstance(clientOf(params), *name) : kErrorCardNotFound;
}

// Handle open and close are settled first, since they are not commands and carry no code that
// listed() knows. A closing handle may have no instance, so closeInstance's result is ignored
// there.
std::uint32_t onDeviceControl(vmm::DiocParams& params) {
  // A handle closed without VYXPCC_CLOSE gives its instance back.
  if (params.ioControlCode == vmm::kDiocCloseHandle) closeInstance(clientOf(params));
  // Opening a handle binds no card; that waits for VYXPCC_OPEN.
  if (params.ioControlCode == vmm::kDiocOpen || params.ioControlCode == vmm::kDiocCloseHandle) return vmm::kVxdSuccess;
  // Codes not served leave the record as it came.
  if (!listed(params.ioControlCode)) return vmm::kVxdSuccess;
  return common::serveVxdCommand(params, [&params](std::uint32_t code, CommandRecord& record) {
    if (code == commandCode(Command::VYXPCC_OPEN)) {
      open(params, record);
      return;
    }
    if (code == commandCode(Command::VYXPCC_CLOSE)) {
      if (!closeInstance(clientOf(params))) record.errorCode() = kErrorNoInstance;
      return;
    }
    // The shared pointer keeps the card object alive until the handler returns, even if another
    // thread closes the instance meanwhile.
    const std::shared_ptr<VxdCard> card = instanceOf(clientOf(params));
    // This also holds for DDVER and VYX_ONLINE, whose handlers ignore the card: an unbound client
    // gets error 2 from them too.
    if (card == nullptr) {
      record.errorCode() = kErrorNoInstance;
      return;
    }
    // The lookup finds a row: listed() admitted only table codes, open and close, and the last two
    // have returned above.
    common::findCommand(kCommands, code)->handler(*card, record);
  });
}

// ---- the Configuration Manager ----

// The nodes the VxD drives, given back as it unloads.
struct DrivenNodes {
  std::mutex mutex;
  std::vector<vmm::DevNode> nodes;
};
// Made on first use and never destroyed, so no static destructor can take the mutex or the list
// away before onDynamicExit has used them.
DrivenNodes& drivenNodes() {
  static DrivenNodes* nodes = new DrivenNodes();
  return *nodes;
}

// A start needs no work here, because a card is brought up only at VYXPCC_OPEN, with the I/O base
// and interrupt looked up at that moment. A test is answered with failure whether or not the card
// is open.
std::uint32_t cardConfigHandler(std::uint32_t function, vmm::DevNode, void*) {
  switch (function) {
    case vmm::kConfigStart:
      return vmm::kCrSuccess;
    case vmm::kConfigTest:
      return vmm::kCrFailure;
    default:
      return vmm::kCrDefault;
  }
}

// Registers the handler only when the VxD is loaded as the node's device loader; other load types
// are acknowledged without it. The Configuration Manager's own answer goes back to the caller.
std::uint32_t onNewDevNode(const vmm::ControlArgs& args) {
  if (args.loadType != vmm::kLoadAsDevLoader) return vmm::kVxdSuccess;
  const std::uint32_t answer =
      vmm::CmRegisterDeviceDriver(args.devNode, cardConfigHandler, nullptr, kDevNodeRegistrationFlags);
  // Only nodes whose registration succeeded are remembered, so the unload unregisters no others.
  if (answer == vmm::kCrSuccess) {
    DrivenNodes& driven = drivenNodes();
    std::lock_guard guard(driven.mutex);
    driven.nodes.push_back(args.devNode);
  }
  return answer;
}

// Instances end first, so every card is shut down while its node is still registered to this VxD.
void onDynamicExit() {
  closeAllInstances();
  DrivenNodes& driven = drivenNodes();
  std::lock_guard guard(driven.mutex);
  for (const vmm::DevNode node : driven.nodes) vmm::CmUnregisterDeviceDriver(node);
  driven.nodes.clear();
}

// Messages without a case succeed untouched. A device control message without its parameter block
// fails, because onDeviceControl reads the block at once.
std::uint32_t control(vmm::ControlMessage message, const vmm::ControlArgs& args) {
  switch (message) {
    case vmm::ControlMessage::SysDynamicDeviceExit:
      onDynamicExit();
      return vmm::kVxdSuccess;
    case vmm::ControlMessage::PnpNewDevnode:
      return onNewDevNode(args);
    case vmm::ControlMessage::W32DeviceIoControl:
      return args.dioc != nullptr ? onDeviceControl(*args.dioc) : vmm::kVxdFailure;
    default:
      return vmm::kVxdSuccess;
  }
}

}  // namespace
}  // namespace drivers::pccard

VMM_VXD("VYXPCC", drivers::pccard::control);
