// The command numbers the configuration tree handles.
#pragma once

#include "wintypes/wintypes.h"

namespace explorer::tree::cmd {

// System and acquisitions.
inline constexpr UINT kNewAcquisition = 32828;
inline constexpr UINT kImportAcquisition = 32829;
inline constexpr UINT kRefresh = 32832;
inline constexpr UINT kExportAcquisition = 32781;
inline constexpr UINT kExportSelectedAcquisition = 32888;
inline constexpr UINT kDeleteSelectedAcquisition = 32890;
// Delete, from the menus of expansion objects, devices and acquisitions.
inline constexpr UINT kDeleteExpansion = 32788;
inline constexpr UINT kDeleteDevice = 32810;
inline constexpr UINT kDeleteAcquisition = 32827;
// Devices and expansion objects.
inline constexpr UINT kAddInstalledHardware = 32780;
inline constexpr UINT kAddSimulatedHardware = 32927;
inline constexpr UINT kAddInput = 32782;
inline constexpr UINT kAddAnalogOutput = 32824;
inline constexpr UINT kAddDigitalIO = 32813;
inline constexpr UINT kAddCounter = 32814;
inline constexpr UINT kAddTimer = 32815;
// Add to Scan List.
inline constexpr UINT kAddChannelToScanList = 32794;
inline constexpr UINT kAddExpansionToScanList = 32862;
inline constexpr UINT kAddPortToScanList = 32864;
inline constexpr UINT kAddCounterChannelToScanList = 32872;
inline constexpr UINT kAddDeviceToScanList = 32913;
inline constexpr UINT kAddCounterToScanList = 32918;
// Timer outputs.
inline constexpr UINT kTimerStart = 32880;
inline constexpr UINT kTimerStop = 32881;
// Property sheets of the tree.
inline constexpr UINT kDeviceProperties = 32812;
inline constexpr UINT kAcquisitionProperties = 32821;
inline constexpr UINT kSelectedAcquisitionProperties = 32891;
inline constexpr UINT kRateProperties = 32785;
inline constexpr UINT kChangeStopEvent = 32822;
inline constexpr UINT kChangeStartEvent = 32823;
inline constexpr UINT kTimerProperties = 32819;
inline constexpr UINT kCounterChannelProperties = 32857;
inline constexpr UINT kDataStoreProperties = 32914;
// Property sheets of channels, ports and expansion objects.
inline constexpr UINT kChannelProperties = 32795;
inline constexpr UINT kOutputChannelProperties = 32845;
inline constexpr UINT kPortProperties = 32850;
inline constexpr UINT kExpansionProperties = 32855;
// Help and the readings column.
inline constexpr UINT kHelp = 57670;
inline constexpr UINT kEnableReadings = 32901;
inline constexpr UINT kDisableReadings = 32902;

}  // namespace explorer::tree::cmd
