// The object model's contract as a whole: every interface and class
// identity is its own (no two share a GUID, none inherits its base's), each
// survives the text form the class registration writes, every interface
// names a base it really has (QueryInterface walks that chain), and the
// typed collections answer their own item interfaces.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "com/guid.h"
#include "com/testing/leak_check.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/base_interfaces.h"
#include "quendo/cards_pxm.h"
#include "quendo/catalogues.h"
#include "quendo/channels.h"
#include "quendo/class_ids.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/counters_timers.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/direct_inputs.h"
#include "quendo/events.h"
#include "quendo/expansions.h"
#include "quendo/kelthorn.h"
#include "quendo/modules_tqm.h"
#include "quendo/persist.h"
#include "quendo/ranges_units.h"
#include "quendo/scan_list.h"
#include "quendo/system.h"

namespace {

// clang-format off
// Every interface of the contract, by header.
#define CONTRACT_INTERFACES(X) \
  /* base_interfaces.h */ \
  X(IVyxBase) X(IVyxBaseReadOnly) X(_IIntBase) X(IVyxColl) X(IVyxCollFull) X(IQvnPersist) \
  /* persist.h */ \
  X(IQvnPersistNode) X(IQvnPersistNodeXML) \
  /* conditions.h */ \
  X(ICondition) X(_IIntCondition) X(IStart) X(_IIntStart) X(IStop) X(_IIntStop) X(IStartAcq) X(IStartChannel) \
  X(IStopAcq) X(IStopChannel) X(IParameter) X(_IIntParameter) X(IParameters) X(_IIntParameters) X(IStarts) \
  X(IStops) X(IStartChannels) X(_IIntConditionHost) X(_IIntConditionDevice) X(IStartManual) X(IStartImmediate) \
  X(IStartMultipleChannel) X(IStartTTLHigh) X(IStartTTLLow) X(IStartTTLRising) X(IStartTTLFalling) \
  X(IStartLevelAbove) X(IStartLevelBelow) X(IStartEdgeRising) X(IStartEdgeFalling) X(IStartLatchedLevelAbove) \
  X(IStartLatchedLevelBelow) X(IStartLatchedEdgeRising) X(IStartLatchedEdgeFalling) X(IStartWindowInside) \
  X(IStartWindowOutside) X(IStartDigitalPatternEQ) X(IStartDigitalPatternNE) X(IStartDigitalPatternGT) \
  X(IStartDigitalPatternLT) X(IStartHWLevelAbove) X(IStartHWLevelBelow) X(IStartHWEdgeRising) \
  X(IStartHWEdgeFalling) X(IStopScans) X(IStopManual) X(IStopLevelAbove) X(IStopLevelBelow) X(IStopEdgeRising) \
  X(IStopEdgeFalling) X(IStopWindowInside) X(IStopWindowOutside) X(IStopDigitalPatternEQ) X(IStopDigitalPatternNE) \
  X(IStopDigitalPatternGT) X(IStopDigitalPatternLT) \
  /* config.h */ \
  X(IConfig) X(_IIntConfig) \
  /* scan_list.h */ \
  X(_IIntScannableConditions) X(_IIntScanListDevice) X(_IIntScannableLookup) X(IScanList) X(_IIntScanList) \
  /* system.h */ \
  X(IVyxSystem) X(_IIntSystem) \
  /* acquisition.h */ \
  X(IAcq) X(_IIntAcq) \
  /* ranges_units.h */ \
  X(IRange) X(IRanges) X(ISupportedUnit) X(_IIntSupportedUnit) X(ISupportedUnits) X(_IIntSupportedUnits) \
  X(ISamplingInterval) X(_IIntSamplingIntervals) X(ISamplingIntervals) \
  /* channels.h */ \
  X(IScannable) X(_IIntScannable) X(IInputChannel) X(_IIntInputChannel) X(_IIntInputChannel5B) \
  X(ITremoOptionChannel) X(_IIntTremoOptionChannel) X(IInputChannels) X(IChannelTemperature) \
  X(IInputChannel82Series) X(IInputChannel90Series) X(IInputChannel5B) \
  /* expansions.h */ \
  X(IExpansion) X(_IIntExpansion) \
  /* analog_io.h */ \
  X(IAnalogInputVirtual) X(IAnalogInput) X(_IIntAnalogInput) X(IAnalogInputs) X(_IIntAnalogInputs) \
  X(IOutputChannel) X(_IIntOutputChannels) X(IPxm2Channel) X(IAnalogOutputVirtual) X(IAnalogOutput) \
  X(_IIntAnalogOutput) X(IAnalogOutputs) X(_IIntAnalogOutputs) X(_IIntPxm2) X(_IIntPxm5) X(IAnalogInput5B) \
  X(IAnalogInput82Series) X(IAnalogInput90Series) X(IOutputChannels) X(IDirectAOChannel) X(IPxm5Channel) \
  X(IDirectAOChannels) X(IPxm2Channels) X(IPxm5Channels) X(IDirectAO) X(IPxm2) X(IPxm5) \
  /* digital_io.h */ \
  X(IPort) X(_IIntPort) X(IPxm23Port) X(IPxm24Port) X(IPxm25Port) X(IPxm208Port) X(IDigitalIOVirtual) X(IDigitalIO) \
  X(_IIntDigitalIO) X(IDigitalIOs) X(_IIntDigitalIOs) X(IPorts) X(IDirectP2Port) X(IDirectP3Port) X(IPxm20Port) \
  X(IPxm21Port) X(ITrxDirectDIOPort) X(IKthDigitalInputPort) X(IKthDigitalOutputPort) X(IDirectP2Ports) \
  X(IDirectP3Ports) X(IPxm20Ports) X(IPxm21Ports) X(IPxm23Ports) X(IPxm24Ports) X(IPxm25Ports) X(IPxm208Ports) \
  X(ITrxDirectDIOPorts) X(IKthDigitalInputPorts) X(IKthDigitalOutputPorts) X(IDirectP2) X(IDirectP3) X(IPxm20) \
  X(IPxm21) X(IPxm23) X(IPxm24) X(IPxm25) X(IPxm208) X(ITrxDirectDIO) \
  /* counters_timers.h */ \
  X(ICounterChannel) X(_IIntCounterChannels) X(ICounter) X(IDirectCounter16Bit) X(IDirectCounter32Bit) \
  X(_IIntCounter) X(ICounters) X(_IIntCounters) X(ITimerChannel) X(_IIntTimerChannels) X(ITimerOutput) \
  X(_IIntTimerOutput) X(ITimerOutputs) X(ICounterChannels) X(IDirectCounter16BitChannel) \
  X(IDirectCounter32BitChannel) X(IDirectCounter16BitChannels) X(IDirectCounter32BitChannels) X(ITimerChannels) \
  /* catalogues.h */ \
  X(ISupportedAnalogInput) X(ISupportedAnalogOutput) X(_IIntSupportedAnalogOutput) X(ISupportedDigitalIO) \
  X(ISupportedCounter) X(_IIntSupportedCounter) X(ISupportedTimerOutput) X(ISupportedClockSource) \
  X(_IIntSupportedClockSource) X(ISupported5BModule) X(ISupportedAnalogInputs) X(ISupportedAnalogOutputs) \
  X(ISupportedDigitalIOs) X(ISupportedCounters) X(ISupportedTimerOutputs) X(ISupported5BModules) X(IModulePosition) \
  X(_IIntModulePosition) X(IBaseChannel) X(_IIntBaseChannel) X(IBaseAddress) X(_IIntBaseAddress) \
  X(ICounterPosition) X(_IIntCounterPosition) X(ITimerPosition) X(_IIntTimerPosition) X(IAvailableModulePositions) \
  X(_IIntAvailableModulePositions) X(IAvailableBaseChannels) X(_IIntAvailableBaseChannels) \
  X(IAvailableBaseAddresses) X(_IIntAvailableBaseAddresses) X(IAvailableCounterPositions) \
  X(_IIntAvailableCounterPositions) X(IAvailableTimerPositions) X(_IIntAvailableTimerPositions) \
  X(ISupportedClockSources) \
  /* devices.h */ \
  X(IDeviceNoExpansion) X(IDevice) X(_IIntDevice) X(ITremolux) X(IDevices) X(IInstalledDevice) X(IInstalledDevices) \
  X(IRemoteDevices) X(ISupportedDevice) X(_IIntSupportedDevice) X(ISupportedDevices) X(IQvnServer) X(IPelmora) \
  X(IPelmora100) X(IPelmora120) X(IPelmora200) X(IPelmora260) X(IPelmora216) X(IPelmora112) X(IOstrane100) \
  X(IOstrane112) X(IOstrane200) X(IOstrane216) X(IVyx112) X(IVyx216) X(ITremolux512) X(ITremolux516) \
  X(ITremolux512A) X(ITremolux516A) X(ITremolux512H) X(IKelthorn66) X(IOstrane2000) X(IOstrane2001) X(IOstrane2002) \
  X(IOstrane2003) X(IOstrane2004) X(IOstrane2005) X(IPelmora2000) X(IPelmora2001) X(IPelmora2002) X(IPelmora2003) \
  X(IPelmora2004) X(IPelmora2005) X(ITqm41) X(ITqm40) \
  /* data_store.h */ \
  X(IDataStore) X(_IIntDataStore) \
  /* direct_inputs.h */ \
  X(IDirectAIChannel) X(_IIntDirectAIChannel) X(IVyx2000DirectAIChannel) X(IVyx100DirectAIChannel) \
  X(IVyx200DirectAIChannel) X(ITrxDirectAIChannel) X(IDirectAIChannels) X(IVyx2000DirectAIChannels) \
  X(IVyx100DirectAIChannels) X(IVyx200DirectAIChannels) X(ITrxDirectAIChannels) X(IDirectAI) X(IVyx2000DirectAI) \
  X(IVyx100DirectAI) X(IVyx200DirectAI) X(ITrxDirectAI) \
  /* cards_pxm.h */ \
  X(IPxm4Channel) X(IPxm7Channel) X(IPxm8Channel) X(IPxm15Channel) X(IPxm16Channel) X(IPxm43Channel) \
  X(IPxm17Channel) X(IPxm18Channel) X(IPxm45Channel) X(IPxm50Channel) X(IPxm51Channel) X(IPxm53Channel) X(IPxm4) \
  X(IPxm9) X(IPxm43) X(IPxm9Channel) X(IPxm12Channel) X(IPxm13Channel) X(IPxm19Channel) X(IPxm42Channel) \
  X(IPxm44Channel) X(IPxm52Channel) X(IPxm54Channel) X(IPxm70Channel) X(IPxm80Channel) X(IPxm81Channel) \
  X(IPxm82Channel) X(IPxm83Channel) X(IPxm84Channel) X(IPxm90Channel) X(IPxm207Channel) X(IPxm4Channels) \
  X(IPxm7Channels) X(IPxm8Channels) X(IPxm9Channels) X(IPxm12Channels) X(IPxm13Channels) X(IPxm15Channels) \
  X(IPxm16Channels) X(IPxm17Channels) X(IPxm18Channels) X(IPxm19Channels) X(IPxm42Channels) X(IPxm43Channels) \
  X(IPxm44Channels) X(IPxm45Channels) X(IPxm50Channels) X(IPxm51Channels) X(IPxm52Channels) X(IPxm53Channels) \
  X(IPxm54Channels) X(IPxm70Channels) X(IPxm80Channels) X(IPxm81Channels) X(IPxm82Channels) X(IPxm83Channels) \
  X(IPxm84Channels) X(IPxm90Channels) X(IPxm207Channels) X(IPxm12) X(IPxm13) X(IPxm54) X(IPxm19) X(IPxm52) X(IPxm7) \
  X(IPxm8) X(IPxm15) X(IPxm16) X(IPxm17) X(IPxm18) X(IPxm42) X(IPxm44) X(IPxm45) X(IPxm50) X(IPxm51) X(IPxm53) \
  X(IPxm70) X(IPxm80) X(IPxm81) X(IPxm82) X(IPxm83) X(IPxm84) X(IPxm90) X(IPxm207) \
  /* modules_tqm.h */ \
  X(ITremoOption) X(ITqm10) X(ITqm10H) X(ITqm10A) X(ITqm14Channel) X(_IIntTqm14Channel) X(ITqm14) X(ITqm16Channel) \
  X(IDetectionSetpoint) X(IDetectionSetpoints) X(_IIntDetectionSetpoints) X(ITqm17Channel) X(ITqm17ChannelVoltage) \
  X(ITqm17ChannelCounter) X(ITqm17ChannelDigitalOut) X(ITqm17Channels) X(ITqm17) X(ITqm18Channel) X(ITqm18) \
  X(ITqm10Channel) X(ITqm10HChannel) X(ITqm10AChannel) X(ITqm10Channels) X(ITqm10HChannels) X(ITqm10AChannels) \
  X(ITqm14Channels) X(ITqm15Channel) X(ITqm15Channels) X(ITqm15) X(ITqm16Channels) X(ITqm16) \
  X(ITqm17ChannelDetector) X(ITqm18Channels) \
  /* kelthorn.h */ \
  X(IKthAnalog) X(IKthAnalogSE) X(IKthAnalogDE) X(IKthAnalogChannel) X(IKthAnalogSEChannel) X(IKthAnalogDEChannel) \
  X(IKthAnalogSEChannels) X(IKthAnalogDEChannels)

// Every other identity: the classes, the event interfaces, the type library.
#define CONTRACT_IDENTITIES(X) \
  /* persist.h */ \
  X(CLSID_QvnPersistNodeXML) \
  /* conditions.h */ \
  X(CLSID_Condition) X(CLSID_Start) X(CLSID_Stop) X(CLSID_Starts) X(CLSID_Stops) X(CLSID_StartChannels) \
  X(CLSID_Parameters) X(CLSID_Parameter) X(CLSID_StartManual) X(CLSID_StartImmediate) X(CLSID_StartMultipleChannel) \
  X(CLSID_StartTTLHigh) X(CLSID_StartTTLLow) X(CLSID_StartTTLRising) X(CLSID_StartTTLFalling) \
  X(CLSID_StartLevelAbove) X(CLSID_StartLevelBelow) X(CLSID_StartEdgeRising) X(CLSID_StartEdgeFalling) \
  X(CLSID_StartLatchedLevelAbove) X(CLSID_StartLatchedLevelBelow) X(CLSID_StartLatchedEdgeRising) \
  X(CLSID_StartLatchedEdgeFalling) X(CLSID_StartWindowInside) X(CLSID_StartWindowOutside) \
  X(CLSID_StartDigitalPatternEQ) X(CLSID_StartDigitalPatternNE) X(CLSID_StartDigitalPatternGT) \
  X(CLSID_StartDigitalPatternLT) X(CLSID_StartHWLevelAbove) X(CLSID_StartHWLevelBelow) X(CLSID_StartHWEdgeRising) \
  X(CLSID_StartHWEdgeFalling) X(CLSID_StopScans) X(CLSID_StopManual) X(CLSID_StopLevelAbove) \
  X(CLSID_StopLevelBelow) X(CLSID_StopEdgeRising) X(CLSID_StopEdgeFalling) X(CLSID_StopWindowInside) \
  X(CLSID_StopWindowOutside) X(CLSID_StopDigitalPatternEQ) X(CLSID_StopDigitalPatternNE) \
  X(CLSID_StopDigitalPatternGT) X(CLSID_StopDigitalPatternLT) \
  /* config.h */ \
  X(CLSID_Config) \
  /* scan_list.h */ \
  X(CLSID_ScanList) \
  /* events.h */ \
  X(DIID__IDeviceEvents) X(DIID__IScanListDataEvents) X(DIID__IScanListStateEvents) X(DIID__IDataStoreEvents) \
  X(DIID__IAcqEvents) \
  /* system.h */ \
  X(CLSID_VyxSystem) X(LIBID_Quendo) \
  /* acquisition.h */ \
  X(CLSID_Acq) \
  /* class_ids.h */ \
  X(CLSID_VYXColl) \
  /* ranges_units.h */ \
  X(CLSID_Range) X(CLSID_Ranges) X(CLSID_SupportedUnit) X(CLSID_SupportedUnits) X(CLSID_SamplingInterval) \
  X(CLSID_SamplingIntervals) \
  /* channels.h */ \
  X(CLSID_Scannable) X(CLSID_InputChannel) X(CLSID_InputChannels) X(CLSID_InputChannel5B) \
  X(CLSID_TremoOptionChannel) \
  /* expansions.h */ \
  X(CLSID_Expansion) \
  /* analog_io.h */ \
  X(CLSID_AnalogInputs) X(CLSID_AnalogInput) X(CLSID_AnalogOutputs) X(CLSID_AnalogOutput) X(CLSID_OutputChannels) \
  X(CLSID_OutputChannel) X(CLSID_DirectAO) X(CLSID_DirectAOChannels) X(CLSID_DirectAOChannel) X(CLSID_Pxm2) \
  X(CLSID_Pxm2Channels) X(CLSID_Pxm2Channel) X(CLSID_Pxm5) X(CLSID_Pxm5Channels) X(CLSID_Pxm5Channel) \
  /* digital_io.h */ \
  X(CLSID_DigitalIOs) X(CLSID_DigitalIO) X(CLSID_Ports) X(CLSID_Port) X(CLSID_DirectP2) X(CLSID_DirectP2Ports) \
  X(CLSID_DirectP2Port) X(CLSID_DirectP3) X(CLSID_DirectP3Ports) X(CLSID_DirectP3Port) X(CLSID_Pxm20) \
  X(CLSID_Pxm20Ports) X(CLSID_Pxm20Port) X(CLSID_Pxm21) X(CLSID_Pxm21Ports) X(CLSID_Pxm21Port) X(CLSID_Pxm23) \
  X(CLSID_Pxm23Ports) X(CLSID_Pxm23Port) X(CLSID_Pxm24) X(CLSID_Pxm24Ports) X(CLSID_Pxm24Port) X(CLSID_Pxm25) \
  X(CLSID_Pxm25Ports) X(CLSID_Pxm25Port) X(CLSID_Pxm208) X(CLSID_Pxm208Ports) X(CLSID_Pxm208Port) \
  X(CLSID_TrxDirectDIO) X(CLSID_TrxDirectDIOPorts) X(CLSID_TrxDirectDIOPort) \
  /* counters_timers.h */ \
  X(CLSID_Counters) X(CLSID_Counter) X(CLSID_CounterChannel) X(CLSID_DirectCounter16Bit) \
  X(CLSID_DirectCounter16BitChannels) X(CLSID_DirectCounter16BitChannel) X(CLSID_DirectCounter32Bit) \
  X(CLSID_DirectCounter32BitChannels) X(CLSID_DirectCounter32BitChannel) X(CLSID_TimerOutputs) X(CLSID_TimerOutput) \
  X(CLSID_TimerChannels) X(CLSID_TimerChannel) \
  /* catalogues.h */ \
  X(CLSID_SupportedAnalogInputs) X(CLSID_SupportedAnalogInput) X(CLSID_SupportedAnalogOutputs) \
  X(CLSID_SupportedAnalogOutput) X(CLSID_SupportedDigitalIOs) X(CLSID_SupportedDigitalIO) \
  X(CLSID_SupportedCounters) X(CLSID_SupportedCounter) X(CLSID_SupportedTimerOutputs) X(CLSID_SupportedTimerOutput) \
  X(CLSID_SupportedClockSources) X(CLSID_SupportedClockSource) X(CLSID_Supported5BModules) \
  X(CLSID_Supported5BModule) X(CLSID_AvailableBaseChannels) X(CLSID_BaseChannel) X(CLSID_AvailableBaseAddresses) \
  X(CLSID_BaseAddress) X(CLSID_AvailableModulePositions) X(CLSID_ModulePosition) X(CLSID_AvailableCounterPositions) \
  X(CLSID_CounterPosition) X(CLSID_AvailableTimerPositions) X(CLSID_TimerPosition) \
  /* devices.h */ \
  X(CLSID_Devices) X(CLSID_InstalledDevices) X(CLSID_InstalledDevice) X(CLSID_RemoteDevices) \
  X(CLSID_SupportedDevices) X(CLSID_SupportedDevice) X(CLSID_Device) X(CLSID_Pelmora) X(CLSID_Pelmora100) \
  X(CLSID_Pelmora120) X(CLSID_Pelmora200) X(CLSID_Pelmora260) X(CLSID_Pelmora216) X(CLSID_Pelmora112) \
  X(CLSID_Ostrane100) X(CLSID_Ostrane112) X(CLSID_Ostrane200) X(CLSID_Ostrane216) X(CLSID_Vyx112) X(CLSID_Vyx216) \
  X(CLSID_Tremolux) X(CLSID_Tremolux512) X(CLSID_Tremolux516) X(CLSID_Tremolux512A) X(CLSID_Tremolux516A) \
  X(CLSID_Tremolux512H) X(CLSID_Kelthorn66) X(CLSID_Ostrane2000) X(CLSID_Ostrane2001) X(CLSID_Ostrane2002) \
  X(CLSID_Ostrane2003) X(CLSID_Ostrane2004) X(CLSID_Ostrane2005) X(CLSID_Pelmora2000) X(CLSID_Pelmora2001) \
  X(CLSID_Pelmora2002) X(CLSID_Pelmora2003) X(CLSID_Pelmora2004) X(CLSID_Pelmora2005) X(CLSID_Tqm41) X(CLSID_Tqm40) \
  /* data_store.h */ \
  X(CLSID_DataStore) \
  /* direct_inputs.h */ \
  X(CLSID_DirectAIChannel) X(CLSID_Vyx2000DirectAI) X(CLSID_Vyx2000DirectAIChannels) \
  X(CLSID_Vyx2000DirectAIChannel) X(CLSID_Vyx100DirectAI) X(CLSID_Vyx100DirectAIChannels) \
  X(CLSID_Vyx100DirectAIChannel) X(CLSID_Vyx200DirectAI) X(CLSID_Vyx200DirectAIChannels) \
  X(CLSID_Vyx200DirectAIChannel) X(CLSID_TrxDirectAI) X(CLSID_TrxDirectAIChannels) X(CLSID_TrxDirectAIChannel) \
  /* cards_pxm.h */ \
  X(CLSID_Pxm4) X(CLSID_Pxm4Channels) X(CLSID_Pxm4Channel) X(CLSID_Pxm7) X(CLSID_Pxm7Channels) X(CLSID_Pxm7Channel) \
  X(CLSID_Pxm8) X(CLSID_Pxm8Channels) X(CLSID_Pxm8Channel) X(CLSID_Pxm9) X(CLSID_Pxm9Channels) X(CLSID_Pxm9Channel) \
  X(CLSID_Pxm12) X(CLSID_Pxm12Channels) X(CLSID_Pxm12Channel) X(CLSID_Pxm13) X(CLSID_Pxm13Channels) \
  X(CLSID_Pxm13Channel) X(CLSID_Pxm15) X(CLSID_Pxm15Channels) X(CLSID_Pxm15Channel) X(CLSID_Pxm16) \
  X(CLSID_Pxm16Channels) X(CLSID_Pxm16Channel) X(CLSID_Pxm17) X(CLSID_Pxm17Channels) X(CLSID_Pxm17Channel) \
  X(CLSID_Pxm18) X(CLSID_Pxm18Channels) X(CLSID_Pxm18Channel) X(CLSID_Pxm19) X(CLSID_Pxm19Channels) \
  X(CLSID_Pxm19Channel) X(CLSID_Pxm42) X(CLSID_Pxm42Channels) X(CLSID_Pxm42Channel) X(CLSID_Pxm43) \
  X(CLSID_Pxm43Channels) X(CLSID_Pxm43Channel) X(CLSID_Pxm44) X(CLSID_Pxm44Channels) X(CLSID_Pxm44Channel) \
  X(CLSID_Pxm45) X(CLSID_Pxm45Channels) X(CLSID_Pxm45Channel) X(CLSID_Pxm50) X(CLSID_Pxm50Channels) \
  X(CLSID_Pxm50Channel) X(CLSID_Pxm51) X(CLSID_Pxm51Channels) X(CLSID_Pxm51Channel) X(CLSID_Pxm52) \
  X(CLSID_Pxm52Channels) X(CLSID_Pxm52Channel) X(CLSID_Pxm53) X(CLSID_Pxm53Channels) X(CLSID_Pxm53Channel) \
  X(CLSID_Pxm54) X(CLSID_Pxm54Channels) X(CLSID_Pxm54Channel) X(CLSID_Pxm70) X(CLSID_Pxm70Channels) \
  X(CLSID_Pxm70Channel) X(CLSID_Pxm80) X(CLSID_Pxm80Channels) X(CLSID_Pxm80Channel) X(CLSID_Pxm81) \
  X(CLSID_Pxm81Channels) X(CLSID_Pxm81Channel) X(CLSID_Pxm82) X(CLSID_Pxm82Channels) X(CLSID_Pxm82Channel) \
  X(CLSID_Pxm83) X(CLSID_Pxm83Channels) X(CLSID_Pxm83Channel) X(CLSID_Pxm84) X(CLSID_Pxm84Channels) \
  X(CLSID_Pxm84Channel) X(CLSID_Pxm90) X(CLSID_Pxm90Channels) X(CLSID_Pxm90Channel) X(CLSID_Pxm207) \
  X(CLSID_Pxm207Channels) X(CLSID_Pxm207Channel) \
  /* modules_tqm.h */ \
  X(CLSID_Tqm10) X(CLSID_Tqm10Channels) X(CLSID_Tqm10Channel) X(CLSID_Tqm10H) X(CLSID_Tqm10HChannels) \
  X(CLSID_Tqm10HChannel) X(CLSID_Tqm10A) X(CLSID_Tqm10AChannels) X(CLSID_Tqm10AChannel) X(CLSID_Tqm14) \
  X(CLSID_Tqm14Channels) X(CLSID_Tqm14Channel) X(CLSID_Tqm15) X(CLSID_Tqm15Channels) X(CLSID_Tqm15Channel) \
  X(CLSID_Tqm16) X(CLSID_Tqm16Channels) X(CLSID_Tqm16Channel) X(CLSID_Tqm17) X(CLSID_Tqm17Channels) \
  X(CLSID_Tqm17ChannelVoltage) X(CLSID_Tqm17ChannelCounter) X(CLSID_Tqm17ChannelDetector) \
  X(CLSID_Tqm17ChannelDigitalOut) X(CLSID_DetectionSetpoints) X(CLSID_DetectionSetpoint) X(CLSID_Tqm18) \
  X(CLSID_Tqm18Channels) X(CLSID_Tqm18Channel) \
  /* kelthorn.h */ \
  X(CLSID_KthAnalogSE) X(CLSID_KthAnalogSEChannels) X(CLSID_KthAnalogSEChannel) X(CLSID_KthAnalogDE) \
  X(CLSID_KthAnalogDEChannels) X(CLSID_KthAnalogDEChannel)
// clang-format on

#define CHECK_BASE(I) static_assert(std::is_base_of_v<I::Base, I>, #I " names a base it does not derive from");
CONTRACT_INTERFACES(CHECK_BASE)
#undef CHECK_BASE

struct Identity {
  const char* name;
  const GUID* guid;
};

#define INTERFACE_ENTRY(I) {#I, &I::iid},
#define IDENTITY_ENTRY(G) {#G, &G},
constexpr Identity kIdentities[] = {CONTRACT_INTERFACES(INTERFACE_ENTRY) CONTRACT_IDENTITIES(IDENTITY_ENTRY)};
#undef INTERFACE_ENTRY
#undef IDENTITY_ENTRY

// Typed collections: Item and ItemByName answer the item interface named
// after the collection; the editable ones derive from IVyxCollFull.
template <class Coll, class Item>
constexpr bool kAnswers =
    std::conjunction_v<std::is_base_of<IVyxColl, Coll>, std::is_same<typename Coll::ItemType, Item>>;
static_assert(kAnswers<IDevices, IDevice> && kAnswers<IInstalledDevices, IInstalledDevice>);
static_assert(kAnswers<IInputChannels, IInputChannel> && kAnswers<IRanges, IRange>);
static_assert(kAnswers<IAvailableBaseChannels, IBaseChannel> && kAnswers<IAvailableModulePositions, IModulePosition>);
static_assert(kAnswers<IPxm8Channels, IPxm8Channel> && kAnswers<IPxm90Channels, IPxm90Channel>);
static_assert(kAnswers<IPxm20Ports, IPxm20Port> && kAnswers<IKthDigitalOutputPorts, IKthDigitalOutputPort>);
static_assert(kAnswers<ITqm17Channels, ITqm17Channel> && kAnswers<IDetectionSetpoints, IDetectionSetpoint>);
static_assert(kAnswers<IDirectCounter32BitChannels, IDirectCounter32BitChannel>);
static_assert(kAnswers<IVyx2000DirectAIChannels, IVyx2000DirectAIChannel>);

template <class... Colls>
constexpr bool kEditable = (std::is_base_of_v<IVyxCollFull, Colls> && ...);
static_assert(kEditable<IVyxSystem, IAnalogInputs, IAnalogOutputs, IDigitalIOs, ITimerOutputs, ICounters, IDevices,
                        IScanList, IStartChannels, IDetectionSetpoints, IRemoteDevices>);
static_assert(!std::is_base_of_v<IVyxCollFull, IInputChannels> && !std::is_base_of_v<IVyxCollFull, IPorts>);

// Named getters hand out fixed items of the collection's own kind.
static_assert(std::is_same_v<decltype(&IPxm90Channels::get_ChannelCJC4), HRESULT (IPxm90Channels::*)(IPxm90Channel**)>);
static_assert(std::is_same_v<decltype(&IPxm12Channels::get_Channel15), HRESULT (IPxm12Channels::*)(IPxm12Channel**)>);
static_assert(std::is_same_v<decltype(&ITqm17Channels::get_Channel8_Voltage),
                             HRESULT (ITqm17Channels::*)(ITqm17ChannelVoltage**)>);

TEST(ContractTest, EveryIdentityIsDistinct) {
  std::unordered_map<GUID, const char*> seen;
  for (const Identity& identity : kIdentities) {
    const auto [where, inserted] = seen.emplace(*identity.guid, identity.name);
    EXPECT_TRUE(inserted) << identity.name << " has the identity of " << where->second;
  }
  EXPECT_EQ(seen.size(), std::size(kIdentities));
}

TEST(ContractTest, EveryIdentityRoundTripsThroughItsText) {
  for (const Identity& identity : kIdentities) {
    const std::string text = com::FormatGuid(*identity.guid);
    ASSERT_EQ(text.size(), 38u) << identity.name;
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << identity.name << ": " << text;
    const std::optional<GUID> parsed = com::ParseGuid(text);
    ASSERT_TRUE(parsed.has_value()) << identity.name << ": " << text;
    EXPECT_EQ(*parsed, *identity.guid) << identity.name << ": " << text;
    EXPECT_NE(*identity.guid, GUID_NULL) << identity.name;
  }
}

}  // namespace
