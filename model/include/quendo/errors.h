// Error codes of the object model: HRESULTs of severity error and facility
// ITF, grouped by their third hexadecimal digit. Each comes with COM error
// information (description, reporting class, failing interface).
#pragma once

#include "com/hresult.h"

namespace quendo::detail {
constexpr HRESULT ModelError(DWORD code) { return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, code); }
}  // namespace quendo::detail

// 0x800410xx general
inline constexpr HRESULT VYX_E_GENERAL = quendo::detail::ModelError(0x1000);
inline constexpr HRESULT VYX_E_HARDWARE_CALL = quendo::detail::ModelError(0x1001);
inline constexpr HRESULT VYX_E_PRECONDITION = quendo::detail::ModelError(0x1002);
inline constexpr HRESULT VYX_E_INVALID_VALUE = quendo::detail::ModelError(0x1003);
inline constexpr HRESULT VYX_E_OUT_OF_RANGE = quendo::detail::ModelError(0x1004);
inline constexpr HRESULT VYX_E_POSITION_OCCUPIED = quendo::detail::ModelError(0x1005);
inline constexpr HRESULT VYX_E_ARMED = quendo::detail::ModelError(0x1006);
inline constexpr HRESULT VYX_E_OUT_OF_MEMORY = quendo::detail::ModelError(0x1007);
inline constexpr HRESULT VYX_E_NULL_POINTER = quendo::detail::ModelError(0x1009);
inline constexpr HRESULT VYX_E_NOT_SUPPORTED = quendo::detail::ModelError(0x1010);
inline constexpr HRESULT VYX_E_INVALID_PARAMETER_ID = quendo::detail::ModelError(0x1011);
// 0x800412xx files
inline constexpr HRESULT VYX_E_FILE = quendo::detail::ModelError(0x1200);
inline constexpr HRESULT VYX_E_FILE_INVALID = quendo::detail::ModelError(0x1201);
inline constexpr HRESULT VYX_E_FILE_OPEN = quendo::detail::ModelError(0x1202);
inline constexpr HRESULT VYX_E_FILE_WRITE = quendo::detail::ModelError(0x1203);
inline constexpr HRESULT VYX_E_FILE_CREATE = quendo::detail::ModelError(0x1204);
// 0x800413xx devices and modules
inline constexpr HRESULT VYX_E_DEVICE_INFO = quendo::detail::ModelError(0x1300);
inline constexpr HRESULT VYX_E_NOT_SUPPORTED_BY_DEVICE = quendo::detail::ModelError(0x1301);
inline constexpr HRESULT VYX_E_SETUP_FAILED = quendo::detail::ModelError(0x1302);
inline constexpr HRESULT VYX_E_DEVICE_LOCKED = quendo::detail::ModelError(0x1303);
inline constexpr HRESULT VYX_E_HARDWARE_NOT_FOUND = quendo::detail::ModelError(0x1304);
// 0x800414xx collections
inline constexpr HRESULT VYX_E_COLLECTION = quendo::detail::ModelError(0x1400);
inline constexpr HRESULT VYX_E_NAME_NOT_FOUND = quendo::detail::ModelError(0x1401);
inline constexpr HRESULT VYX_E_INDEX_OUT_OF_RANGE = quendo::detail::ModelError(0x1402);
// 0x800415xx acquisition set-up and state
inline constexpr HRESULT VYX_E_ACQ_SETUP = quendo::detail::ModelError(0x1500);
inline constexpr HRESULT VYX_E_INVALID_START = quendo::detail::ModelError(0x1501);
inline constexpr HRESULT VYX_E_INVALID_STOP = quendo::detail::ModelError(0x1502);
inline constexpr HRESULT VYX_E_INVALID_START_LEVEL = quendo::detail::ModelError(0x1503);
inline constexpr HRESULT VYX_E_INVALID_STOP_LEVEL = quendo::detail::ModelError(0x1504);
inline constexpr HRESULT VYX_E_MEMORY_LOCK = quendo::detail::ModelError(0x1505);
inline constexpr HRESULT VYX_E_MEMORY_HANDLE = quendo::detail::ModelError(0x1506);
inline constexpr HRESULT VYX_E_NEGATIVE_PRESTART = quendo::detail::ModelError(0x1507);
inline constexpr HRESULT VYX_E_RATE_OUT_OF_RANGE = quendo::detail::ModelError(0x1508);
inline constexpr HRESULT VYX_E_ALREADY_ARMED = quendo::detail::ModelError(0x1509);
inline constexpr HRESULT VYX_E_EMPTY_SCAN_LIST = quendo::detail::ModelError(0x1510);
// 0x800416xx data
inline constexpr HRESULT VYX_E_DATA = quendo::detail::ModelError(0x1600);
inline constexpr HRESULT VYX_E_BUFFER_OVERRUN = quendo::detail::ModelError(0x1601);
inline constexpr HRESULT VYX_E_BUFFER_FULL = quendo::detail::ModelError(0x1602);
inline constexpr HRESULT VYX_E_NO_SCANS = quendo::detail::ModelError(0x1603);
inline constexpr HRESULT VYX_E_CONVERSION = quendo::detail::ModelError(0x1604);
inline constexpr HRESULT VYX_E_TRANSFER = quendo::detail::ModelError(0x1605);
inline constexpr HRESULT VYX_E_UNIT_CONVERSION = quendo::detail::ModelError(0x1606);
inline constexpr HRESULT VYX_E_DATA_OTHER = quendo::detail::ModelError(0x1607);
// 0x800417xx persistence
inline constexpr HRESULT VYX_E_NO_ACQUISITION_IN_FILE = quendo::detail::ModelError(0x1700);
inline constexpr HRESULT VYX_E_NOT_A_DOCUMENT = quendo::detail::ModelError(0x1701);
inline constexpr HRESULT VYX_E_NO_DOCUMENT = quendo::detail::ModelError(0x1702);
inline constexpr HRESULT VYX_E_NODE_EMPTY = quendo::detail::ModelError(0x1703);
inline constexpr HRESULT VYX_E_PERSIST_OTHER = quendo::detail::ModelError(0x1704);
inline constexpr HRESULT VYX_E_NO_TOP_LEVEL_NODE = quendo::detail::ModelError(0x1705);
inline constexpr HRESULT VYX_E_NO_ATTRIBUTES = quendo::detail::ModelError(0x1706);
// 0x800418xx outputs, counters and timers
inline constexpr HRESULT VYX_E_OUTPUT = quendo::detail::ModelError(0x1800);
inline constexpr HRESULT VYX_E_COUNTER = quendo::detail::ModelError(0x1801);
inline constexpr HRESULT VYX_E_TIMER = quendo::detail::ModelError(0x1802);
inline constexpr HRESULT VYX_E_OUTPUT_OTHER = quendo::detail::ModelError(0x1803);
inline constexpr HRESULT VYX_E_OUTPUT_UPDATE = quendo::detail::ModelError(0x1804);
