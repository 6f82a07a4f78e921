/*
 * Chooses the table of library functions that a hardware call goes through. Hardware() decides
 * anew at each call: the routed table while remote routing is in use, otherwise the local one,
 * which is the table set by UseHardwareApi or, when none is set, the one bound to libvorq.
 */
#include "devices/hardware_api.h"

#include "devices/remote_client/remote_hardware.h"

#include <atomic>

namespace quendo {

namespace {

// The initializers must keep the member order of HardwareApi. A member left out still compiles,
// but is a null pointer that fails only when called.
constexpr HardwareApi kLibvorq{
    .vyxOpen = &::vyxOpen,
    .vyxClose = &::vyxClose,
    .vyxSetDefaultErrorHandler = &::vyxSetDefaultErrorHandler,
    .vyxGetLastError = &::vyxGetLastError,
    .vyxGetLastErrorReason = &::vyxGetLastErrorReason,
    .vyxGetDeviceList = &::vyxGetDeviceList,
    .vyxGetInfo = &::vyxGetInfo,
    .vyxGetDeviceCount = &::vyxGetDeviceCount,
    .vyxGetDeviceProperties = &::vyxGetDeviceProperties,
    .vyxReadIO = &::vyxReadIO,
    .vyxWriteIO = &::vyxWriteIO,
    .vyxBuildPortConfig = &::vyxBuildPortConfig,
    .vyxSetScanList = &::vyxSetScanList,
    .vyxSoftwareTrigger = &::vyxSoftwareTrigger,
    .vyxSetClockSource = &::vyxSetClockSource,
    .vyxSetAcquisitionMode = &::vyxSetAcquisitionMode,
    .vyxArm = &::vyxArm,
    .vyxDisarm = &::vyxDisarm,
    .vyxSetTransferBuffer = &::vyxSetTransferBuffer,
    .vyxStartTransfer = &::vyxStartTransfer,
    .vyxStopTransfer = &::vyxStopTransfer,
    .vyxGetTransferStatus = &::vyxGetTransferStatus,
    .vyxReadBufferedData = &::vyxReadBufferedData,
    .vyxSetRate = &::vyxSetRate,
    .vyxSetMultiChannelTrigger = &::vyxSetMultiChannelTrigger,
    .vyxSetTriggerEvent = &::vyxSetTriggerEvent,
    .vyxSelectExpansionBank = &::vyxSelectExpansionBank,
    .vyxSetOption = &::vyxSetOption,
    .vyxSetOutputMode = &::vyxSetOutputMode,
    .vyxWriteOutput = &::vyxWriteOutput,
    .vyxCompensateZero = &::vyxCompensateZero,
    .vyxConvertThermocouple = &::vyxConvertThermocouple,
    .vyxConvertRtd = &::vyxConvertRtd,
};

std::atomic<const HardwareApi*> current{nullptr};

}  // namespace

const HardwareApi& LibvorqApi() noexcept { return kLibvorq; }

const HardwareApi& LocalHardware() noexcept {
  // Loaded once into a local, so a switch back to null between the test and the use does no harm.
  // Acquire pairs with the release store in UseHardwareApi, making the table's contents visible
  // along with its pointer.
  const HardwareApi* api = current.load(std::memory_order_acquire);
  return api ? *api : kLibvorq;
}

// A caller that keeps the reference stays on that table even if the choice changes, as
// ReadInstalledNames does for its count and list calls.
const HardwareApi& Hardware() noexcept { return RemoteRoutingInUse() ? RoutedHardware() : LocalHardware(); }

void UseHardwareApi(const HardwareApi* api) noexcept { current.store(api, std::memory_order_release); }

}  // namespace quendo
