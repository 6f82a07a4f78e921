/*
 * Runs one short acquisition as a fixed list of library calls, then polls the transfer status,
 * reads the samples back and counts those off their expected level. The first call that returns an
 * error ends the run. The outcome comes back as one line of text, which a test can compare whole.
 */
#include "scan_run.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/ostrane2000.h"

namespace vorq::api::testing {
namespace {

constexpr DWORD kChannels[] = {3, 0, 2, 1};
constexpr DWORD kChannelCount = 4;
constexpr DWORD kBipolar = 2;

std::string failed(LONG error) { return "failed " + std::to_string(error); }

}  // namespace

std::string acquireScans(LONG handle, DWORD scans, const ChannelLevel& levelOf) {
  const DWORD gains[kChannelCount] = {1, 1, 1, 1};
  const DWORD flags[kChannelCount] = {kBipolar, kBipolar, kBipolar, kBipolar};
  float actual = 0;
  const std::function<LONG()> steps[] = {
      [&] { return vyxSetAcquisitionMode(handle, 0, 0, scans); },
      [&] { return vyxSetClockSource(handle, 0); },
      [&] { return vyxSetScanList(handle, kChannels, gains, flags, kChannelCount); },
      [&] { return vyxSetTriggerEvent(handle, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
      [&] { return vyxSetTriggerEvent(handle, 10, 0, 0, 0, 0, 0, 0, 0, 1); },
      [&] { return vyxSetRate(handle, 1, 1, 1000.0f, &actual); },
      [&] { return vyxSetTransferBuffer(handle, nullptr, scans, 13); },
      [&] { return vyxStartTransfer(handle); },
      [&] { return vyxArm(handle); },
  };
  for (const auto& step : steps) {
    if (const LONG error = step()) return failed(error);
  }
  // Until the hardware stopped and the transfer has every scan (bounded).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Starts nonzero so that the status is asked at least once. Running past the deadline is no
  // error of its own: the read still follows, and its scan count goes into the answer.
  DWORD bits = VYX_STATUS_ACTIVE;
  DWORD waiting = 0;
  while (bits != 0 && std::chrono::steady_clock::now() < deadline) {
    if (const LONG error = vyxGetTransferStatus(handle, &bits, &waiting)) return failed(error);
  }
  std::vector<SHORT> data(static_cast<std::size_t>(scans) * kChannelCount);
  DWORD read = 0;
  if (const LONG error = vyxReadBufferedData(handle, data.data(), scans, 0, &read)) return failed(error);
  std::size_t off = 0;
  for (DWORD i = 0; i < read * kChannelCount; ++i) {
    // Samples lie scan by scan in scan-list order, not channel order: sample 5 has index 5 % 4 =
    // 1, so it belongs to channel 0.
    const DWORD channel = kChannels[i % kChannelCount];
    const std::uint16_t level = levelOf ? levelOf(channel) : sim::defaultInputLevel(channel);
    // The cast compares raw 16-bit patterns; a signed sample would turn negative from 0x8000 up
    // and never equal its level.
    if (static_cast<std::uint16_t>(data[i]) != level) ++off;
  }
  if (const LONG error = vyxStopTransfer(handle)) return failed(error);
  return "acquired " + std::to_string(read) + " " + std::to_string(off);
}

}  // namespace vorq::api::testing
