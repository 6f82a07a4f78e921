/*
 * Turns command numbers into text through one name table that both lookups share, each with its
 * own bound.
 */
#include "driver_contract/command_codes.h"

#include <array>

namespace driver_contract {
namespace {

// The order must match Command's values: entry 5 is ADC_CONFIG. A missing name still compiles and
// leaves the last entry empty.
constexpr std::array<std::string_view, kCommandCount> kNames = {
    "REG_READ",       "REG_WRITE",  "DDVER",        "DIO_WRITE",    "DIO_READ",       "ADC_CONFIG",   "ADC_START",
    "ADC_STOP",       "ADC_ARM",    "ADC_DISARM",   "ADC_SOFTTRIG", "ADC_STATUS",     "CTR_WRITE",    "CTR_READ",
    "CTR_XFER",       "CTR_STATUS", "CTR_START",    "CTR_STOP",     "DAC_MODE",       "UNKNOWN",      "DAC_WRITE",
    "DAC_WRITE_MANY", "DAC_CONFIG", "DAC_START",    "DAC_STOP",     "DAC_ARM",        "DAC_DISARM",   "DAC_SOFTTRIG",
    "DAC_STATUS",     "DAC_WTFIFO", "VYX_TEST",     "VYX_ONLINE",   "ADC_STATUS_CHG", "ADC_HWINFO",   "VYXPCC_OPEN",
    "VYXPCC_CLOSE",   "CAL_CONFIG", "ADC_CHAN_OPT", "DEV_DSP_CMDS", "SET_OPTION",     "BLOCK_MEM_IO", "DEBUG_LOG",
};

// The log's table has no entry for DEBUG_LOG.
constexpr std::uint32_t kLoggedNames = 41;

}  // namespace

std::string_view commandName(Command command) {
  const auto index = static_cast<std::uint32_t>(command);
  // A Command cast from an arbitrary number can hold 42 or more, which would index past the table.
  return index < kCommandCount ? kNames[index] : std::string_view{};
}

// Index 40 gives BLOCK_MEM_IO; 41 fails the test although the shared table names it.
std::string_view commandLogName(std::uint32_t index) { return index < kLoggedNames ? kNames[index] : "Unknown"; }

}  // namespace driver_contract
