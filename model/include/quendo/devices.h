// Devices: the device interfaces (IDeviceNoExpansion, IDevice, one model
// interface per DeviceType), the device engine's internal interface, and the
// acquisition's device collections: its devices, the devices installed on a
// computer, the device types it supports and the remote-device side that
// creates devices for acquisitions of other computers.
//
// A device's parent is its acquisition; it owns fifteen child collections
// (its expansions, their catalogues and free places) and fires
// _IDeviceEvents (events.h) through IConnectionPointContainer.
#pragma once

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/analog_io.h"
#include "quendo/base_interfaces.h"
#include "quendo/catalogues.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"
#include "quendo/enums.h"
#include "quendo/interface_macros.h"

struct IScanList;

// Dispatch identifiers of the device collections' members.
namespace quendo::dispid {
inline constexpr DISPID kDevicesAdd = 20;
inline constexpr DISPID kDevicesAddByName = 21;
inline constexpr DISPID kInstalledDevicesCreateFromIndex = 13;
inline constexpr DISPID kInstalledDevicesComputerName = 14;
inline constexpr DISPID kInstalledDeviceDeviceType = 3;
inline constexpr DISPID kInstalledDeviceIndex = 4;
inline constexpr DISPID kRemoteDevicesCreateDevice = 11;
inline constexpr DISPID kRemoteDevicesCreateDeviceByName = 12;
}  // namespace quendo::dispid

// ---- the device ----

// The device members that do not concern expansions; the models without
// expansion slots derive from it.
struct IDeviceNoExpansion : IVyxBase {
  static constexpr IID iid = com::Guid("F6ADFA83-7903-49B5-A013-5BABE1D59D9C");
  using Base = IVyxBase;

  // The model's bit.
  virtual HRESULT get_DeviceType(DeviceType* type) = 0;
  virtual HRESULT get_ClockSource(DeviceClockSource* source) = 0;
  // Refused while armed (VYX_E_ARMED) and where the model lacks the source.
  virtual HRESULT put_ClockSource(DeviceClockSource source) = 0;
  virtual HRESULT get_SupportedClockSources(ISupportedClockSources** sources) = 0;
  // Keeps the hardware handle open between acquisitions (0 or 1).
  virtual HRESULT get_ManualLock(VARIANT_BOOL* locked) = 0;
  virtual HRESULT put_ManualLock(VARIANT_BOOL locked) = 0;
  // Appends every scannable channel of the device to the scan list.
  virtual HRESULT AddToScanList() = 0;
  // The device's position in the acquisition's device collection, from 1.
  virtual HRESULT get_Index(LONG* index) = 0;
  virtual HRESULT get_AutoSizeBuffers(VARIANT_BOOL* autoSize) = 0;
  virtual HRESULT put_AutoSizeBuffers(VARIANT_BOOL autoSize) = 0;
  // The device's data buffer, in scans.
  virtual HRESULT get_BufferSize(LONG* scans) = 0;
  virtual HRESULT put_BufferSize(LONG scans) = 0;
  // The driver's transfer buffer: 1 .. 5,000,000 scans.
  virtual HRESULT get_DriverBufferSize(LONG* scans) = 0;
  virtual HRESULT put_DriverBufferSize(LONG scans) = 0;
  // What the unit's own memory holds of the current scan list; -1 where it has none.
  virtual HRESULT get_DeviceBufferSize(LONG* scans) = 0;
  // Whether the device can be opened now.
  virtual HRESULT IsDeviceAvailable(VARIANT_BOOL* available) = 0;
  // E_NOTIMPL.
  virtual HRESULT SetSamplingInterval(ChannelSamplingInterval interval) = 0;
  // The transfer thread's idle interval: 0 .. 300000 ms.
  virtual HRESULT get_IdleInterval(LONG* milliseconds) = 0;
  virtual HRESULT put_IdleInterval(LONG milliseconds) = 0;
  // E_NOTIMPL.
  virtual HRESULT Test(VARIANT_BOOL* working, LONG testToPerform, TestStatus* result) = 0;

 protected:
  ~IDeviceNoExpansion() = default;
};

// A device of an acquisition, with its child collections.
struct IDevice : IDeviceNoExpansion {
  static constexpr IID iid = com::Guid("0651596A-F493-4F59-B332-3446E33DF0D7");
  using Base = IDeviceNoExpansion;

  virtual HRESULT get_AnalogInputs(IAnalogInputs** inputs) = 0;
  virtual HRESULT get_SupportedAnalogInputs(ISupportedAnalogInputs** types) = 0;
  virtual HRESULT get_AnalogOutputs(IAnalogOutputs** outputs) = 0;
  virtual HRESULT get_SupportedAnalogOutputs(ISupportedAnalogOutputs** types) = 0;
  virtual HRESULT get_Counters(ICounters** counters) = 0;
  virtual HRESULT get_SupportedCounters(ISupportedCounters** types) = 0;
  virtual HRESULT get_TimerOutputs(ITimerOutputs** outputs) = 0;
  virtual HRESULT get_SupportedTimerOutputs(ISupportedTimerOutputs** types) = 0;
  virtual HRESULT get_DigitalIOs(IDigitalIOs** cards) = 0;
  virtual HRESULT get_SupportedDigitalIOs(ISupportedDigitalIOs** types) = 0;
  // The device's one list of free places each (a filter set on it stays set).
  virtual HRESULT get_AvailableBaseChannels(IAvailableBaseChannels** places) = 0;
  virtual HRESULT get_AvailableBaseAddresses(IAvailableBaseAddresses** places) = 0;
  virtual HRESULT get_AvailableCounterPositions(IAvailableCounterPositions** places) = 0;
  virtual HRESULT get_AvailableTimerPositions(IAvailableTimerPositions** places) = 0;

 protected:
  ~IDevice() = default;
};

// Internal: the device engine, in the order of its slots. Opening and
// arming, the transfer thread and data buffer, state and validation. The
// members it shares with _IIntScanListDevice (scan_list.h) have the same
// signatures, so one implementation answers both.
struct _IIntDevice : IDispatch {
  static constexpr IID iid = com::Guid("7D1D7A11-93B3-4265-A63F-32A715C87FBE");
  using Base = IDispatch;

  // Whether an analog input of that type may go at that place; taken:
  // VYX_E_POSITION_OCCUPIED.
  virtual HRESULT ValidateAIParameters(AnalogInputType type, DeviceBaseChannel baseChannel,
                                       DeviceModulePosition modulePosition) = 0;
  // Opens the device, or counts one more use of it.
  virtual HRESULT VqxOpenDevice(BSTR name) = 0;
  // Arms the hardware for `channelCount` scan-list items and starts the transfer.
  virtual HRESULT VqxArmDevice(IScanList* scanList, LONG channelCount) = 0;
  // `scans` scans (SAFEARRAY of VT_R4) from the reader's position, or the newest.
  virtual HRESULT DeviceBuffer(LONG scans, VARIANT_BOOL advance, VARIANT_BOOL peekNewest, SAFEARRAY** block) = 0;
  virtual HRESULT VqxDisarm() = 0;
  virtual HRESULT put_ID(LONG id) = 0;
  // The device's share of the scan list (see _IIntScanListDevice).
  virtual HRESULT AddToVector(LONG expansionIndex, IExpansion* expansion, LONG channelIndex, LONG position,
                              IScannable* channel) = 0;
  virtual HRESULT ClearVector() = 0;
  virtual HRESULT VqxTrigger() = 0;
  virtual HRESULT get_AvailableScans(LONG* scans) = 0;
  virtual HRESULT get_DataAccessDone(VARIANT_BOOL* done) = 0;
  virtual HRESULT IsBaseChannelOccupied(DeviceBaseChannel channel, BOOL* occupied) = 0;
  // Gives one use back; the last closes unless ManualLock holds the handle.
  virtual HRESULT VqxCloseDevice() = 0;
  // Direct operations of channels and ports take the handle and give it back.
  virtual HRESULT GetVqxHandle(LONG* handle) = 0;
  virtual HRESULT ReleaseVqxHandle() = 0;
  virtual HRESULT IsTimerPositionOccupied(DeviceTimerPosition position, BOOL* occupied) = 0;
  virtual HRESULT FetchRates(FLOAT desired, FLOAT* actual, FLOAT* minimum, FLOAT* maximum) = 0;
  virtual HRESULT ValidateCounter(DeviceCounterType type, DeviceCounterPosition position) = 0;
  virtual HRESULT ValidateAO(AnalogOutputType type, DeviceBaseChannel baseChannel,
                             DeviceModulePosition modulePosition) = 0;
  virtual HRESULT FlushBuffer(LONG scans) = 0;
  // Arms without hardware.
  virtual HRESULT SimArm(LONG channelCount) = 0;
  virtual HRESULT IsBaseAddressOccupied(DeviceBaseAddress address, DigitalIOType type, BOOL* occupied) = 0;
  virtual HRESULT IsAnalogModulePositionOccupied(DeviceBaseChannel channel, DeviceModulePosition position,
                                                 AnalogIOType type, BOOL* occupied) = 0;
  virtual HRESULT IsCounterPositionOccupied(DeviceCounterPosition position, DeviceCounterType type, BOOL* occupied) = 0;
  virtual HRESULT get_VqxActive(BOOL* active) = 0;
  virtual HRESULT IsDigitalModulePositionOccupied(DeviceBaseAddress address, DeviceModulePosition position,
                                                  DigitalIOType type, BOOL* occupied) = 0;
  virtual HRESULT get_TotalScans(DOUBLE* scans) = 0;
  virtual HRESULT get_Status(AcqState* state) = 0;
  virtual HRESULT FetchBufferMode(DataBufferMode* mode) = 0;
  virtual HRESULT IsVqxAcqActive(BOOL* active) = 0;
  virtual HRESULT UserDisarm() = 0;
  virtual HRESULT get_AvailableTimerPositions(IAvailableTimerPositions** places) = 0;
  // Whether an expansion of that kind (otAI, otAO, otDIO, ...) and type fits the device.
  virtual HRESULT VerifyExpansionType(ObjectType kind, LONG type, BOOL* supported) = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT get_ExitThread(VARIANT_BOOL* exit) = 0;
  virtual HRESULT put_ExitThread(VARIANT_BOOL exit) = 0;
  // A buffer overrun or full transfer buffer, kept for the next activity query.
  virtual HRESULT get_InternalError(HRESULT* error) = 0;
  virtual HRESULT put_InternalError(HRESULT error) = 0;
  // One transfer step each.
  virtual HRESULT FetchAvailableData() = 0;
  virtual HRESULT ConvertAvailableData() = 0;
  // Disarms and closes at the end of a run; `killNow` does not wait for the thread.
  virtual HRESULT CloseBuffer(BOOL killNow) = 0;
  virtual HRESULT get_ThreadActive(VARIANT_BOOL* active) = 0;
  virtual HRESULT put_ThreadActive(VARIANT_BOOL active) = 0;
  virtual HRESULT UpdateState() = 0;
  virtual HRESULT get_CompletionStatus(AcqCompletionStatus* status) = 0;
  virtual HRESULT put_CompletionStatus(AcqCompletionStatus status) = 0;
  virtual HRESULT get_AvailableDataEventScans(LONG* scans) = 0;
  virtual HRESULT FetchEventBuffer(LONG scans, SAFEARRAY** block) = 0;
  // Differential inputs on the models that set them per device.
  virtual HRESULT get_DiffMode(VARIANT_BOOL* differential) = 0;
  virtual HRESULT put_DiffMode(VARIANT_BOOL differential) = 0;
  virtual HRESULT UserStop() = 0;
  // The device opens by its own Name rather than as the first of its type.
  virtual HRESULT get_OpenByName(VARIANT_BOOL* byName) = 0;
  virtual HRESULT put_OpenByName(VARIANT_BOOL byName) = 0;
  virtual HRESULT UpdateAcquiredScans() = 0;
  virtual HRESULT get_IdleInterval(LONG* milliseconds) = 0;
  virtual HRESULT put_IdleInterval(LONG milliseconds) = 0;

 protected:
  ~_IIntDevice() = default;
};

// ---- model interfaces ----

// The groups of members the model interfaces add (each wraps its base).
namespace quendo::device_members {

template <class B>
struct AnalogInputs : B {
  virtual HRESULT get_AnalogInputs(IAnalogInputs** inputs) = 0;
  virtual HRESULT get_SupportedAnalogInputs(ISupportedAnalogInputs** types) = 0;

 protected:
  ~AnalogInputs() = default;
};

template <class B>
struct BaseChannels : B {
  virtual HRESULT get_AvailableBaseChannels(IAvailableBaseChannels** places) = 0;

 protected:
  ~BaseChannels() = default;
};

template <class B>
struct AnalogOutputs : B {
  virtual HRESULT get_AnalogOutputs(IAnalogOutputs** outputs) = 0;
  virtual HRESULT get_SupportedAnalogOutputs(ISupportedAnalogOutputs** types) = 0;

 protected:
  ~AnalogOutputs() = default;
};

template <class B>
struct Digital : B {
  virtual HRESULT get_DigitalIOs(IDigitalIOs** cards) = 0;
  virtual HRESULT get_SupportedDigitalIOs(ISupportedDigitalIOs** types) = 0;
  virtual HRESULT get_AvailableBaseAddresses(IAvailableBaseAddresses** places) = 0;

 protected:
  ~Digital() = default;
};

template <class B>
struct Timers : B {
  virtual HRESULT get_TimerOutputs(ITimerOutputs** outputs) = 0;
  virtual HRESULT get_SupportedTimerOutputs(ISupportedTimerOutputs** types) = 0;
  virtual HRESULT get_AvailableTimerPositions(IAvailableTimerPositions** places) = 0;

 protected:
  ~Timers() = default;
};

template <class B>
struct Counters : B {
  virtual HRESULT get_Counters(ICounters** counters) = 0;
  virtual HRESULT get_SupportedCounters(ISupportedCounters** types) = 0;
  virtual HRESULT get_AvailableCounterPositions(IAvailableCounterPositions** places) = 0;

 protected:
  ~Counters() = default;
};

// Every direct channel single-ended or differential.
template <class B>
struct DifferentialMode : B {
  virtual HRESULT get_DifferentialMode(VARIANT_BOOL* differential) = 0;
  virtual HRESULT put_DifferentialMode(VARIANT_BOOL differential) = 0;

 protected:
  ~DifferentialMode() = default;
};

// The unit's bipolar jumper as the user declares it (0 or 1).
template <class B>
struct BipolarJumperSetting : B {
  virtual HRESULT get_BipolarJumperSetting(VARIANT_BOOL* bipolar) = 0;
  virtual HRESULT put_BipolarJumperSetting(VARIANT_BOOL bipolar) = 0;

 protected:
  ~BipolarJumperSetting() = default;
};

// The divisor of an external clock; the range depends on the model.
template <class B>
struct ExternalClockDivisor : B {
  virtual HRESULT get_ExternalClockDivisor(LONG* divisor) = 0;
  virtual HRESULT put_ExternalClockDivisor(LONG divisor) = 0;

 protected:
  ~ExternalClockDivisor() = default;
};

// The member groups of the PCI boards and units without every slot.
template <class B>
using Series2002 = Counters<Timers<Digital<B>>>;
template <class B>
using Series2003 = AnalogOutputs<BaseChannels<B>>;
template <class B>
using Series2004 = Series2002<Series2003<B>>;
template <class B>
using Series2005 = Series2002<BaseChannels<AnalogInputs<B>>>;
template <class B>
using Pelmora = Digital<AnalogOutputs<BaseChannels<AnalogInputs<DifferentialMode<B>>>>>;

}  // namespace quendo::device_members

// A model interface: its members (a group stack over `base`), its identity.
#define QUENDO_DEVICE_INTERFACE(name, members, base, guid) \
  struct name : members {                                  \
    static constexpr IID iid = com::Guid(guid);            \
    using Base = base;                                     \
                                                           \
   protected:                                              \
    ~name() = default;                                     \
  }

// The Pelmora units: differential mode and the analog and digital collections.
QUENDO_DEVICE_INTERFACE(IPelmora, quendo::device_members::Pelmora<IDeviceNoExpansion>, IDeviceNoExpansion,
                        "79849FA0-60AE-49F6-BC7C-45686663912B");

// The Tremolux units (their settings: the option card, the pre-start rate,
// a calibration file, and the expansion tree read from the unit).
struct ITremolux : IDeviceNoExpansion {
  static constexpr IID iid = com::Guid("4158F09E-F0D4-495A-A1CC-30BC6140BC7C");
  using Base = IDeviceNoExpansion;

  // Adds the unit's direct channels, option card and modules as the unit reports them.
  virtual HRESULT GenerateExpansionTree() = 0;
  // Reads a Tqm16 calibration file into the unit's Tqm16 channels.
  virtual HRESULT ReadCalFile(BSTR fileName) = 0;
  virtual HRESULT get_EnablePreStartScanRate(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_EnablePreStartScanRate(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_PreStartScanRate(FLOAT* rate) = 0;
  // Above 0 and at most 1e9; else VYX_E_RATE_OUT_OF_RANGE.
  virtual HRESULT put_PreStartScanRate(FLOAT rate) = 0;
  // The acquisition's configuration limits.
  virtual HRESULT get_MinPreStartScanRate(FLOAT* rate) = 0;
  virtual HRESULT get_MaxPreStartScanRate(FLOAT* rate) = 0;
  virtual HRESULT get_Option(TremoluxOption* option) = 0;
  // Applied to the ranges of every direct channel.
  virtual HRESULT put_Option(TremoluxOption option) = 0;
  virtual HRESULT get_AnalogInputs(IAnalogInputs** inputs) = 0;
  virtual HRESULT get_SupportedAnalogInputs(ISupportedAnalogInputs** types) = 0;
  virtual HRESULT get_AvailableBaseChannels(IAvailableBaseChannels** places) = 0;
  virtual HRESULT get_AnalogOutputs(IAnalogOutputs** outputs) = 0;
  virtual HRESULT get_SupportedAnalogOutputs(ISupportedAnalogOutputs** types) = 0;
  virtual HRESULT get_DigitalIOs(IDigitalIOs** cards) = 0;
  virtual HRESULT get_SupportedDigitalIOs(ISupportedDigitalIOs** types) = 0;
  virtual HRESULT get_AvailableBaseAddresses(IAvailableBaseAddresses** places) = 0;
  virtual HRESULT get_Counters(ICounters** counters) = 0;
  virtual HRESULT get_AvailableCounterPositions(IAvailableCounterPositions** places) = 0;
  virtual HRESULT get_SupportedCounters(ISupportedCounters** types) = 0;

 protected:
  ~ITremolux() = default;
};

// clang-format off
#define QUENDO_DM quendo::device_members
QUENDO_DEVICE_INTERFACE(IPelmora100, QUENDO_DM::BipolarJumperSetting<IPelmora>, IPelmora, "5861BFB1-3171-4421-AAD6-1F98BB1C73B1");
QUENDO_DEVICE_INTERFACE(IPelmora120, QUENDO_DM::BipolarJumperSetting<IPelmora>, IPelmora, "B03F22E2-A786-4F96-80E8-9224C0B49E4D");
QUENDO_DEVICE_INTERFACE(IPelmora200, IPelmora, IPelmora, "BB5994BC-E02E-44BF-AA58-4CDE3E5BEF9D");
QUENDO_DEVICE_INTERFACE(IPelmora260, IPelmora, IPelmora, "281312D0-877E-4FEE-A3D9-548276E11C32");
QUENDO_DEVICE_INTERFACE(IPelmora216, IPelmora, IPelmora, "60CE2DAD-D203-4D49-816C-AE227B068AC7");
// dtPelmora112 shares its bit with dtTremolux516E.
QUENDO_DEVICE_INTERFACE(IPelmora112, QUENDO_DM::BipolarJumperSetting<IPelmora>, IPelmora, "92037824-35E5-4D9F-98A9-64E5AEE98911");
QUENDO_DEVICE_INTERFACE(IOstrane100, QUENDO_DM::DifferentialMode<IDevice>, IDevice, "E9D68AAB-69A1-409E-9302-FB27BC9381EC");
QUENDO_DEVICE_INTERFACE(IOstrane112, QUENDO_DM::DifferentialMode<IDevice>, IDevice, "A6E45927-B986-4D29-A401-3A2D5E21D66D");
QUENDO_DEVICE_INTERFACE(IOstrane200, QUENDO_DM::DifferentialMode<IDevice>, IDevice, "C4AFBC41-98AB-4E76-B295-7B01FB053C04");
QUENDO_DEVICE_INTERFACE(IOstrane216, QUENDO_DM::DifferentialMode<IDevice>, IDevice, "E5366AA0-71BA-4A9C-9127-39725368E11A");
QUENDO_DEVICE_INTERFACE(IVyx112, QUENDO_DM::DifferentialMode<IDevice>, IDevice, "08B357EE-3EE0-4180-BF99-61548E0F23E7");
QUENDO_DEVICE_INTERFACE(IVyx216, QUENDO_DM::DifferentialMode<IDevice>, IDevice, "3589601A-DE78-4C47-80AD-FBD7323636F8");
QUENDO_DEVICE_INTERFACE(ITremolux512, ITremolux, ITremolux, "7537D0C4-EF56-49C1-878A-F542141BBDB7");
QUENDO_DEVICE_INTERFACE(ITremolux516, QUENDO_DM::ExternalClockDivisor<ITremolux>, ITremolux, "76BC8B18-BFAB-4FF6-AAE1-A37C72465835");
QUENDO_DEVICE_INTERFACE(ITremolux512A, QUENDO_DM::ExternalClockDivisor<ITremolux>, ITremolux, "E9F1400E-B7CE-4BC1-9D50-02E19D14C2FD");
QUENDO_DEVICE_INTERFACE(ITremolux516A, QUENDO_DM::ExternalClockDivisor<ITremolux>, ITremolux, "A1FBE48B-46E9-4BAF-8088-D626316B023B");
QUENDO_DEVICE_INTERFACE(ITremolux512H, ITremolux, ITremolux, "6ED4E7AC-EC94-4C42-8DAB-33954A88189C");
QUENDO_DEVICE_INTERFACE(IKelthorn66, IDevice, IDevice, "9EC8E4F2-DD89-49A6-B077-7C7F75419683");
QUENDO_DEVICE_INTERFACE(IOstrane2000, IDevice, IDevice, "9E7BF4EA-079A-4C09-A214-37EA5B1BC990");
QUENDO_DEVICE_INTERFACE(IOstrane2001, IDevice, IDevice, "25EF9A41-CD10-4598-9EAA-532A3457DEE4");
QUENDO_DEVICE_INTERFACE(IOstrane2002, QUENDO_DM::Series2002<IDeviceNoExpansion>, IDeviceNoExpansion, "C0EDFD4B-0321-40A1-8730-E0894C4702A8");
QUENDO_DEVICE_INTERFACE(IOstrane2003, QUENDO_DM::Series2003<IDeviceNoExpansion>, IDeviceNoExpansion, "DD1D530E-5567-45BA-A3E4-27A5B46257AE");
QUENDO_DEVICE_INTERFACE(IOstrane2004, QUENDO_DM::Series2004<IDeviceNoExpansion>, IDeviceNoExpansion, "25D2CB7D-C569-4FD2-BBBF-61DAB321E0E5");
QUENDO_DEVICE_INTERFACE(IOstrane2005, QUENDO_DM::Series2005<IDeviceNoExpansion>, IDeviceNoExpansion, "82D0A47C-69A7-4804-B849-230811795F0A");
QUENDO_DEVICE_INTERFACE(IPelmora2000, QUENDO_DM::ExternalClockDivisor<IDevice>, IDevice, "988C1D1C-D092-4941-B0E7-AEAD702C8E0E");
QUENDO_DEVICE_INTERFACE(IPelmora2001, IDevice, IDevice, "885A340F-A3A1-4F4B-B466-F8B69B746E8D");
QUENDO_DEVICE_INTERFACE(IPelmora2002, QUENDO_DM::Series2002<IDeviceNoExpansion>, IDeviceNoExpansion, "60B6ED31-30EF-4DB1-99D3-DEB3BB5E4A9B");
QUENDO_DEVICE_INTERFACE(IPelmora2003, QUENDO_DM::Series2003<IDeviceNoExpansion>, IDeviceNoExpansion, "888FA2F6-7149-465A-939C-CB8028E7A87B");
QUENDO_DEVICE_INTERFACE(IPelmora2004, QUENDO_DM::Series2004<IDeviceNoExpansion>, IDeviceNoExpansion, "C9B777DF-B120-439A-99F4-B045BA4FD1CF");
// Declared for clients; no device is created with it.
QUENDO_DEVICE_INTERFACE(IPelmora2005, QUENDO_DM::Series2005<IDeviceNoExpansion>, IDeviceNoExpansion, "86B068DE-9AE9-444E-A5B2-48E2795E79C4");
QUENDO_DEVICE_INTERFACE(ITqm41, QUENDO_DM::ExternalClockDivisor<IDevice>, IDevice, "BE2D26B0-FD24-48E1-8433-3D05CEBDD33E");
QUENDO_DEVICE_INTERFACE(ITqm40, QUENDO_DM::ExternalClockDivisor<IDevice>, IDevice, "5E760A0D-3459-4111-A63C-A1486E5BBC97");
#undef QUENDO_DM
// clang-format on
#undef QUENDO_DEVICE_INTERFACE

// ---- the acquisition's device collections ----

// Item and ItemByName answer devices.
struct IDevices : IVyxTypedColl<IDevice, IVyxCollFull> {
  static constexpr IID iid = com::Guid("4DCF1793-2579-4477-B629-E295C9BD2041");

  // A new device of that model, of this computer or of the named one
  // (computerName optional).
  virtual HRESULT Add(DeviceType type, VARIANT computerName, IDevice** device) = 0;
  // A new device bound to the installed device of that name (any case).
  virtual HRESULT AddByName(BSTR deviceName, VARIANT computerName, IDevice** device) = 0;

 protected:
  ~IDevices() = default;
};

// A device as the configuration store records it on its computer.
struct IInstalledDevice : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("0E60755D-6F9F-454F-8398-6DA63F8E3DBE");
  using Base = IVyxBaseReadOnly;

  virtual HRESULT get_DeviceType(DeviceType* type) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~IInstalledDevice() = default;
};

struct IInstalledDevices : IVyxTypedColl<IInstalledDevice> {
  static constexpr IID iid = com::Guid("6A8C1772-BF0E-44F7-9EB6-89E9C45FDCE8");

  // A new device of the acquisition bound to installed device `index` (from 1).
  virtual HRESULT CreateFromIndex(LONG index, IDevice** device) = 0;
  // The computer whose devices the collection lists.
  virtual HRESULT get_ComputerName(BSTR* name) = 0;

 protected:
  ~IInstalledDevices() = default;
};

// Creates devices of this computer for acquisitions of other computers; it
// keeps no items of its own.
struct IRemoteDevices : IVyxCollFull {
  static constexpr IID iid = com::Guid("7386FD2B-A125-4C21-B896-58B914C37B05");
  using Base = IVyxCollFull;

  virtual HRESULT CreateDevice(DeviceType type, IUnknown* parent, IUnknown* server, IDevice** device) = 0;
  virtual HRESULT CreateDeviceByName(BSTR deviceName, IUnknown* parent, IUnknown* server, IDevice** device) = 0;

 protected:
  ~IRemoteDevices() = default;
};

struct ISupportedDevice : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("5CAF88D4-2358-4A21-B388-B9B84AF6D3C1");
  using Base = IVyxBaseReadOnly;

  virtual HRESULT get_DeviceType(DeviceType* type) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ISupportedDevice() = default;
};

struct _IIntSupportedDevice : IDispatch {
  static constexpr IID iid = com::Guid("3BE92F43-AD41-483E-AF47-055B848D2AC6");
  using Base = IDispatch;

  virtual HRESULT get_DeviceType(DeviceType* type) = 0;
  virtual HRESULT put_DeviceType(DeviceType type) = 0;
  virtual HRESULT Init() = 0;
  virtual HRESULT put_Name(BSTR name) = 0;

 protected:
  ~_IIntSupportedDevice() = default;
};

struct ISupportedDevices : IVyxTypedColl<ISupportedDevice> {
  static constexpr IID iid = com::Guid("33A0C34C-4222-40D9-BF3A-6D44BBE3526D");

  // None of that type: S_FALSE and null, no error information.
  virtual HRESULT get_ItemByType(DeviceType type, ISupportedDevice** item) = 0;
  // Adds a device of the type of item `index` (from 1) to the acquisition's
  // devices; another index: VYX_E_INDEX_OUT_OF_RANGE.
  virtual HRESULT CreateFromIndex(LONG index, VARIANT computerName, IDevice** device) = 0;

 protected:
  ~ISupportedDevices() = default;
};

// The remote-device server on another computer (ProgID
// "QuendoServer.QvnServer.1"): it answers that computer's system object,
// which is asked for _IIntSystem.
struct IQvnServer : IDispatch {
  static constexpr IID iid = com::Guid("F7B23743-D3C7-469C-8CD6-DEC9E8D26865");
  using Base = IDispatch;

  virtual HRESULT GetSystem(IUnknown** system) = 0;

 protected:
  ~IQvnServer() = default;
};

// ---- class identities ----

inline constexpr CLSID CLSID_Devices = com::Guid("853570D6-29B6-4C81-A2E5-056F2F166E56");
inline constexpr CLSID CLSID_InstalledDevices = com::Guid("4D3EF1DA-9154-4E6E-AA38-D2EFE12F72CB");
inline constexpr CLSID CLSID_InstalledDevice = com::Guid("4951DA36-1148-4ED1-884C-63846E0B6911");
inline constexpr CLSID CLSID_RemoteDevices = com::Guid("E3BD01C0-0DD0-4F34-BDE3-F4366B3958FA");
inline constexpr CLSID CLSID_SupportedDevices = com::Guid("2945E98F-0441-475F-9FAF-3627FD05173E");
inline constexpr CLSID CLSID_SupportedDevice = com::Guid("CE61D62F-C1C6-4387-ABC3-1EF90F62236E");
// The shared device class, and one class per model (the interface's name
// without the leading I).
inline constexpr CLSID CLSID_Device = com::Guid("40EE05B6-F0B4-4D3F-8F60-EC11FD899C32");
inline constexpr CLSID CLSID_Pelmora = com::Guid("BA33B15F-7204-42DE-863B-DDE3E291D4C3");
inline constexpr CLSID CLSID_Pelmora100 = com::Guid("FB6A0BB9-2E4A-4F7A-9F06-7A4D1020E380");
inline constexpr CLSID CLSID_Pelmora120 = com::Guid("ADE5C227-A247-4B43-981B-59B3B9CE3228");
inline constexpr CLSID CLSID_Pelmora200 = com::Guid("D75BE2E8-2CC7-4CA3-B7F6-9A1B848A5653");
inline constexpr CLSID CLSID_Pelmora260 = com::Guid("5F5C8F51-BD40-4575-9416-99CDA7D4A067");
inline constexpr CLSID CLSID_Pelmora216 = com::Guid("C45D1636-1510-45A5-A67B-42A863A11514");
inline constexpr CLSID CLSID_Pelmora112 = com::Guid("D3AE348D-1FE7-4596-877F-FA37711169C2");
inline constexpr CLSID CLSID_Ostrane100 = com::Guid("374D993D-CA31-44C7-A92F-8CEB450B781F");
inline constexpr CLSID CLSID_Ostrane112 = com::Guid("362835D9-24C2-4D45-9301-CB6A718D8C97");
inline constexpr CLSID CLSID_Ostrane200 = com::Guid("7F74D14C-49F0-44B5-ADEE-283BE28484C0");
inline constexpr CLSID CLSID_Ostrane216 = com::Guid("BF691FB0-A8B8-4737-8A48-A8437D381DBB");
inline constexpr CLSID CLSID_Vyx112 = com::Guid("3B7990AD-84E7-4FFC-A50D-3C61953DABB3");
inline constexpr CLSID CLSID_Vyx216 = com::Guid("797CED6E-3967-4A06-BC84-138EF92C2156");
inline constexpr CLSID CLSID_Tremolux = com::Guid("08093CA7-AC24-439F-B91F-38F90B8823A5");
inline constexpr CLSID CLSID_Tremolux512 = com::Guid("E36FC8A0-0177-4CB4-A44A-AABD9BC12B49");
inline constexpr CLSID CLSID_Tremolux516 = com::Guid("9BDABEE4-0A11-4503-9E9B-FA7A62226A29");
inline constexpr CLSID CLSID_Tremolux512A = com::Guid("42E247CB-DE5C-4CB9-8C2A-F502CAC52090");
inline constexpr CLSID CLSID_Tremolux516A = com::Guid("FCA0CC13-340E-4F6A-8BB0-C624BEBE554E");
inline constexpr CLSID CLSID_Tremolux512H = com::Guid("C9BF9066-E65F-4A93-9610-39C647DC9CBF");
inline constexpr CLSID CLSID_Kelthorn66 = com::Guid("661DD115-1D96-410B-8C28-843E7FED7252");
inline constexpr CLSID CLSID_Ostrane2000 = com::Guid("DD521060-16FC-49F8-A465-0DC9009CAAB6");
inline constexpr CLSID CLSID_Ostrane2001 = com::Guid("BF1BDA07-AB4A-4C9E-A911-EB5CC1F79711");
inline constexpr CLSID CLSID_Ostrane2002 = com::Guid("9A1E9431-A64D-47EB-8CD0-B7B98EE553DB");
inline constexpr CLSID CLSID_Ostrane2003 = com::Guid("76B64E90-C520-46BE-989B-413318C10B78");
inline constexpr CLSID CLSID_Ostrane2004 = com::Guid("9DF3BF32-CF14-4BEF-BCCF-1E0803BF7C79");
inline constexpr CLSID CLSID_Ostrane2005 = com::Guid("E14B111C-6EC1-4B30-9A00-C22E78BB199E");
inline constexpr CLSID CLSID_Pelmora2000 = com::Guid("51A077CD-3F53-431B-8AAF-809679426A2C");
inline constexpr CLSID CLSID_Pelmora2001 = com::Guid("BC906689-C105-422D-88DF-32FE6C68C5E0");
inline constexpr CLSID CLSID_Pelmora2002 = com::Guid("18DB7DC4-EBD3-4DA6-A26E-9D584FBCF95D");
inline constexpr CLSID CLSID_Pelmora2003 = com::Guid("27A8BBAE-EE31-4931-82CB-0CAE0BAE7FC5");
inline constexpr CLSID CLSID_Pelmora2004 = com::Guid("14115B37-D8E8-4530-B405-EFEEE5D5386C");
inline constexpr CLSID CLSID_Pelmora2005 = com::Guid("652F2A30-749A-4EBE-A048-F489BA79D2C6");
inline constexpr CLSID CLSID_Tqm41 = com::Guid("DFCC9ED0-A929-454C-BC40-A2EC0666D44E");
inline constexpr CLSID CLSID_Tqm40 = com::Guid("FA1B1A4A-8E2A-4601-BC02-78492C453EDD");
