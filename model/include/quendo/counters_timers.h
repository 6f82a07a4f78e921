// Counters and timer outputs of a device: the expansions, their channels and
// collections. A counter channel is scannable; a timer channel is an output
// and never enters a scan list.
#pragma once

#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/channels.h"
#include "quendo/enums.h"
#include "quendo/expansions.h"
#include "quendo/interface_macros.h"

// ---- counter channels ----

struct ICounterChannel : IScannable {
  static constexpr IID iid = com::Guid("D2FDAD7D-E870-4F70-AD41-794399D7E067");
  using Base = IScannable;

  virtual HRESULT get_Mode(CounterMode* mode) = 0;
  // Also sets the channel's units; Totalize on a Tremolux unit: VYX_E_NOT_SUPPORTED_BY_DEVICE.
  virtual HRESULT put_Mode(CounterMode mode) = 0;
  virtual HRESULT get_RisingEdge(VARIANT_BOOL* rising) = 0;
  virtual HRESULT put_RisingEdge(VARIANT_BOOL rising) = 0;
  // Direct operations on the hardware counter (not on a Tremolux unit).
  virtual HRESULT Start() = 0;
  virtual HRESULT Stop() = 0;
  // Reads the counter into Value.
  virtual HRESULT Update() = 0;
  virtual HRESULT Read(FLOAT* value) = 0;
  virtual HRESULT get_Value(FLOAT* value) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~ICounterChannel() = default;
};

QUENDO_TYPED_COLLECTION(ICounterChannels, ICounterChannel, IVyxColl, "7223FE0D-37FE-450D-9986-77D0CE2B3D12");

struct _IIntCounterChannels : IDispatch {
  static constexpr IID iid = com::Guid("49AC3A72-25C4-4CC7-ACC8-EE03EE97EAAD");
  using Base = IDispatch;

  // Appends the channel of that type; another type: VYX_E_INVALID_VALUE.
  virtual HRESULT Add(CounterChannelType type) = 0;

 protected:
  ~_IIntCounterChannels() = default;
};

QUENDO_EMPTY_INTERFACE(IDirectCounter16BitChannel, ICounterChannel, "1D40C971-D400-47DC-814E-A629ACDACCE3");
QUENDO_EMPTY_INTERFACE(IDirectCounter32BitChannel, ICounterChannel, "FD4170A8-339E-4E9C-A036-496281FEE765");
QUENDO_TYPED_COLLECTION(IDirectCounter16BitChannels, IDirectCounter16BitChannel, IVyxColl,
                        "BA0DBFDB-CD85-4731-8C32-3D15673522F7");
QUENDO_TYPED_COLLECTION(IDirectCounter32BitChannels, IDirectCounter32BitChannel, IVyxColl,
                        "AED57E88-CF18-423C-B2F2-82B9E03E58BC");

// ---- counters ----

namespace quendo::counter_members {
// The counter members, with the channel collection typed per class.
template <class Channels>
struct Counter : IExpansion {
  virtual HRESULT get_Channels(Channels** channels) = 0;
  virtual HRESULT get_CounterPosition(DeviceCounterPosition* position) = 0;
  virtual HRESULT get_CounterType(DeviceCounterType* type) = 0;

 protected:
  ~Counter() = default;
};
}  // namespace quendo::counter_members

struct ICounter : quendo::counter_members::Counter<ICounterChannels> {
  static constexpr IID iid = com::Guid("494733B3-29D6-46E1-A89A-61790722EA9F");
  using Base = IExpansion;

 protected:
  ~ICounter() = default;
};

struct IDirectCounter16Bit : quendo::counter_members::Counter<IDirectCounter16BitChannels> {
  static constexpr IID iid = com::Guid("96A61643-A72B-4F94-A8B7-1C27881908F6");
  using Base = IExpansion;

 protected:
  ~IDirectCounter16Bit() = default;
};

struct IDirectCounter32Bit : quendo::counter_members::Counter<IDirectCounter32BitChannels> {
  static constexpr IID iid = com::Guid("8BE199EB-22CD-4245-BC48-3D36DF3E2633");
  using Base = IExpansion;

 protected:
  ~IDirectCounter32Bit() = default;
};

struct _IIntCounter : IDispatch {
  static constexpr IID iid = com::Guid("30B1B479-0E25-4163-B61D-7E77A345DFC3");
  using Base = IDispatch;

  virtual HRESULT get_CounterPosition(DeviceCounterPosition* position) = 0;
  // Validated against the device's free positions.
  virtual HRESULT put_CounterPosition(DeviceCounterPosition position) = 0;
  virtual HRESULT get_CounterType(DeviceCounterType* type) = 0;
  virtual HRESULT put_CounterType(DeviceCounterType type) = 0;
  // Refreshes the device's AvailableCounterPositions.
  virtual HRESULT UpdateACPs() = 0;
  // Stores without validation, then UpdateACPs.
  virtual HRESULT SetCounterPosition(DeviceCounterPosition position) = 0;

 protected:
  ~_IIntCounter() = default;
};

struct ICounters : IVyxTypedColl<ICounter, IVyxCollFull> {
  static constexpr IID iid = com::Guid("359F06D0-4127-4575-AAF7-2D1870B3D1C9");

  // Only the direct types; another type: VYX_E_INVALID_VALUE.
  virtual HRESULT Add(DeviceCounterType type, DeviceCounterPosition position, ICounter** counter) = 0;

 protected:
  ~ICounters() = default;
};

struct _IIntCounters : IDispatch {
  static constexpr IID iid = com::Guid("B28A2244-BDA1-4A91-B461-C9ECF3D401B2");
  using Base = IDispatch;

  virtual HRESULT UpdateACPs() = 0;

 protected:
  ~_IIntCounters() = default;
};

// ---- timer outputs ----

struct ITimerChannel : IVyxBase {
  static constexpr IID iid = com::Guid("441E4D4F-346E-4A1A-A0E7-C19E8E70AFCB");
  using Base = IVyxBase;

  // Always false.
  virtual HRESULT get_Scannable(VARIANT_BOOL* scannable) = 0;
  virtual HRESULT get_Index(LONG* index) = 0;
  // Start or stop the timer output at Frequency.
  virtual HRESULT Start() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT get_Frequency(FLOAT* hertz) = 0;
  // 15 .. 1,000,000 Hz, stored as 1e6 / round(1e6 / hertz).
  virtual HRESULT put_Frequency(FLOAT hertz) = 0;

 protected:
  ~ITimerChannel() = default;
};

QUENDO_TYPED_COLLECTION(ITimerChannels, ITimerChannel, IVyxColl, "FDD32E88-8434-4FEC-B1ED-315A5DD129FB");

struct _IIntTimerChannels : IDispatch {
  static constexpr IID iid = com::Guid("5FF3D88A-A298-497A-91A6-697EA8387B93");
  using Base = IDispatch;

  // Appends a timer channel (the type is not examined).
  virtual HRESULT Add(LONG type) = 0;

 protected:
  ~_IIntTimerChannels() = default;
};

struct ITimerOutput : IExpansion {
  static constexpr IID iid = com::Guid("CFBEA52F-53DF-4BBE-8AD6-AFBB07842F90");
  using Base = IExpansion;

  virtual HRESULT get_TimerPosition(DeviceTimerPosition* position) = 0;
  virtual HRESULT put_TimerPosition(DeviceTimerPosition position) = 0;
  virtual HRESULT get_Channels(ITimerChannels** channels) = 0;
  virtual HRESULT get_TimerType(DeviceTimerType* type) = 0;

 protected:
  ~ITimerOutput() = default;
};

// Internal identity of the timer outputs (no members).
struct _IIntTimerOutput : IDispatch {
  static constexpr IID iid = com::Guid("81DF2A60-56CB-4363-BEE0-FAB48A3CDDFE");
  using Base = IDispatch;

 protected:
  ~_IIntTimerOutput() = default;
};

struct ITimerOutputs : IVyxTypedColl<ITimerOutput, IVyxCollFull> {
  static constexpr IID iid = com::Guid("49099A1E-3305-48EB-BB0E-889D0D27F8DE");

  virtual HRESULT Add(DeviceTimerType type, DeviceTimerPosition position, ITimerOutput** output) = 0;

 protected:
  ~ITimerOutputs() = default;
};

// ---- class identities ----

inline constexpr CLSID CLSID_Counters = com::Guid("EB4D302E-271F-48E9-9C1A-1F0788D7A127");
inline constexpr CLSID CLSID_Counter = com::Guid("5E986238-6DBD-460B-A5DF-CC049656A4A7");
inline constexpr CLSID CLSID_CounterChannel = com::Guid("3DEB5BF1-539A-47E2-948F-9A40DF72E43D");
inline constexpr CLSID CLSID_DirectCounter16Bit = com::Guid("31703BCB-053B-409F-8CC4-B13E23DEE6D2");
inline constexpr CLSID CLSID_DirectCounter16BitChannels = com::Guid("597FB230-5ACB-48F2-A49E-2358C97A7276");
inline constexpr CLSID CLSID_DirectCounter16BitChannel = com::Guid("52A805FA-C05D-4DA6-BE9D-035F33CC75CE");
inline constexpr CLSID CLSID_DirectCounter32Bit = com::Guid("C20A50FE-8706-44A7-8AFA-D61EBA031151");
inline constexpr CLSID CLSID_DirectCounter32BitChannels = com::Guid("D40DA7B6-52A0-4BD4-848B-E635185A975B");
inline constexpr CLSID CLSID_DirectCounter32BitChannel = com::Guid("0E5D6D03-1B53-4900-8D3A-EEF92EE5B56C");
inline constexpr CLSID CLSID_TimerOutputs = com::Guid("83CAD94B-D45F-4B00-827E-BE1442FD435D");
inline constexpr CLSID CLSID_TimerOutput = com::Guid("E090B121-EDBF-4DBB-BFE0-B769D76FD6EA");
inline constexpr CLSID CLSID_TimerChannels = com::Guid("51A5D3AB-E375-474A-BFD2-D436E46703EB");
inline constexpr CLSID CLSID_TimerChannel = com::Guid("64BC6BC4-2DB0-4E3F-B1A4-90810E1C3F0B");
