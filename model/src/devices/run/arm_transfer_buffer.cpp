// The library's transfer buffer of a run: its size in scans and how the
// library fills it, from the scan rate, the stop and the data store's mode.
#include <algorithm>
#include <array>
#include <cmath>

#include "devices/device.h"
#include "devices/device_text.h"
#include "driver_contract/transfer_block.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "quendo/acquisition.h"
#include "quendo/conditions.h"
#include "quendo/data_store.h"

namespace quendo {

namespace {

// Transfer masks by samples per second (up to and including `upTo`).
struct MaskRule {
  double upTo;
  DWORD mask;
};
constexpr auto kMaskRules = std::to_array<MaskRule>({{499, 11}, {20000, 13}, {HUGE_VAL, 9}});
constexpr DWORD kKeepEveryScan = 0x10;

// A transfer buffer must hold something and must stay allocatable: a slow
// rate (rate x 5 below one scan), a ScanCount of 0 or a huge one would ask
// the library for no buffer or for gigabytes. At least kMinTransferScans
// scans, at most kMaxTransferSamples samples.
constexpr double kMinTransferScans = 64;
constexpr double kMaxTransferSamples = 16.0 * 1024 * 1024;

// A run without a scan count keeps five seconds of scans, but never less
// than two of the largest blocks a driver writes at once: at a slow rate one
// FIFO block, or the FIFO's rest at the stop, is more than five seconds, and
// it would run over scans the transfer thread had not read yet.
double ScansOfARunWithoutCount(FLOAT rate, LONG samplesPerScan) noexcept {
  const double leastSamples = 2.0 * driver_contract::kMostSamplesAtOnce;
  return std::max(static_cast<double>(rate) * 5, std::ceil(leastSamples / std::max<LONG>(samplesPerScan, 1)));
}

DWORD ClampTransferScans(double scans, LONG samplesPerScan) noexcept {
  const double most = std::max(kMinTransferScans, std::floor(kMaxTransferSamples / std::max<LONG>(samplesPerScan, 1)));
  if (!(scans >= kMinTransferScans)) return static_cast<DWORD>(kMinTransferScans);
  return static_cast<DWORD>(std::min(std::floor(scans), most));
}

}  // namespace

// The desired rate as stored: the scan list refuses to rebuild its table
// (which the ScanRate getter asks for) while the devices are being armed.
HRESULT StoredScanRate(IConfig* config, FLOAT* rate) {
  CComPtr<_IIntConfig> stored;
  RETURN_IF_FAILED(config->QueryInterface(_IIntConfig::iid, reinterpret_cast<void**>(&stored)));
  return stored->get_StoredScanRate(rate);
}

HRESULT Device::FetchBufferMode(DataBufferMode* mode) {
  if (!mode) return VYX_E_NULL_POINTER;
  CComPtr<IAcq> acquisition = ParentAs<IAcq>();
  if (!acquisition) return ReportDeviceError(VYX_E_NULL_POINTER);
  CComPtr<IDataStore> store;
  RETURN_IF_FAILED(acquisition->get_DataStore(&store));
  if (!store) return ReportDeviceError(VYX_E_NULL_POINTER);
  return store->get_BufferMode(mode);
}

bool Device::IgnoreBufferOverruns() {
  CComPtr<IAcq> acquisition = ParentAs<IAcq>();
  CComPtr<IDataStore> store;
  VARIANT_BOOL ignore = VARIANT_TRUE;
  if (!acquisition || FAILED(acquisition->get_DataStore(&store)) || !store ||
      FAILED(store->get_IgnoreBufferOverruns(&ignore))) {
    return true;
  }
  return ignore != 0;
}

LONG Device::StopScanCount() {
  constexpr LONG kOtherStops = 10;
  CComPtr<IConfig> config;
  CComPtr<IAcq> acquisition = ParentAs<IAcq>();
  if (!acquisition || FAILED(acquisition->get_Config(&config)) || !config) return kOtherStops;
  CComPtr<IStop> stop;
  StopType type = sptManual;
  if (FAILED(config->get_SelectedStop(&stop)) || !stop || FAILED(stop->get_StopType(&type)) || type != sptScanCount) {
    return kOtherStops;
  }
  LONG count = 0;
  return SUCCEEDED(config->get_ScanCount(&count)) ? count : kOtherStops;
}

HRESULT Device::PrepareTransferBuffer(IConfig* config) {
  CComPtr<IStop> stop;
  StopType stopType = sptScanCount;
  RETURN_IF_FAILED(config->get_SelectedStop(&stop));
  if (stop) RETURN_IF_FAILED(stop->get_StopType(&stopType));
  const bool stopNotScanCount = stopType != sptScanCount;
  if (run_.Simulated()) return S_OK;

  DataBufferMode mode = dbmDataStore;
  FLOAT rate = 0;
  LONG scanCount = 0;
  LONG preStart = 0;
  RETURN_IF_FAILED(FetchBufferMode(&mode));
  RETURN_IF_FAILED(StoredScanRate(config, &rate));
  RETURN_IF_FAILED(config->get_ScanCount(&scanCount));
  RETURN_IF_FAILED(config->get_PreStartScanCount(&preStart));

  const double samplesPerSecond = std::floor(static_cast<double>(samplesPerScan_) * rate);
  DWORD mask = std::ranges::find_if(kMaskRules, [&](const MaskRule& r) { return samplesPerSecond <= r.upTo; })->mask;
  if (mode == dbmDevice || mode == dbmDriver) mask |= kKeepEveryScan;

  double scans = 0;
  if (stopNotScanCount) {
    scans = ScansOfARunWithoutCount(rate, samplesPerScan_);
  } else if (autoSizeBuffers_) {
    scans = static_cast<double>(scanCount) + preStart;
  } else {
    scans = driverBufferSize_;
  }
  const DWORD size = ClampTransferScans(scans, samplesPerScan_);

  const HardwareApi& api = Hardware();
  if (mode == dbmDevice) {
    if (!IsTremolux516Family(deviceType_)) {
      return ReportDeviceError(VYX_E_NOT_SUPPORTED_BY_DEVICE,
                               "One or more devices in this acquisition do not support DeviceBufferMode.  Use another "
                               "BufferMode.");
    }
    DWORD fifo = 0;
    DWORD present = 0;
    if (api.vyxGetInfo(handle_, 1, 51, &fifo) != VYX_ERROR_NONE ||
        api.vyxGetInfo(handle_, 1, 50, &present) != VYX_ERROR_NONE) {
      return ReportDeviceError(VYX_E_HARDWARE_CALL, "Error configuring Tqm30 Fifo.");
    }
    if ((present & 7) != 7) {
      return ReportDeviceError(VYX_E_PRECONDITION,
                               "Tqm30 Fifo not available.  Install a Tqm30 into the Tremolux516 unit and try again.");
    }
    const std::array<std::pair<LONG, float>, 5> options = {{{0x8004, 1.0f},
                                                            {0x8001, 1.0f},
                                                            {0x8002, 1.0f},
                                                            {0x8005, 1.0f},
                                                            {0x8003, static_cast<float>(samplesPerScan_) * size}}};
    for (const auto& [option, value] : options) {
      if (api.vyxSetOption(handle_, 1, 1, option, value) != VYX_ERROR_NONE) {
        return ReportDeviceError(VYX_E_HARDWARE_CALL, "Error configuring Tqm30 Fifo.");
      }
    }
    mask = IgnoreBufferOverruns() ? 25 : 9;
  }
  if (const LONG e = api.vyxSetTransferBuffer(handle_, nullptr, size, mask)) {
    return ReportFormattedError(VYX_E_HARDWARE_CALL, ClassId(), IDevice::iid, "Error %d setting up internal data buffer",
                                static_cast<int>(e));
  }
  return S_OK;
}

}  // namespace quendo
