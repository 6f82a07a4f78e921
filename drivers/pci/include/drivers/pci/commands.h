// The board's command dispatcher: one handler per served command, every
// other code answered with 43.
#pragma once

#include <cstdint>

#include "driver_contract/command_record.h"
#include "drivers/pci/board_context.h"

namespace drivers::pci {

// Board-driver error numbers besides the shared ones.
namespace err {
inline constexpr std::uint32_t kBadSelection = 124;
inline constexpr std::uint32_t kBadKind = 129;
inline constexpr std::uint32_t kBadTriggerCondition = 135;
inline constexpr std::uint32_t kBadTriggerCount = 136;
inline constexpr std::uint32_t kBadTriggerPosition = 137;
inline constexpr std::uint32_t kConflict = 100;
inline constexpr std::uint32_t kBadClock = 106;
inline constexpr std::uint32_t kHardwareNotStarted = 109;
inline constexpr std::uint32_t kOverrun = 5;
inline constexpr std::uint32_t kRingOverrun = 44;
}  // namespace err

// Clears errorCode and runs the command of `code` on the board.
void dispatchCommand(BoardDeviceContext& board, std::uint32_t code, driver_contract::CommandRecord& record);

// Open and close halves of a board's engine: calibration, reference DACs,
// counters and the two threads. false when a thread does not start (the
// reason has gone to "LastError").
bool openBoard(BoardDeviceContext& board);
void closeBoard(BoardDeviceContext& board);

}  // namespace drivers::pci
