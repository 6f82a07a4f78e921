#include "grid/ole_colour.h"

#include <array>
#include <stdexcept>
#include <string>

namespace lumetra {
namespace {

// The system colour indexes the grid's cells use, and the palette entry that
// plays each part here.
struct SystemColour {
  std::uint32_t index;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

constexpr std::array kSystemColours{
    SystemColour{5, QPalette::Active, QPalette::Base},            // window
    SystemColour{8, QPalette::Active, QPalette::Text},            // window text
    SystemColour{13, QPalette::Active, QPalette::Highlight},      // highlight
    SystemColour{14, QPalette::Active, QPalette::HighlightedText},
    SystemColour{15, QPalette::Active, QPalette::Button},         // button face
    SystemColour{16, QPalette::Active, QPalette::Dark},           // button shadow
    SystemColour{17, QPalette::Disabled, QPalette::Text},         // grey text
    SystemColour{18, QPalette::Active, QPalette::ButtonText},     // button text
    SystemColour{20, QPalette::Active, QPalette::Light},          // button highlight
};

}  // namespace

QColor ColourFromOle(std::uint32_t ole, const QPalette& palette) {
  if ((ole & 0x80000000u) == 0) return QColor(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF);
  const std::uint32_t index = ole & 0xFFFFFFu;
  for (const SystemColour& system : kSystemColours)
    if (system.index == index) return palette.color(system.group, system.role);
  throw std::invalid_argument("unknown system colour " + std::to_string(index));
}

}  // namespace lumetra
