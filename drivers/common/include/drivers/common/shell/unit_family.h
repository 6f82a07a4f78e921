// What a portable-unit family gives the shell: its names, its
// not-supported number, and the three entries of its engine. The shell is
// the same for every family.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "drivers/common/requests/command_table.h"

namespace drivers::common {

struct UnitDeviceContext;

// The engine's own part of a unit's context; the shell makes a fresh one at
// every open and destroys it after the engine's uninitialisation.
class EnginePart {
 public:
  virtual ~EnginePart() = default;
};

struct UnitFamily {
  // "TRMLUX": registry key vorq\TRMLUX<n>, link \DosDevices\TRMLUX<n>.
  const char* shortName;
  // "Tremolux": device \Device\Tremolux<n>.
  const char* deviceWord;
  // errorCode for a control code that is no command (the engine's own table
  // answers the commands it does not serve).
  std::uint32_t notSupported;

  std::unique_ptr<EnginePart> (*newEnginePart)();
  // Brings the unit up at open (selects the protocol, tests the link,
  // initialises the engine); false fails the open.
  bool (*entryInitDevice)(UnitDeviceContext& unit);
  // One command; errorCode is already 0.
  void (*entryIoctl)(UnitDeviceContext& unit, std::uint32_t code, driver_contract::CommandRecord& record);
  // Tears the unit down at close (ends the acquisition, sets protocol 0).
  void (*entryUninitDevice)(UnitDeviceContext& unit);
};

// A family's command handlers; a command without a row is one the family
// does not serve.
using CommandTable = std::span<const CommandRow<UnitDeviceContext>>;

// Runs the handler for `code`; answers `notSupported` in errorCode for a code
// that no row serves. Returns the command run, if any.
std::optional<driver_contract::Command> runCommand(const CommandTable& table, std::uint32_t notSupported,
                                                   UnitDeviceContext& unit, std::uint32_t code,
                                                   driver_contract::CommandRecord& record);

}  // namespace drivers::common
