// The dynamic-data root a Windows 9x system keeps beside its two registry
// roots: the Configuration Manager's view of the device nodes ("Config
// Manager\Enum"), which the host writes as its machine starts.
#pragma once

#include "registry/win32_registry.h"

#define HKEY_DYN_DATA (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000006u)))
