// The model's events: five outgoing dispatch interfaces, fired through
// connection points (com::ConnectionPoint) and received by dispatch sinks
// (com::DispatchSink). The chain is fixed:
//
//   device --_IDeviceEvents--> scan list --_IScanListDataEvents--> data store --_IDataStoreEvents--> clients
//                                        --_IScanListStateEvents-> acquisition --_IAcqEvents-------> clients
//
// The DISPIDs, the argument order and the variant types on the wire are the
// contract; each interface is also described by a table below, which sinks
// and tests use.
#pragma once

#include <span>
#include <string_view>

#include "com/automation.h"
#include "com/ccomvariant.h"
#include "com/dispatch.h"
#include "com/guid.h"
#include "quendo/enums.h"

// Fired by every device (hidden); the scan list of the device's acquisition listens.
inline constexpr IID DIID__IDeviceEvents = com::Guid("D34E0427-B42F-44AF-9DAB-5A868767AED3");
// Fired by the scan list: data and start/finish (the data store listens).
inline constexpr IID DIID__IScanListDataEvents = com::Guid("4C66EB72-D4A6-41A2-82FA-BA92BC7BCC77");
// Fired by the scan list: run state (the acquisition listens).
inline constexpr IID DIID__IScanListStateEvents = com::Guid("3296F191-F24A-4439-BAE6-2937B161D7FB");
// Fired by the data store to clients.
inline constexpr IID DIID__IDataStoreEvents = com::Guid("A71AF5E4-7AE6-4603-A030-A408BC4EE830");
// Fired by the acquisition to clients.
inline constexpr IID DIID__IAcqEvents = com::Guid("2A6E7CAF-CB44-45F8-A7DD-6DC87558AC0C");

// ---- DISPIDs ----

// _IDeviceEvents; the data group (100 to 102) is shared with _IScanListDataEvents.
namespace quendo::device_events {
// data: VT_BOOL false (the event carries no array), device ID and scan
// number VT_I4 (-1 from a device: receivers fetch the scans themselves).
inline constexpr DISPID kDeviceDataAvailable = 100;
inline constexpr DISPID kDeviceAcqFinished = 101;              // no arguments
inline constexpr DISPID kDeviceAcqStarted = 102;               // no arguments
inline constexpr DISPID kDeviceAcqStateChanged = 200;          // AcqState, VT_I4
inline constexpr DISPID kDeviceActiveChanged = 201;            // Boolean, VT_BOOL
inline constexpr DISPID kDeviceCompletionStatusChanged = 202;  // AcqCompletionStatus, VT_I4
}  // namespace quendo::device_events

namespace quendo::scan_list_data_events {
inline constexpr DISPID kDeviceDataAvailable = 100;
inline constexpr DISPID kDeviceAcqFinished = 101;
inline constexpr DISPID kDeviceAcqStarted = 102;
}  // namespace quendo::scan_list_data_events

namespace quendo::scan_list_state_events {
inline constexpr DISPID kAcqStateChanged = 200;          // AcqState, VT_I4
inline constexpr DISPID kActiveChanged = 201;            // VT_I2, -1 or 0
inline constexpr DISPID kCompletionStatusChanged = 202;  // AcqCompletionStatus, VT_I4
}  // namespace quendo::scan_list_state_events

namespace quendo::data_store_events {
// One block of scans: VT_ARRAY | VT_R4 by value, no elements when the data
// store does not send data with the event. The array belongs to the event.
inline constexpr DISPID kAcquiredData = 3;
}  // namespace quendo::data_store_events

namespace quendo::acq_events {
inline constexpr DISPID kAcqStateChanged = 1;          // AcqState, VT_I4
inline constexpr DISPID kCompletionStatusChanged = 2;  // AcqCompletionStatus, VT_I4
inline constexpr DISPID kActiveChanged = 3;            // VT_I2, -1 or 0
}  // namespace quendo::acq_events

// ---- descriptions ----

namespace quendo {

// One event: its DISPID, its name (for GetIDsOfNames) and the variant types
// of its arguments in natural order.
struct EventDescription {
  DISPID id;
  std::string_view name;
  UINT argCount;
  VARTYPE argTypes[3];
};

struct EventInterfaceDescription {
  const IID* iid;
  std::string_view name;
  std::span<const EventDescription> events;
};

inline constexpr EventDescription kDeviceEventTable[] = {
    {device_events::kDeviceDataAvailable, "DeviceDataAvailable", 3, {VT_BOOL, VT_I4, VT_I4}},
    {device_events::kDeviceAcqFinished, "DeviceAcqFinished", 0, {}},
    {device_events::kDeviceAcqStarted, "DeviceAcqStarted", 0, {}},
    {device_events::kDeviceAcqStateChanged, "DeviceAcqStateChanged", 1, {VT_I4}},
    {device_events::kDeviceActiveChanged, "DeviceActiveChanged", 1, {VT_BOOL}},
    {device_events::kDeviceCompletionStatusChanged, "DeviceCompletionStatusChanged", 1, {VT_I4}},
};

inline constexpr EventDescription kScanListDataEventTable[] = {
    {scan_list_data_events::kDeviceDataAvailable, "DeviceDataAvailable", 3, {VT_BOOL, VT_I4, VT_I4}},
    {scan_list_data_events::kDeviceAcqFinished, "DeviceAcqFinished", 0, {}},
    {scan_list_data_events::kDeviceAcqStarted, "DeviceAcqStarted", 0, {}},
};

inline constexpr EventDescription kScanListStateEventTable[] = {
    {scan_list_state_events::kAcqStateChanged, "AcqStateChanged", 1, {VT_I4}},
    {scan_list_state_events::kActiveChanged, "ActiveChanged", 1, {VT_I2}},
    {scan_list_state_events::kCompletionStatusChanged, "CompletionStatusChanged", 1, {VT_I4}},
};

inline constexpr EventDescription kDataStoreEventTable[] = {
    {data_store_events::kAcquiredData, "AcquiredData", 1, {static_cast<VARTYPE>(VT_ARRAY | VT_R4)}},
};

inline constexpr EventDescription kAcqEventTable[] = {
    {acq_events::kAcqStateChanged, "AcqStateChanged", 1, {VT_I4}},
    {acq_events::kCompletionStatusChanged, "CompletionStatusChanged", 1, {VT_I4}},
    {acq_events::kActiveChanged, "ActiveChanged", 1, {VT_I2}},
};

inline constexpr EventInterfaceDescription kEventInterfaces[] = {
    {&DIID__IDeviceEvents, "_IDeviceEvents", kDeviceEventTable},
    {&DIID__IScanListDataEvents, "_IScanListDataEvents", kScanListDataEventTable},
    {&DIID__IScanListStateEvents, "_IScanListStateEvents", kScanListStateEventTable},
    {&DIID__IDataStoreEvents, "_IDataStoreEvents", kDataStoreEventTable},
    {&DIID__IAcqEvents, "_IAcqEvents", kAcqEventTable},
};

// ---- arguments: building them for Fire, reading them in a handler ----

namespace event_args {

// The data argument of DeviceDataAvailable: no array, a VT_BOOL false.
inline CComVariant NoData() { return CComVariant(false); }
// AcqState, AcqCompletionStatus, device ID, scan number: VT_I4.
inline CComVariant Long(LONG value) { return CComVariant(value); }
// Active of the scan list's and the acquisition's events: VT_I2, -1 or 0.
inline CComVariant Flag16(bool value) { return CComVariant(static_cast<SHORT>(value ? -1 : 0)); }
// Active of the device events: VT_BOOL.
inline CComVariant Flag(bool value) { return CComVariant(value); }

// A received integer argument, whatever integer type it travelled as
// (VT_I4, VT_I2, VT_BOOL, VT_UI1, ...). False for anything else.
inline bool ReadLong(const VARIANT& arg, LONG* value) noexcept {
  switch (arg.vt) {
    case VT_I4:
    case VT_INT:
      *value = arg.lVal;
      return true;
    case VT_I2:
      *value = arg.iVal;
      return true;
    case VT_BOOL:
      *value = arg.boolVal;
      return true;
    case VT_UI1:
      *value = arg.bVal;
      return true;
    default:
      return false;
  }
}
// A received flag: any non-zero integer is true.
inline bool ReadFlag(const VARIANT& arg, bool* value) noexcept {
  LONG v = 0;
  if (!ReadLong(arg, &v)) return false;
  *value = v != 0;
  return true;
}

}  // namespace event_args

}  // namespace quendo
