// A device's catalogues: the expansion types, clock sources and 5B modules
// it supports (ISupported*), and the places still free for a new expansion (the
// IAvailable* collections of base channels, base addresses, module,
// counter and timer positions). Catalogue items take the catalogue's parent
// (the device) as their parent. The device catalogue of an acquisition
// (ISupportedDevices) is in devices.h.
//
// Lookups by type answer S_FALSE and a null item when nothing matches,
// without error information.
#pragma once

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/analog_io.h"
#include "quendo/base_interfaces.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"
#include "quendo/enums.h"
#include "quendo/interface_macros.h"

// ---- supported types: items ----

struct ISupportedAnalogInput : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("DB27C3D8-051D-490E-9C58-087400EA03F1");
  using Base = IVyxBaseReadOnly;

  // How many expansions of the type one base channel carries.
  virtual HRESULT get_ModuleLimit(LONG* limit) = 0;
  virtual HRESULT get_ChannelCount(LONG* count) = 0;
  virtual HRESULT get_AnalogInputType(AnalogInputType* type) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ISupportedAnalogInput() = default;
};

struct ISupportedAnalogOutput : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("A49EEE0A-7706-455D-94BA-37B1E83E5B95");
  using Base = IVyxBaseReadOnly;

  virtual HRESULT get_AnalogOutputType(AnalogOutputType* type) = 0;
  virtual HRESULT get_ChannelCount(LONG* count) = 0;
  virtual HRESULT get_ModuleLimit(LONG* limit) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ISupportedAnalogOutput() = default;
};

struct _IIntSupportedAnalogOutput : IDispatch {
  static constexpr IID iid = com::Guid("02DEDDAF-D7D7-4B43-9E6F-CF66C72AAFD6");
  using Base = IDispatch;

  virtual HRESULT get_AnalogOutputType(AnalogOutputType* type) = 0;
  virtual HRESULT put_AnalogOutputType(AnalogOutputType type) = 0;
  virtual HRESULT get_ChannelCount(LONG* count) = 0;
  virtual HRESULT put_ChannelCount(LONG count) = 0;
  virtual HRESULT get_ModuleLimit(LONG* limit) = 0;
  virtual HRESULT put_ModuleLimit(LONG limit) = 0;

 protected:
  ~_IIntSupportedAnalogOutput() = default;
};

struct ISupportedDigitalIO : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("AE0FAC5B-8B45-460F-B918-2807698F4137");
  using Base = IVyxBaseReadOnly;

  virtual HRESULT get_PortCount(LONG* count) = 0;
  virtual HRESULT get_DigitalIOType(DigitalIOType* type) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ISupportedDigitalIO() = default;
};

// Its name can be set.
struct ISupportedCounter : IVyxBase {
  static constexpr IID iid = com::Guid("61DAB4CE-7A08-499D-8650-483DF89EF56B");
  using Base = IVyxBase;

  virtual HRESULT get_CounterType(DeviceCounterType* type) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ISupportedCounter() = default;
};

struct _IIntSupportedCounter : IDispatch {
  static constexpr IID iid = com::Guid("A812EC45-E006-4302-9AF4-BC220D549B15");
  using Base = IDispatch;

  virtual HRESULT get_CounterType(DeviceCounterType* type) = 0;
  virtual HRESULT put_CounterType(DeviceCounterType type) = 0;

 protected:
  ~_IIntSupportedCounter() = default;
};

struct ISupportedTimerOutput : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("7A2F912C-6731-4993-8949-C5DDB40D3FFA");
  using Base = IVyxBaseReadOnly;

  virtual HRESULT get_TimerType(DeviceTimerType* type) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ISupportedTimerOutput() = default;
};

struct ISupportedClockSource : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("CDE8B369-4212-447F-AB5F-58478A292F1C");
  using Base = IVyxBaseReadOnly;

  virtual HRESULT get_ClockSourceType(DeviceClockSource* source) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ISupportedClockSource() = default;
};

struct _IIntSupportedClockSource : IDispatch {
  static constexpr IID iid = com::Guid("AD6CE6FB-FAEC-4094-923B-AF42ACAF77C7");
  using Base = IDispatch;

  virtual HRESULT get_ClockSourceType(DeviceClockSource* source) = 0;
  // Stores the source and names the item after it.
  virtual HRESULT put_ClockSourceType(DeviceClockSource source) = 0;

 protected:
  ~_IIntSupportedClockSource() = default;
};

// A 5B signal-conditioning module a carrier accepts, known by the RangeType
// that names it (219 .. 335).
struct ISupported5BModule : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("32F12A1B-C46C-4A39-9837-BCF2144D276C");
  using Base = IVyxBaseReadOnly;

  virtual HRESULT get_RangeType(RangeType* type) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ISupported5BModule() = default;
};

// ---- supported types: catalogues ----
// CreateFromIndex adds an expansion of the type of item `index` (from 1) to
// the device's live collection; another index: VYX_E_INDEX_OUT_OF_RANGE.

struct ISupportedAnalogInputs : IVyxTypedColl<ISupportedAnalogInput> {
  static constexpr IID iid = com::Guid("A94A9F53-9B42-4A7C-A466-651B7881BB7E");

  virtual HRESULT get_ItemByType(AnalogInputType type, ISupportedAnalogInput** item) = 0;
  virtual HRESULT CreateFromIndex(LONG index, DeviceBaseChannel baseChannel, VARIANT modulePosition,
                                  IAnalogInput** input) = 0;

 protected:
  ~ISupportedAnalogInputs() = default;
};

struct ISupportedAnalogOutputs : IVyxTypedColl<ISupportedAnalogOutput> {
  static constexpr IID iid = com::Guid("C915718C-2EA1-42CC-8CE8-E6A9E8E1A0E5");

  virtual HRESULT get_ItemByType(AnalogOutputType type, ISupportedAnalogOutput** item) = 0;
  virtual HRESULT CreateFromIndex(LONG index, DeviceBaseChannel baseChannel, VARIANT modulePosition,
                                  IAnalogOutput** output) = 0;

 protected:
  ~ISupportedAnalogOutputs() = default;
};

struct ISupportedDigitalIOs : IVyxTypedColl<ISupportedDigitalIO> {
  static constexpr IID iid = com::Guid("42D5F06B-E89E-46AB-ADE8-6B0727DA0BF3");

  virtual HRESULT get_ItemByType(DigitalIOType type, ISupportedDigitalIO** item) = 0;
  virtual HRESULT CreateFromIndex(LONG index, DeviceBaseAddress baseAddress, DeviceModulePosition modulePosition,
                                  IDigitalIO** card) = 0;

 protected:
  ~ISupportedDigitalIOs() = default;
};

struct ISupportedCounters : IVyxTypedColl<ISupportedCounter> {
  static constexpr IID iid = com::Guid("CE182429-71C4-4912-B888-FFCBE4631ADE");

  virtual HRESULT get_ItemByType(DeviceCounterType type, ISupportedCounter** item) = 0;
  virtual HRESULT CreateFromIndex(LONG index, DeviceCounterPosition position, ICounter** counter) = 0;

 protected:
  ~ISupportedCounters() = default;
};

// Its CreateFromIndex is internal to the catalogue class.
struct ISupportedTimerOutputs : IVyxTypedColl<ISupportedTimerOutput> {
  static constexpr IID iid = com::Guid("C9B988CA-FA3E-40C9-992E-CDA09EFDE532");

  virtual HRESULT get_ItemByType(DeviceTimerType type, ISupportedTimerOutput** item) = 0;

 protected:
  ~ISupportedTimerOutputs() = default;
};

QUENDO_TYPED_COLLECTION(ISupportedClockSources, ISupportedClockSource, IVyxColl,
                        "5C08A1F8-68FB-400A-B575-3D66F21FF1BA");

struct ISupported5BModules : IVyxTypedColl<ISupported5BModule> {
  static constexpr IID iid = com::Guid("0055072C-7B01-4EE6-A4F7-5FF308EF9BA4");

  virtual HRESULT get_ItemByType(RangeType type, ISupported5BModule** item) = 0;

 protected:
  ~ISupported5BModules() = default;
};

// ---- available places: items ----

struct IAvailableModulePositions;

struct IModulePosition : IVyxBase {
  static constexpr IID iid = com::Guid("73893A12-5AE1-4CDB-896F-5896F81519D1");
  using Base = IVyxBase;

  virtual HRESULT get_ModulePosition(DeviceModulePosition* position) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~IModulePosition() = default;
};

struct _IIntModulePosition : IDispatch {
  static constexpr IID iid = com::Guid("F591D8B4-BE7D-4619-A327-2A3BF0154A29");
  using Base = IDispatch;

  virtual HRESULT get_ModulePosition(DeviceModulePosition* position) = 0;
  // Stores the position and names the item after it.
  virtual HRESULT put_ModulePosition(DeviceModulePosition position) = 0;

 protected:
  ~_IIntModulePosition() = default;
};

struct IBaseChannel : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("8BC8B92D-6AA7-4237-90B1-AD404CA24AFD");
  using Base = IVyxBaseReadOnly;

  virtual HRESULT get_BaseChannel(DeviceBaseChannel* channel) = 0;
  // The module positions still free on this base channel.
  virtual HRESULT get_AvailableModulePositions(IAvailableModulePositions** positions) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~IBaseChannel() = default;
};

struct _IIntBaseChannel : IDispatch {
  static constexpr IID iid = com::Guid("F0081178-8FB6-40AC-B12A-3EC86692B44A");
  using Base = IDispatch;

  virtual HRESULT put_BaseChannel(DeviceBaseChannel channel) = 0;

 protected:
  ~_IIntBaseChannel() = default;
};

struct IBaseAddress : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("D4FEEA2C-96C1-4945-8E9F-DD8E2A15C8B4");
  using Base = IVyxBaseReadOnly;

  virtual HRESULT get_BaseAddress(DeviceBaseAddress* address) = 0;
  virtual HRESULT get_AvailableModulePositions(IAvailableModulePositions** positions) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~IBaseAddress() = default;
};

struct _IIntBaseAddress : IDispatch {
  static constexpr IID iid = com::Guid("D9870747-0DAA-49AC-A813-0DED51342636");
  using Base = IDispatch;

  virtual HRESULT put_BaseAddress(DeviceBaseAddress address) = 0;

 protected:
  ~_IIntBaseAddress() = default;
};

struct ICounterPosition : IVyxBase {
  static constexpr IID iid = com::Guid("6A1DFB19-CBED-4C38-BCC9-CB2E0F240619");
  using Base = IVyxBase;

  virtual HRESULT get_CounterPosition(DeviceCounterPosition* position) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ICounterPosition() = default;
};

struct _IIntCounterPosition : IDispatch {
  static constexpr IID iid = com::Guid("B185BB71-1D96-4821-BF87-9F45CB284DB3");
  using Base = IDispatch;

  virtual HRESULT put_CounterPosition(DeviceCounterPosition position) = 0;

 protected:
  ~_IIntCounterPosition() = default;
};

struct ITimerPosition : IVyxBase {
  static constexpr IID iid = com::Guid("2AAA24DF-361A-4DB6-AF1D-BE0E0CFFA942");
  using Base = IVyxBase;

  virtual HRESULT get_TimerPosition(DeviceTimerPosition* position) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ITimerPosition() = default;
};

struct _IIntTimerPosition : IDispatch {
  static constexpr IID iid = com::Guid("8D1D7232-BD8B-4CF2-9325-4A628DE13318");
  using Base = IDispatch;

  virtual HRESULT get_TimerPosition(DeviceTimerPosition* position) = 0;
  virtual HRESULT put_TimerPosition(DeviceTimerPosition position) = 0;

 protected:
  ~_IIntTimerPosition() = default;
};

// ---- available places: collections ----
// Update empties the collection and fills it again (Populate, then
// Depopulate the places taken); GetBy* answer S_FALSE and null when none.

struct IAvailableModulePositions : IVyxTypedColl<IModulePosition> {
  static constexpr IID iid = com::Guid("63CF1503-89A7-466C-9E91-AAC9ECE20FF9");

  virtual HRESULT get_ItemByType(DeviceModulePosition position, IModulePosition** item) = 0;

 protected:
  ~IAvailableModulePositions() = default;
};

struct _IIntAvailableModulePositions : IDispatch {
  static constexpr IID iid = com::Guid("12CC0FF8-4773-4745-8381-00E12ADA8589");
  using Base = IDispatch;

  virtual HRESULT Add(DeviceModulePosition position) = 0;
  virtual HRESULT RemoveByDmp(DeviceModulePosition position) = 0;
  virtual HRESULT GetByDmp(DeviceModulePosition position, IModulePosition** item) = 0;

 protected:
  ~_IIntAvailableModulePositions() = default;
};

struct IAvailableBaseChannels : IVyxTypedColl<IBaseChannel> {
  static constexpr IID iid = com::Guid("F1503AB1-1955-4D88-91CE-19CB8BCAD998");

  // The filter: aiotUnknown offers the places of any type.
  virtual HRESULT get_AnalogIOType(AnalogIOType* type) = 0;
  // Stores the filter and runs Update.
  virtual HRESULT put_AnalogIOType(AnalogIOType type) = 0;
  virtual HRESULT get_ItemByType(DeviceBaseChannel channel, IBaseChannel** item) = 0;

 protected:
  ~IAvailableBaseChannels() = default;
};

struct _IIntAvailableBaseChannels : IDispatch {
  static constexpr IID iid = com::Guid("EB11FEC0-A534-404D-97B3-C0E60B226DDA");
  using Base = IDispatch;

  virtual HRESULT Populate() = 0;
  virtual HRESULT Depopulate() = 0;
  virtual HRESULT RemoveByDbc(DeviceBaseChannel channel) = 0;
  virtual HRESULT GetByDbc(DeviceBaseChannel channel, IBaseChannel** item) = 0;
  virtual HRESULT Update() = 0;

 protected:
  ~_IIntAvailableBaseChannels() = default;
};

struct IAvailableBaseAddresses : IVyxTypedColl<IBaseAddress> {
  static constexpr IID iid = com::Guid("3997014D-B371-4A44-B50E-A96BFCBD8779");

  virtual HRESULT get_DigitalIOType(DigitalIOType* type) = 0;
  virtual HRESULT put_DigitalIOType(DigitalIOType type) = 0;
  virtual HRESULT get_ItemByType(DeviceBaseAddress address, IBaseAddress** item) = 0;

 protected:
  ~IAvailableBaseAddresses() = default;
};

struct _IIntAvailableBaseAddresses : IDispatch {
  static constexpr IID iid = com::Guid("C85005AF-2EC6-4662-930A-ABDAE6AEF4F7");
  using Base = IDispatch;

  virtual HRESULT Update() = 0;
  virtual HRESULT GetByDba(DeviceBaseAddress address, IBaseAddress** item) = 0;
  virtual HRESULT Populate() = 0;
  virtual HRESULT Depopulate() = 0;

 protected:
  ~_IIntAvailableBaseAddresses() = default;
};

struct IAvailableCounterPositions : IVyxTypedColl<ICounterPosition> {
  static constexpr IID iid = com::Guid("779BFEC5-F76E-4A17-8C42-1E6E4B07347C");

  virtual HRESULT get_CounterType(DeviceCounterType* type) = 0;
  virtual HRESULT put_CounterType(DeviceCounterType type) = 0;
  virtual HRESULT get_ItemByType(DeviceCounterPosition position, ICounterPosition** item) = 0;

 protected:
  ~IAvailableCounterPositions() = default;
};

struct _IIntAvailableCounterPositions : IDispatch {
  static constexpr IID iid = com::Guid("E5E13F05-0211-4101-A8C2-D647C307428A");
  using Base = IDispatch;

  virtual HRESULT Update() = 0;
  virtual HRESULT Populate() = 0;
  virtual HRESULT Depopulate() = 0;
  virtual HRESULT RemoveByDcp(DeviceCounterPosition position) = 0;
  virtual HRESULT GetByDcp(DeviceCounterPosition position, ICounterPosition** item) = 0;

 protected:
  ~_IIntAvailableCounterPositions() = default;
};

struct IAvailableTimerPositions : IVyxTypedColl<ITimerPosition> {
  static constexpr IID iid = com::Guid("F850C4D9-9137-43A9-9A13-F40DE8ACBA04");

  virtual HRESULT get_ItemByType(DeviceTimerPosition position, ITimerPosition** item) = 0;

 protected:
  ~IAvailableTimerPositions() = default;
};

struct _IIntAvailableTimerPositions : IDispatch {
  static constexpr IID iid = com::Guid("CF694ECA-02A3-422E-AB19-BDA613673050");
  using Base = IDispatch;

  virtual HRESULT Add(DeviceTimerPosition position) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT RemoveByDtp(DeviceTimerPosition position) = 0;
  virtual HRESULT GetByDtp(DeviceTimerPosition position, ITimerPosition** item) = 0;
  virtual HRESULT Depopulate() = 0;
  virtual HRESULT Populate() = 0;

 protected:
  ~_IIntAvailableTimerPositions() = default;
};

// ---- class identities ----

inline constexpr CLSID CLSID_SupportedAnalogInputs = com::Guid("21562F03-ED7A-4003-9070-0FDF614F9F80");
inline constexpr CLSID CLSID_SupportedAnalogInput = com::Guid("8CB08148-BE6C-4D3D-AA37-46FAE0CD3FEA");
inline constexpr CLSID CLSID_SupportedAnalogOutputs = com::Guid("9845E149-D3A6-4ABA-9506-F8A67988EA77");
inline constexpr CLSID CLSID_SupportedAnalogOutput = com::Guid("12ECEBBF-B986-4E57-896E-A50735216035");
inline constexpr CLSID CLSID_SupportedDigitalIOs = com::Guid("F5E9B935-D475-4311-B881-5DADFCD24A38");
inline constexpr CLSID CLSID_SupportedDigitalIO = com::Guid("CB32776D-3953-4D0B-8DF3-BE19FBFEA657");
inline constexpr CLSID CLSID_SupportedCounters = com::Guid("5947A313-519A-452B-8429-2445FFFB9867");
inline constexpr CLSID CLSID_SupportedCounter = com::Guid("9E12C1D8-1CC6-4285-80AD-B640619148DF");
inline constexpr CLSID CLSID_SupportedTimerOutputs = com::Guid("E9ADE543-045D-4E53-B1A0-14EB10386C16");
inline constexpr CLSID CLSID_SupportedTimerOutput = com::Guid("B927C09F-AF39-4F1E-88AA-B52A59A93484");
inline constexpr CLSID CLSID_SupportedClockSources = com::Guid("5D00BFFE-C1CE-4CCC-B175-FDFBBF97DE34");
inline constexpr CLSID CLSID_SupportedClockSource = com::Guid("9A070F9B-F467-4D2C-97BD-E745BD658A5E");
inline constexpr CLSID CLSID_Supported5BModules = com::Guid("F31FF2E6-4E90-4B0D-BDA5-4F97DC035EF5");
inline constexpr CLSID CLSID_Supported5BModule = com::Guid("EBFD38CB-54C9-4D17-94EB-1BB1863E5421");
inline constexpr CLSID CLSID_AvailableBaseChannels = com::Guid("4F412685-93E0-47EB-93DB-0A9C37D7B8CD");
inline constexpr CLSID CLSID_BaseChannel = com::Guid("742D21B8-F3BB-4E41-9EC8-9E97DA56F6B1");
inline constexpr CLSID CLSID_AvailableBaseAddresses = com::Guid("EE9838AF-D112-4519-8CDF-A08CF3BD5466");
inline constexpr CLSID CLSID_BaseAddress = com::Guid("C5ADE55A-0551-48C3-8443-E026BEA930D1");
inline constexpr CLSID CLSID_AvailableModulePositions = com::Guid("19D2E3DF-9263-43CE-B320-F2E199716D58");
inline constexpr CLSID CLSID_ModulePosition = com::Guid("0238D6EC-31BB-4C55-A24F-45600D8F64D4");
inline constexpr CLSID CLSID_AvailableCounterPositions = com::Guid("0912F900-6E39-4A50-8218-8078ABC94A24");
inline constexpr CLSID CLSID_CounterPosition = com::Guid("BBBD1E54-E9C6-44FF-9818-4B07EE620EE0");
inline constexpr CLSID CLSID_AvailableTimerPositions = com::Guid("80B3F27A-0554-42AA-930F-7A18B7D6F888");
inline constexpr CLSID CLSID_TimerPosition = com::Guid("676B33C4-1971-41BB-A2D3-A395EA40251A");
