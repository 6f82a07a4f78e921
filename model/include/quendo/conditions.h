// Start and stop conditions: the interfaces of the conditions, of their
// Parameters and of the collections that hold them (Starts, Stops,
// StartChannels), their class identities, and the two small interfaces
// through which a condition reaches the acquisition and the device above it.
//
// A condition is one object whatever its kind; the kind decides which of the
// class interfaces below it answers (IStartLevelAbove for a Level Above
// start, IStopScans for the ScanCount stop, ...). Every class interface
// derives from its group interface (IStartAcq, IStartChannel, IStopAcq,
// IStopChannel), which derives from IStart or IStop, which derive from
// ICondition.
#pragma once

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/enums.h"

struct IParameter;
struct IParameters;
struct IStartChannels;

// ---- every condition ----

struct ICondition : IVyxBase {
  static constexpr IID iid = com::Guid("306DA297-7E13-47CA-A795-EFA56131FA4A");
  using Base = IVyxBase;

  // The condition's own Parameters collection.
  virtual HRESULT get_Parameters(IParameters** parameters) = 0;
  // Position in the owner's Starts or Stops collection, from 1.
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~ICondition() = default;
};

// Internal: uniform parameter access and what the hardware set-up asks.
struct _IIntCondition : IDispatch {
  static constexpr IID iid = com::Guid("D2B6E0B9-5830-42E7-A708-A2658923E610");
  using Base = IDispatch;

  // Parameter `id` (1 or 2) of the kind, through the class interface's
  // property and its checks. Integer properties truncate toward zero; a NaN
  // or a value outside 32 bits is refused with VYX_E_INVALID_VALUE.
  virtual HRESULT SetParamValue(LONG id, FLOAT value) = 0;
  virtual HRESULT GetParamValue(LONG id, FLOAT* value) = 0;
  // The arguments of the hardware's trigger-event call for this condition.
  virtual HRESULT FetchVqxValues(LONG* source, LONG* sense, LONG* channel, LONG* gain, LONG* flags, LONG* channelType,
                                 FLOAT* value1, FLOAT* value2) = 0;
  // S_OK when the watched channel is in the acquisition's scan list (always
  // for acquisition-level kinds: the flag is then 1); VYX_E_SETUP_FAILED when
  // it is not.
  virtual HRESULT IsParentChannelInScanList(VARIANT_BOOL* flag) = 0;

 protected:
  ~_IIntCondition() = default;
};

struct IStart : ICondition {
  static constexpr IID iid = com::Guid("D465F4A3-9C5B-462B-82BC-2C2367940EEE");
  using Base = ICondition;

  virtual HRESULT get_StartType(StartType* type) = 0;
  // Makes this start the acquisition's SelectedStart.
  virtual HRESULT UseAsAcqStart() = 0;
  // 1 when this start is the acquisition's SelectedStart, else 0.
  virtual HRESULT IsSelectedStart(VARIANT_BOOL* selected) = 0;

 protected:
  ~IStart() = default;
};

struct _IIntStart : IDispatch {
  static constexpr IID iid = com::Guid("5D7FAB1B-719C-4DCC-83E7-7B042CF1B965");
  using Base = IDispatch;

  virtual HRESULT put_ID(LONG id) = 0;
  // The kind is fixed when the start is made: the same kind is accepted,
  // another one refused with VYX_E_INVALID_VALUE.
  virtual HRESULT put_StartType(StartType type) = 0;
  // The arguments of the hardware's multi-channel trigger call; each array
  // comes from the COM task allocator and belongs to the caller.
  virtual HRESULT FetchEnchancedVqxValues(LONG* count, LONG** sources, LONG** gains, LONG** ranges, LONG** senses,
                                          FLOAT** values1, FLOAT** values2, LONG** channels, LONG** operators) = 0;

 protected:
  ~_IIntStart() = default;
};

struct IStop : ICondition {
  static constexpr IID iid = com::Guid("4A0A0726-DE42-467B-9A0D-DDDEF56567A0");
  using Base = ICondition;

  virtual HRESULT get_StopType(StopType* type) = 0;
  // Makes this stop the acquisition's SelectedStop.
  virtual HRESULT UseAsAcqStop() = 0;
  // 1 when this stop is the acquisition's SelectedStop, else 0.
  virtual HRESULT IsSelectedStop(VARIANT_BOOL* selected) = 0;

 protected:
  ~IStop() = default;
};

struct _IIntStop : IDispatch {
  static constexpr IID iid = com::Guid("7A560C9D-F709-4BD3-82B4-C54C8D1345FF");
  using Base = IDispatch;

  virtual HRESULT put_ID(LONG id) = 0;
  // As _IIntStart::put_StartType.
  virtual HRESULT put_StopType(StopType type) = 0;

 protected:
  ~_IIntStop() = default;
};

// ---- groups: acquisition-level and channel-level kinds (they add nothing) ----

struct IStartAcq : IStart {
  static constexpr IID iid = com::Guid("2060AA01-AFAB-4450-A64D-723C7BC32730");
  using Base = IStart;

 protected:
  ~IStartAcq() = default;
};

struct IStartChannel : IStart {
  static constexpr IID iid = com::Guid("4B269BA3-917A-496D-905B-08399A59F72F");
  using Base = IStart;

 protected:
  ~IStartChannel() = default;
};

struct IStopAcq : IStop {
  static constexpr IID iid = com::Guid("54E812DD-8469-45FF-8EBF-41442E37D98B");
  using Base = IStop;

 protected:
  ~IStopAcq() = default;
};

struct IStopChannel : IStop {
  static constexpr IID iid = com::Guid("13B9AC77-B30A-4A9B-9A8A-91C97D627F6A");
  using Base = IStop;

 protected:
  ~IStopChannel() = default;
};

// ---- the properties the class interfaces share ----

namespace quendo::condition_members {

// Level: in the watched channel's delivered units.
template <class Group>
struct Level : Group {
  virtual HRESULT get_Level(FLOAT* level) = 0;
  virtual HRESULT put_Level(FLOAT level) = 0;

 protected:
  ~Level() = default;
};

template <class Group>
struct Edge : Level<Group> {
  virtual HRESULT get_Hysteresis(FLOAT* hysteresis) = 0;
  virtual HRESULT put_Hysteresis(FLOAT hysteresis) = 0;

 protected:
  ~Edge() = default;
};

// Nothing refuses a LevelLow above LevelHigh.
template <class Group>
struct Window : Group {
  virtual HRESULT get_LevelHigh(FLOAT* level) = 0;
  virtual HRESULT put_LevelHigh(FLOAT level) = 0;
  virtual HRESULT get_LevelLow(FLOAT* level) = 0;
  virtual HRESULT put_LevelLow(FLOAT level) = 0;

 protected:
  ~Window() = default;
};

template <class Group>
struct Pattern : Group {
  virtual HRESULT get_Pattern(LONG* pattern) = 0;
  virtual HRESULT put_Pattern(LONG pattern) = 0;
  virtual HRESULT get_Mask(LONG* mask) = 0;
  virtual HRESULT put_Mask(LONG mask) = 0;

 protected:
  ~Pattern() = default;
};

template <class Group>
struct MultipleChannel : Group {
  // The channel-level starts that together start the acquisition.
  virtual HRESULT get_StartChannels(IStartChannels** starts) = 0;
  virtual HRESULT get_ChannelOperator(StartChannelOperator* op) = 0;
  // scoAnd or scoOr; anything else: VYX_E_INVALID_VALUE.
  virtual HRESULT put_ChannelOperator(StartChannelOperator op) = 0;

 protected:
  ~MultipleChannel() = default;
};

template <class Group>
struct Scans : Group {
  virtual HRESULT get_ScanCount(LONG* scans) = 0;
  // A negative count: VYX_E_OUT_OF_RANGE.
  virtual HRESULT put_ScanCount(LONG scans) = 0;

 protected:
  ~Scans() = default;
};

}  // namespace quendo::condition_members

// ---- class interfaces: one per kind ----

// A class interface: its members, its identity, its group as base.
#define QUENDO_CONDITION_INTERFACE(name, members, group, guid) \
  struct name : members {                                      \
    static constexpr IID iid = com::Guid(guid);                \
    using Base = group;                                        \
                                                               \
   protected:                                                  \
    ~name() = default;                                         \
  }

// clang-format off
#define QUENDO_CM quendo::condition_members
QUENDO_CONDITION_INTERFACE(IStartManual, IStartAcq, IStartAcq, "0FD8837D-8D29-4904-9FD4-A041B904C991");
QUENDO_CONDITION_INTERFACE(IStartImmediate, IStartAcq, IStartAcq, "0675E32F-0498-40A8-A8F1-77269E601516");
QUENDO_CONDITION_INTERFACE(IStartMultipleChannel, QUENDO_CM::MultipleChannel<IStartAcq>, IStartAcq, "9B2B4928-719D-4282-8232-1F456F98D778");
QUENDO_CONDITION_INTERFACE(IStartTTLHigh, IStartAcq, IStartAcq, "D4E6E533-9064-482F-BCF9-8BC013D376E1");
QUENDO_CONDITION_INTERFACE(IStartTTLLow, IStartAcq, IStartAcq, "BE9E36FF-A5F7-4D11-83C0-19670DAC60B2");
QUENDO_CONDITION_INTERFACE(IStartTTLRising, IStartAcq, IStartAcq, "17BEAB44-ADCD-4E62-AE76-B23D4E9E0C07");
QUENDO_CONDITION_INTERFACE(IStartTTLFalling, IStartAcq, IStartAcq, "EC7A4C03-006C-4641-BA6F-F9045BE9D3B8");
QUENDO_CONDITION_INTERFACE(IStartLevelAbove, QUENDO_CM::Level<IStartChannel>, IStartChannel, "B9745792-CC18-44BD-8C5F-2EBAF500E701");
QUENDO_CONDITION_INTERFACE(IStartLevelBelow, QUENDO_CM::Level<IStartChannel>, IStartChannel, "EA56D562-5BBC-488F-922A-2381A7422712");
QUENDO_CONDITION_INTERFACE(IStartEdgeRising, QUENDO_CM::Edge<IStartChannel>, IStartChannel, "7D31225D-D639-4024-85E6-D2C971E6CF39");
QUENDO_CONDITION_INTERFACE(IStartEdgeFalling, QUENDO_CM::Edge<IStartChannel>, IStartChannel, "3A24F564-8270-412B-985E-14432330FACC");
QUENDO_CONDITION_INTERFACE(IStartLatchedLevelAbove, QUENDO_CM::Level<IStartChannel>, IStartChannel, "2D3CC541-3BAC-4976-9347-86A902F36383");
QUENDO_CONDITION_INTERFACE(IStartLatchedLevelBelow, QUENDO_CM::Level<IStartChannel>, IStartChannel, "420CE9F3-8185-4A67-BC2A-7DB309631983");
QUENDO_CONDITION_INTERFACE(IStartLatchedEdgeRising, QUENDO_CM::Edge<IStartChannel>, IStartChannel, "E30C89CC-3360-4DE8-8CCE-C30CFB0844BA");
QUENDO_CONDITION_INTERFACE(IStartLatchedEdgeFalling, QUENDO_CM::Edge<IStartChannel>, IStartChannel, "D174C3F1-C356-495C-BB42-B8C97D83112F");
QUENDO_CONDITION_INTERFACE(IStartWindowInside, QUENDO_CM::Window<IStartChannel>, IStartChannel, "EAC63167-7F1C-471B-976C-76178CAC529E");
QUENDO_CONDITION_INTERFACE(IStartWindowOutside, QUENDO_CM::Window<IStartChannel>, IStartChannel, "7272D72B-387C-4953-986E-8C58BAA4D939");
QUENDO_CONDITION_INTERFACE(IStartDigitalPatternEQ, QUENDO_CM::Pattern<IStartChannel>, IStartChannel, "488C582E-8617-49E0-A1D5-AB4FDF823639");
QUENDO_CONDITION_INTERFACE(IStartDigitalPatternNE, QUENDO_CM::Pattern<IStartChannel>, IStartChannel, "DC4B04F9-DC0F-42EE-945D-68CCC1AB302B");
QUENDO_CONDITION_INTERFACE(IStartDigitalPatternGT, QUENDO_CM::Pattern<IStartChannel>, IStartChannel, "F4B16940-C0CC-4887-91F4-E9B82992D3E1");
QUENDO_CONDITION_INTERFACE(IStartDigitalPatternLT, QUENDO_CM::Pattern<IStartChannel>, IStartChannel, "E835787A-FA95-4699-A85F-616CDC842D47");
QUENDO_CONDITION_INTERFACE(IStartHWLevelAbove, QUENDO_CM::Level<IStartChannel>, IStartChannel, "2BCA50F5-243D-45AC-B3E8-05E4179C95D6");
QUENDO_CONDITION_INTERFACE(IStartHWLevelBelow, QUENDO_CM::Level<IStartChannel>, IStartChannel, "D837E3D3-3988-4582-9EF7-E8733882235C");
// Hysteresis can be changed on /2000-series devices only.
QUENDO_CONDITION_INTERFACE(IStartHWEdgeRising, QUENDO_CM::Edge<IStartChannel>, IStartChannel, "49B8DBB2-13C9-45C7-9DC3-6D685E17756D");
QUENDO_CONDITION_INTERFACE(IStartHWEdgeFalling, QUENDO_CM::Edge<IStartChannel>, IStartChannel, "1540DADD-C02C-4337-8C74-314BA80EE84F");

QUENDO_CONDITION_INTERFACE(IStopScans, QUENDO_CM::Scans<IStopAcq>, IStopAcq, "553429EA-A864-4D8F-B8A6-FF4284C82663");
QUENDO_CONDITION_INTERFACE(IStopManual, IStopAcq, IStopAcq, "BD8145C1-CE9A-4B3E-9D57-5FCC7FC2CD89");
QUENDO_CONDITION_INTERFACE(IStopLevelAbove, QUENDO_CM::Level<IStopChannel>, IStopChannel, "D316F175-F8FA-4AD3-8E68-86336F109F90");
QUENDO_CONDITION_INTERFACE(IStopLevelBelow, QUENDO_CM::Level<IStopChannel>, IStopChannel, "45DA97B8-8F51-4902-9304-42207D4A6D94");
QUENDO_CONDITION_INTERFACE(IStopEdgeRising, QUENDO_CM::Edge<IStopChannel>, IStopChannel, "D9A6A597-8288-493A-B28E-227FFC193D2E");
QUENDO_CONDITION_INTERFACE(IStopEdgeFalling, QUENDO_CM::Edge<IStopChannel>, IStopChannel, "603E091E-EDAB-4535-A0A9-326AA37D2D91");
QUENDO_CONDITION_INTERFACE(IStopWindowInside, QUENDO_CM::Window<IStopChannel>, IStopChannel, "39CCE690-6BDC-4471-9CAD-50386A5B89E5");
QUENDO_CONDITION_INTERFACE(IStopWindowOutside, QUENDO_CM::Window<IStopChannel>, IStopChannel, "E3E91382-CD67-42E5-B491-FAC29C1122D0");
QUENDO_CONDITION_INTERFACE(IStopDigitalPatternEQ, QUENDO_CM::Pattern<IStopChannel>, IStopChannel, "E6393BFA-6E55-46EA-B8F1-78D44DA7DB6A");
QUENDO_CONDITION_INTERFACE(IStopDigitalPatternNE, QUENDO_CM::Pattern<IStopChannel>, IStopChannel, "161352B8-5FF8-4A32-A4E8-E63348451A62");
QUENDO_CONDITION_INTERFACE(IStopDigitalPatternGT, QUENDO_CM::Pattern<IStopChannel>, IStopChannel, "1B2FA06E-1AE6-4D1E-B4B8-3386FA3158DF");
QUENDO_CONDITION_INTERFACE(IStopDigitalPatternLT, QUENDO_CM::Pattern<IStopChannel>, IStopChannel, "04266A0E-D9BC-4EB7-9923-B2447503EFCB");
#undef QUENDO_CM
#undef QUENDO_CONDITION_INTERFACE
// clang-format on

// ---- parameters: a uniform view on a condition's properties ----

struct IParameter : IVyxBaseReadOnly {
  static constexpr IID iid = com::Guid("39AED285-45E5-4B3F-A164-C709382A406D");
  using Base = IVyxBaseReadOnly;

  // Read from and written to the condition (_IIntCondition::GetParamValue,
  // SetParamValue), so the condition's checks apply.
  virtual HRESULT get_Value(FLOAT* value) = 0;
  virtual HRESULT put_Value(FLOAT value) = 0;
  // The parameter ID: 1 or 2.
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~IParameter() = default;
};

struct _IIntParameter : IDispatch {
  static constexpr IID iid = com::Guid("F00126DB-4239-4664-9E35-37CD241EC438");
  using Base = IDispatch;

  virtual HRESULT put_ID(LONG id) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;

 protected:
  ~_IIntParameter() = default;
};

struct IParameters : IVyxTypedColl<IParameter> {
  static constexpr IID iid = com::Guid("59FCAB9E-2B74-49C6-BD03-B102AD29D00E");

 protected:
  ~IParameters() = default;
};

struct _IIntParameters : IDispatch {
  static constexpr IID iid = com::Guid("8A31AADA-A542-4672-8FD3-DCE4F78610B6");
  using Base = IDispatch;

  // Appends a parameter of the collection's condition; `id` stays its ID.
  virtual HRESULT Add(BSTR name, LONG id) = 0;

 protected:
  ~_IIntParameters() = default;
};

// ---- the collections ----

struct IStarts : IVyxTypedColl<IStart> {
  static constexpr IID iid = com::Guid("487514A5-7FCF-455B-95CF-67B760A6CCFA");

  // The first start of that kind; none: VYX_E_NAME_NOT_FOUND with error information.
  virtual HRESULT get_ItemByType(StartType type, IStart** start) = 0;

 protected:
  ~IStarts() = default;
};

struct IStops : IVyxTypedColl<IStop> {
  static constexpr IID iid = com::Guid("5A954FD2-8581-4A28-8423-50038BD993DF");

  // The first stop of that kind; none: VYX_E_NAME_NOT_FOUND without error information.
  virtual HRESULT get_ItemByType(StopType type, IStop** stop) = 0;

 protected:
  ~IStops() = default;
};

// The members of a multiple-channel start: level, edge and latched starts of
// channels (StartType 7 to 14), held with one more reference each.
struct IStartChannels : IVyxTypedColl<IStart, IVyxCollFull> {
  static constexpr IID iid = com::Guid("6CBFBD3E-915D-4C44-9D9C-8F29AA6AB76E");

  // Appends `start` (no duplicate check); another kind: VYX_E_INVALID_VALUE.
  virtual HRESULT Add(IStart* start) = 0;

 protected:
  ~IStartChannels() = default;
};

// ---- what the conditions need of the objects above them ----

// Answered by the acquisition that owns the conditions (directly, or through
// its devices and channels): its configuration's selected start and stop and
// its scan list. A condition finds the acquisition by walking up its parents.
struct _IIntConditionHost : IUnknown {
  static constexpr IID iid = com::Guid("BE92A976-1506-45AE-91B6-DC89466FF373");
  using Base = IUnknown;

  // IConfig::SelectedStart and SelectedStop (put validates).
  virtual HRESULT get_SelectedStart(IStart** start) = 0;
  virtual HRESULT put_SelectedStart(IStart* start) = 0;
  virtual HRESULT get_SelectedStop(IStop** stop) = 0;
  virtual HRESULT put_SelectedStop(IStop* stop) = 0;
  // IScanList::IsInScanList: whether `channel` (compared by identity) is scanned.
  virtual HRESULT IsInScanList(IUnknown* channel, VARIANT_BOOL* found) = 0;
  // IScanList::Item(1): the first scanned channel.
  virtual HRESULT FetchFirstScanned(IUnknown** channel) = 0;

 protected:
  ~_IIntConditionHost() = default;
};

// Answered by every scannable channel: how a trigger on it names it to the
// hardware (its scan-entry numbers and the channel word of its kind).
struct _IIntConditionChannel : IUnknown {
  static constexpr IID iid = com::Guid("F6A096A9-C4F0-44B4-A6DE-FF9AFA7E08E8");
  using Base = IUnknown;

  // The channel's number in the hardware scan list.
  virtual HRESULT FetchVqxChannel(LONG* channel) = 0;
  virtual HRESULT FetchGainCode(LONG* gain) = 0;
  virtual HRESULT FetchScanFlags(LONG* flags) = 0;
  // The value the channel kind keeps for its triggers (the channel type).
  virtual HRESULT get_ChannelWord(LONG* word) = 0;

 protected:
  ~_IIntConditionChannel() = default;
};

// Answered by a device: its DeviceType, which decides what its conditions allow.
struct _IIntConditionDevice : IUnknown {
  static constexpr IID iid = com::Guid("54EBC970-5C0A-4025-9A6B-93D1F119A0ED");
  using Base = IUnknown;

  virtual HRESULT get_DeviceType(DeviceType* type) = 0;

 protected:
  ~_IIntConditionDevice() = default;
};

// ---- class identities ----

// The shared classes that some failures are reported under.
inline constexpr CLSID CLSID_Condition = com::Guid("0BECAD70-F499-441D-8A00-F18F1E037C87");
inline constexpr CLSID CLSID_Start = com::Guid("E7DB41F6-21C3-4F16-8F2A-A6953CFC09C6");
inline constexpr CLSID CLSID_Stop = com::Guid("A86155E4-D107-4FF6-9DE9-6F4D273EBF53");
// The collections and parameters.
inline constexpr CLSID CLSID_Starts = com::Guid("73A6DC06-9AB8-4487-A725-1F01893F83CA");
inline constexpr CLSID CLSID_Stops = com::Guid("396EE853-911E-4992-9BB4-C9967D6AE437");
inline constexpr CLSID CLSID_StartChannels = com::Guid("D31D292B-01C4-40E5-9EF8-19F10F9572D5");
inline constexpr CLSID CLSID_Parameters = com::Guid("1BE63B1F-0E77-441B-9AA9-7286CB802FED");
inline constexpr CLSID CLSID_Parameter = com::Guid("1BB1E90A-550F-4F72-B037-024C48182903");
// One class identity per kind, as error information names the condition.
inline constexpr CLSID CLSID_StartManual = com::Guid("6E313AFA-C1B2-41B9-AC32-16277B37F719");
inline constexpr CLSID CLSID_StartImmediate = com::Guid("1EDC5825-1D4B-40CD-9A22-3CBABFB90D2C");
inline constexpr CLSID CLSID_StartMultipleChannel = com::Guid("7156A294-C299-494D-AB2D-6783E6F94CE8");
inline constexpr CLSID CLSID_StartTTLHigh = com::Guid("BE96C54A-C00D-41A9-A75C-43D8485D6C2D");
inline constexpr CLSID CLSID_StartTTLLow = com::Guid("E52EC331-6BC4-4FE8-8D2C-35AF65050602");
inline constexpr CLSID CLSID_StartTTLRising = com::Guid("F1113427-B267-4C2F-884C-EDE75203FF74");
inline constexpr CLSID CLSID_StartTTLFalling = com::Guid("FE2F3266-719D-4A1D-9554-78B9CD165267");
inline constexpr CLSID CLSID_StartLevelAbove = com::Guid("6C2F5BF8-21C1-42B8-AB3D-E7772B9A32C5");
inline constexpr CLSID CLSID_StartLevelBelow = com::Guid("FB8CDDB5-A8C9-47AE-AD2A-542FE86C3925");
inline constexpr CLSID CLSID_StartEdgeRising = com::Guid("EFAA9AAF-0FD3-442E-9FA7-A72F5D3636D3");
inline constexpr CLSID CLSID_StartEdgeFalling = com::Guid("D309FD7B-3871-4549-822B-67C09E8F2764");
inline constexpr CLSID CLSID_StartLatchedLevelAbove = com::Guid("AD470DB1-B563-45A2-B1CB-23708D769E92");
inline constexpr CLSID CLSID_StartLatchedLevelBelow = com::Guid("80F555F2-21BA-499B-A156-21C459D756C6");
inline constexpr CLSID CLSID_StartLatchedEdgeRising = com::Guid("DE7D09F6-E411-41BD-818C-C9F0AD849D68");
inline constexpr CLSID CLSID_StartLatchedEdgeFalling = com::Guid("8579FBAA-3327-4936-A195-6216C33DA29C");
inline constexpr CLSID CLSID_StartWindowInside = com::Guid("50ACD7F5-663E-4E31-A221-A3F3C2D74D9F");
inline constexpr CLSID CLSID_StartWindowOutside = com::Guid("4109A021-18DC-4DC5-B529-479C7A579980");
inline constexpr CLSID CLSID_StartDigitalPatternEQ = com::Guid("6AE0ABB9-6B11-4AF7-B1C0-81D947935468");
inline constexpr CLSID CLSID_StartDigitalPatternNE = com::Guid("CEEB5068-B167-47EA-9640-4CA594AF760C");
inline constexpr CLSID CLSID_StartDigitalPatternGT = com::Guid("C92B7F9D-73EF-4AF4-A755-A56E867F2904");
inline constexpr CLSID CLSID_StartDigitalPatternLT = com::Guid("CE9A390D-EA2D-4BE7-A490-2756C46606AC");
inline constexpr CLSID CLSID_StartHWLevelAbove = com::Guid("10845FF1-14A3-4313-A249-17CE6733DBD1");
inline constexpr CLSID CLSID_StartHWLevelBelow = com::Guid("1DEAA94B-1224-4A3D-8FB4-456DEA2897A1");
inline constexpr CLSID CLSID_StartHWEdgeRising = com::Guid("34702A87-7B0D-462F-BDDE-44D22C117BF7");
inline constexpr CLSID CLSID_StartHWEdgeFalling = com::Guid("EA5A45D6-042D-43A7-AA42-4F484AE836F6");
inline constexpr CLSID CLSID_StopScans = com::Guid("F8DFDAD4-032F-4570-9EFA-DAFBA8D2DFF8");
inline constexpr CLSID CLSID_StopManual = com::Guid("7C4B559B-7CF8-4BA9-8C90-4647184A3712");
inline constexpr CLSID CLSID_StopLevelAbove = com::Guid("A2F54CC1-4F9B-40E5-A1DE-F9E570B87942");
inline constexpr CLSID CLSID_StopLevelBelow = com::Guid("3BDF42A1-2907-4537-A649-B19B1A2CF3E1");
inline constexpr CLSID CLSID_StopEdgeRising = com::Guid("9983770B-8FAF-4088-A3AD-630243BD4281");
inline constexpr CLSID CLSID_StopEdgeFalling = com::Guid("88363F2C-CACB-4FDC-A7C3-F6FFD953D445");
inline constexpr CLSID CLSID_StopWindowInside = com::Guid("5E9DD94C-3BE3-479A-8D80-19297681E33A");
inline constexpr CLSID CLSID_StopWindowOutside = com::Guid("4234E335-C8EA-41BF-A9CE-EDD28379B95F");
inline constexpr CLSID CLSID_StopDigitalPatternEQ = com::Guid("864AC7CF-1C2F-45EE-BAC1-CA92D7A04468");
inline constexpr CLSID CLSID_StopDigitalPatternNE = com::Guid("1473B304-852A-4512-BB0A-DA99E58704A4");
inline constexpr CLSID CLSID_StopDigitalPatternGT = com::Guid("4EDB6A37-91F0-46B9-870A-B1EDA4004412");
inline constexpr CLSID CLSID_StopDigitalPatternLT = com::Guid("EF8A4818-123A-4FA4-81AC-30AA08BD3BDB");
