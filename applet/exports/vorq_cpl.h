// The applet library's exports, plain C names bound by name: the Control
// Panel's entry CPlApplet, and four functions for installation programs.
#pragma once

#include <cstdint>

#include "wintypes/wintypes.h"

#define VORQ_CPL_API __attribute__((visibility("default")))

// The library's file, looked for beside the program that loads it.
inline constexpr char kAppletLibraryName[] = "libvorq_cpl.so";

inline constexpr UINT CPL_INIT = 1;
inline constexpr UINT CPL_GETCOUNT = 2;
inline constexpr UINT CPL_INQUIRE = 3;
inline constexpr UINT CPL_SELECT = 4;
inline constexpr UINT CPL_DBLCLK = 5;
inline constexpr UINT CPL_STOP = 6;
inline constexpr UINT CPL_EXIT = 7;
inline constexpr UINT CPL_NEWINQUIRE = 8;

// The record CPL_NEWINQUIRE fills, 244 bytes as the Control Panel knows it:
// 32-bit fields, the icon as its resource number.
struct NEWCPLINFOA {
  std::uint32_t dwSize;
  std::uint32_t dwFlags;
  std::uint32_t dwHelpContext;
  std::int32_t lData;
  std::uint32_t hIcon;
  char szName[32];
  char szInfo[64];
  char szHelpFile[128];
};
static_assert(sizeof(NEWCPLINFOA) == 244);

using CplAppletFn = LONG (*)(void* hwndCPl, UINT message, std::intptr_t lParam1, std::intptr_t lParam2);

extern "C" {

// hwndCPl: the owner window (a QWidget*, or null). CPL_DBLCLK needs a
// running QApplication.
VORQ_CPL_API LONG CPlApplet(void* hwndCPl, UINT message, std::intptr_t lParam1, std::intptr_t lParam2);

// Deletes every device key of the store (every family, slots 0 to 31).
VORQ_CPL_API void ClearDevices();
// 1 when no device key exists, else 0.
VORQ_CPL_API int DevicesEmpty();
// Creates the missing driver services; 0 on Windows 9x or without rights.
VORQ_CPL_API int VerifyServices();
// Starts the services of the configured families and stops the others;
// 0 on Windows 9x or without rights.
VORQ_CPL_API int UpdateServices();

}
