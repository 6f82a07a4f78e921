// Names of the values of a device key, and of the store's root key. Every
// value is a REG_DWORD except the four texts (REG_SZ, at most 63 characters).
#pragma once

#include <string_view>

namespace vorq::config_store {

// Under HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kRootPath = "SYSTEM\\CurrentControlSet\\Services\\Vorq";

inline constexpr std::string_view kValueDeviceType = "DeviceType";
inline constexpr std::string_view kValueBasePortAddress = "BasePortAddress";
inline constexpr std::string_view kValueInterruptLevel = "InterruptLevel";
inline constexpr std::string_view kValueDmaChannel = "DMAChannel";
inline constexpr std::string_view kValueProtocol = "Protocol";
inline constexpr std::string_view kValueExpPorts = "ExpPorts";
inline constexpr std::string_view kValueIpAuto = "IpAuto";
inline constexpr std::string_view kValueSocket = "Socket";
inline constexpr std::string_view kValueDriverInstance = "DriverInstance";
inline constexpr std::string_view kValueVyxModel = "VyxModel";
// REG_SZ
inline constexpr std::string_view kValueIpAddress = "IpAddress";
inline constexpr std::string_view kValueSerialNum = "SerialNum";
inline constexpr std::string_view kValueParentAliasName = "ParentAliasName";
inline constexpr std::string_view kValueAliasName = "AliasName";

// The drivers' failure text under the root key; the store never writes it.
inline constexpr std::string_view kValueLastError = "LastError";

}  // namespace vorq::config_store
