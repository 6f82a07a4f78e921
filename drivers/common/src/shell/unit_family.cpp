#include "drivers/common/shell/unit_family.h"

namespace drivers::common {

using driver_contract::Command;
using driver_contract::CommandRecord;

std::optional<Command> runCommand(const CommandTable& table, std::uint32_t notSupported, UnitDeviceContext& unit,
                                  std::uint32_t code, CommandRecord& record) {
  const CommandRow<UnitDeviceContext>* row = findCommand(table, code);
  if (row == nullptr) {
    record.errorCode() = notSupported;
    return std::nullopt;
  }
  row->handler(unit, record);
  return row->command;
}

}  // namespace drivers::common
