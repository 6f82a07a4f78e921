// The resource query interface of the vyxalo driver: query k (0 to 8) is
// the device-control code of device type 0x5000, function 0x1201 + k,
// buffered, any access. The input carries the query's argument (a port
// name "LPT1" to "LPT4" with its terminating 0); the output is a byte array
// whose length is the request's returned bytes. The NT driver answers the
// four parallel-port queries; the others are the Windows 9x driver's.
#pragma once

#include <cstdint>

namespace driver_contract::resource {

inline constexpr const char* kService = "vyxalo";
inline constexpr const char* kDosName = "\\\\.\\vyxalo";

constexpr std::uint32_t queryCode(std::uint32_t k) { return 0x50004804u + 4 * k; }

inline constexpr std::uint32_t RES_USED_IRQS = queryCode(0);
inline constexpr std::uint32_t RES_USED_PORTS = queryCode(1);
inline constexpr std::uint32_t RES_USED_DMAS = queryCode(2);
inline constexpr std::uint32_t RES_DEVNODE_IRQ = queryCode(3);
inline constexpr std::uint32_t RES_DEVNODE_PORT = queryCode(4);
inline constexpr std::uint32_t RES_LPT_PRESENT = queryCode(5);  // 4 bytes: 1 where LPTi+1 exists
inline constexpr std::uint32_t RES_LPT_IRQ = queryCode(6);      // 1 byte, 0 when none
inline constexpr std::uint32_t RES_LPT_PORTS = queryCode(7);    // 0, 4 or 8 bytes: (u16 base, u16 length) each
inline constexpr std::uint32_t RES_LPT_DMA = queryCode(8);      // 1 byte, 0 when none
static_assert(RES_LPT_PRESENT == 0x50004818 && RES_LPT_DMA == 0x50004824);

}  // namespace driver_contract::resource
