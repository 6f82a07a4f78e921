// A driver's command table: the commands it serves, each with its handler
// and what else the family keeps per command (reply size, flags). A command
// without a row is one the driver does not serve.
#pragma once

#include <cstdint>
#include <iterator>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"

namespace drivers::common {

// For families that keep nothing besides the handler.
struct NoExtra {};

template <class Context, class Extra = NoExtra>
struct CommandRow {
  driver_contract::Command command;
  void (*handler)(Context&, driver_contract::CommandRecord&);
  Extra extra{};
};

// The row serving control code `code`, or nullptr when no row does.
template <class Rows>
auto findCommand(const Rows& rows, std::uint32_t code) -> decltype(std::data(rows)) {
  for (const auto& row : rows) {
    if (driver_contract::commandCode(row.command) == code) return &row;
  }
  return nullptr;
}

}  // namespace drivers::common
