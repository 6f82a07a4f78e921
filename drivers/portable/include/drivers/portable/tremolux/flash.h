// The unit's two flash memories: the signal processor's boot flash (8 pages
// of 16 KiB seen in program memory, one byte in bits 15..8 of a word) and
// the ADC flash (4 pages of 64 Ki words behind data-memory ports). Each
// operation answers 0, 17 (a range outside the device), 104 (the device
// did not finish or verify) or 119 (the processor link failed).
#pragma once

#include <cstdint>
#include <span>

#include "drivers/portable/tremolux/dsp_link.h"

namespace drivers::portable::tremolux {

namespace flash {
inline constexpr std::uint32_t kBadRange = 17, kDeviceTimeout = 104;
inline constexpr unsigned kBootPages = 8, kAdcPages = 4;
inline constexpr std::uint32_t kBootPageBytes = 0x4000, kAdcPageWords = 0x10000;
}  // namespace flash

std::uint32_t dspFlashRead(Unit& unit, std::uint16_t address, unsigned page, std::span<std::uint8_t> bytes);
// Pages 0..2 hold the unit's own boot code and are never programmed or
// erased (the calls answer 0 and change nothing).
std::uint32_t dspFlashProgram(Unit& unit, std::uint16_t address, unsigned page, std::span<const std::uint8_t> bytes);
std::uint32_t dspFlashErasePage(Unit& unit, unsigned page);

std::uint32_t adcFlashRead(Unit& unit, std::uint32_t start, unsigned page, std::span<std::uint16_t> words);
// Writes through a routine uploaded to the processor, one word per run.
std::uint32_t adcFlashWrite(Unit& unit, std::uint32_t start, unsigned page, std::span<const std::uint16_t> words);
std::uint32_t adcFlashErase(Unit& unit, unsigned page);

}  // namespace drivers::portable::tremolux
