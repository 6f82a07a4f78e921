// The one way the model reaches the hardware API library (libvorq): a table
// of its functions. The model calls Hardware().vyxOpen(...) and so on; the
// table is bound to libvorq unless a test has put a fake in its place.
// Every function answers 0 or a library error number, except vyxOpen (a
// handle or -1).
#pragma once

#include "vorq/conversions.h"
#include "vorq/vorq.h"

namespace quendo {

// One member per library function, typed exactly as the library declares it.
struct HardwareApi {
  // ---- devices and handles ----
  decltype(&::vyxOpen) vyxOpen;
  decltype(&::vyxClose) vyxClose;
  decltype(&::vyxSetDefaultErrorHandler) vyxSetDefaultErrorHandler;
  decltype(&::vyxGetLastError) vyxGetLastError;
  decltype(&::vyxGetLastErrorReason) vyxGetLastErrorReason;
  decltype(&::vyxGetDeviceList) vyxGetDeviceList;
  decltype(&::vyxGetInfo) vyxGetInfo;
  decltype(&::vyxGetDeviceCount) vyxGetDeviceCount;
  decltype(&::vyxGetDeviceProperties) vyxGetDeviceProperties;
  // ---- direct I/O ----
  decltype(&::vyxReadIO) vyxReadIO;
  decltype(&::vyxWriteIO) vyxWriteIO;
  decltype(&::vyxBuildPortConfig) vyxBuildPortConfig;
  // ---- arming and the run ----
  decltype(&::vyxSetScanList) vyxSetScanList;
  decltype(&::vyxSoftwareTrigger) vyxSoftwareTrigger;
  decltype(&::vyxSetClockSource) vyxSetClockSource;
  decltype(&::vyxSetAcquisitionMode) vyxSetAcquisitionMode;
  decltype(&::vyxArm) vyxArm;
  decltype(&::vyxDisarm) vyxDisarm;
  decltype(&::vyxSetTransferBuffer) vyxSetTransferBuffer;
  decltype(&::vyxStartTransfer) vyxStartTransfer;
  decltype(&::vyxStopTransfer) vyxStopTransfer;
  decltype(&::vyxGetTransferStatus) vyxGetTransferStatus;
  decltype(&::vyxReadBufferedData) vyxReadBufferedData;
  decltype(&::vyxSetRate) vyxSetRate;
  decltype(&::vyxSetMultiChannelTrigger) vyxSetMultiChannelTrigger;
  decltype(&::vyxSetTriggerEvent) vyxSetTriggerEvent;
  // ---- expansions and outputs ----
  decltype(&::vyxSelectExpansionBank) vyxSelectExpansionBank;
  decltype(&::vyxSetOption) vyxSetOption;
  decltype(&::vyxSetOutputMode) vyxSetOutputMode;
  decltype(&::vyxWriteOutput) vyxWriteOutput;
  // ---- conversions of raw readings in the caller's buffers ----
  decltype(&::vyxCompensateZero) vyxCompensateZero;
  decltype(&::vyxConvertThermocouple) vyxConvertThermocouple;
  decltype(&::vyxConvertRtd) vyxConvertRtd;
};

// The table bound to libvorq.
const HardwareApi& LibvorqApi() noexcept;

// The table the model calls now: from the first connection to another
// computer on, one that sends each call to its device's computer
// (devices/remote_client/remote_hardware.h), with this computer's calls going to the
// local table.
const HardwareApi& Hardware() noexcept;
// This computer's table: libvorq or a test's fake.
const HardwareApi& LocalHardware() noexcept;

// Puts `api` in place of libvorq (tests); null goes back to libvorq. The
// table must outlive its use.
void UseHardwareApi(const HardwareApi* api) noexcept;

}  // namespace quendo
