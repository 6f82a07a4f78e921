/*
 * Holds the fixed table that pairs each log category bit with a flag and a readable description,
 * and hands it out as a read-only view.
 */
#include "drivers/common/log/log_categories.h"

#include <array>

namespace drivers::common {
namespace {

using namespace logcat;

// The flag is true for areas of the driver and false for kinds of message; a log call can combine
// both, as kParallel with kBringUp.
constexpr std::array<LogCategoryBit, 19> kBits = {{
    {kDispatch, true, "command dispatch, bring-up, global delay"},
    {kNetwork, true, "network link and transport"},
    {kParallel, true, "parallel-port link"},
    {kAcquisition, true, "acquisition control"},
    {kSampleFifo, true, "sample FIFO"},
    {kCalibration, true, "calibration and auto-zero"},
    {kDspMemory, true, "signal-processor memory"},
    {kEventStep, true, "event step"},
    {kAcqData, true, "acquisition data"},
    {kError, false, "errors"},
    {kInfo, false, "information"},
    {kStatus, false, "status and status changes"},
    {kEntryExit, false, "entry and exit"},
    {kParams, false, "parameters and configuration"},
    {kMemoryDetail, false, "memory and register detail"},
    {kByteCounts, false, "transfer byte counts"},
    {kBringUp, false, "bring-up and online tests"},
    {kTransferInfo, false, "data-transfer information"},
    {kTiming, false, "timing"},
}};

}  // namespace

// The view points at static storage, so callers may keep it.
std::span<const LogCategoryBit> logCategoryBits() { return kBits; }

}  // namespace drivers::common
