// The control messages the virtual machine manager sends a VxD, and the
// parameters of a Win32 device-control request (the DIOC block). A VxD
// answers every message through one control procedure.
#pragma once

#include <cstdint>

#include "vmm/virtual_machines.h"

namespace vmm {

enum class ControlMessage : std::uint32_t {
  SysDynamicDeviceInit = 0x1B,
  SysDynamicDeviceExit = 0x1C,
  PnpNewDevnode = 0x1E,
  W32DeviceIoControl = 0x23,
};

// Device-control codes the manager itself sends when a Win32 handle to the
// VxD is opened and closed.
inline constexpr std::uint32_t kDiocOpen = 0;
inline constexpr std::uint32_t kDiocCloseHandle = 0xFFFFFFFF;

// The Win32 device-control request as the VxD sees it. The buffers are the
// caller's, in this process.
struct DiocParams {
  VmHandle vm = 0;
  // The caller's handle to the VxD (the same from its open to its close)
  // and its process: together they tell one client from another.
  std::uint32_t deviceHandle = 0;
  std::uint32_t process = 0;
  std::uint32_t ioControlCode = 0;
  void* inBuffer = nullptr;
  std::uint32_t inBufferBytes = 0;
  void* outBuffer = nullptr;
  std::uint32_t outBufferBytes = 0;
  std::uint32_t* bytesReturned = nullptr;
};

// A control procedure's answers: success, or failure (the VxD's load fails,
// the request is refused).
inline constexpr std::uint32_t kVxdSuccess = 0;
inline constexpr std::uint32_t kVxdFailure = 1;

}  // namespace vmm
