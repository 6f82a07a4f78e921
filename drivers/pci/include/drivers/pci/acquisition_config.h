// The configuration half of the acquisition, as the run and the self-test
// call it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "drivers/pci/board_context.h"

namespace drivers::pci {

// An ADC_CONFIG record with its caller buffers read.
struct ConfigRequest {
  std::uint32_t acqMode = 0;
  std::uint32_t preCount = 0;
  std::uint32_t postCount = 0;
  std::uint32_t periodMs = 0;
  std::uint32_t periodNs = 0;
  std::uint32_t chanCount = 0;
  std::uint32_t clockSource = 0;
  std::vector<ScanEntry> entries;
  std::array<driver_contract::EventRecord, driver_contract::EventRecord::kMaxInBlock> triggerGroups{};
};

// The error number of the request, 0 when valid; the period is cut to whole
// microseconds and raised to the clock's minimum in the request.
std::uint32_t adcTestConfiguration(const BoardDeviceContext& board, ConfigRequest& request);
// Checks, then stores the configuration and loads the scan list; the
// caller holds the acquisition's lock and has cleared the configured flag.
std::uint32_t configureAcquisition(BoardDeviceContext& board, ConfigRequest& request);
void adcSetScanSeq(BoardDeviceContext& board, const std::vector<ScanEntry>& entries);

}  // namespace drivers::pci
