// Colours as the grid control writes them: 0x00BBGGRR, or a system colour
// (high bit set, the low byte its index) that follows the widget's palette.
#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace lumetra {

inline constexpr std::uint32_t kOleButtonFace = 0x8000000F;
inline constexpr std::uint32_t kOleWhite = 0x00FFFFFF;

// Throws std::invalid_argument for a system colour index it does not know.
QColor ColourFromOle(std::uint32_t ole, const QPalette& palette);

}  // namespace lumetra
