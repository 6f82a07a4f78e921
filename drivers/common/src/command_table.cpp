#include "drivers/common/unit_family.h"

namespace drivers::common {

using driver_contract::Command;
using driver_contract::commandFromCode;
using driver_contract::CommandRecord;

std::optional<Command> runCommand(const CommandTable& table, std::uint32_t notSupported, UnitDeviceContext& unit,
                                  std::uint32_t code, CommandRecord& record) {
  const std::optional<Command> command = commandFromCode(code);
  const CommandHandler handler = command ? table[static_cast<std::size_t>(*command)] : nullptr;
  if (handler == nullptr) {
    record.errorCode() = notSupported;
    return std::nullopt;
  }
  handler(unit, record);
  return command;
}

}  // namespace drivers::common
