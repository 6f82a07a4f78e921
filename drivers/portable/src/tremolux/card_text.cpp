// The card texts of ADC_HWINFO: the date and time of an image's last write
// and the serial number it carries, from the module or the option image by
// the card's type.
#include <algorithm>
#include <cstdio>

#include "drivers/portable/tremolux/cards.h"

namespace drivers::portable::tremolux {
namespace {

enum Item : std::uint32_t { kTime = 0, kDate = 1, kSerial = 9 };
constexpr std::size_t kSerialDigits = 6;
constexpr std::uint16_t kNoSerial = 0;  // the card keeps no serial number: "000000"

struct TextRow {
  std::uint8_t type;
  bool optionImage;
  std::uint16_t serialOffset;
};
constexpr TextRow kTexts[] = {
    {6, true, 181},     {7, true, 349},     {8, true, 349},     {18, true, 270},    {23, true, 349},
    {24, true, 349},    {255, true, 461},   {9, false, 353},    {19, false, 353},   {10, false, 351},
    {20, false, 351},   {253, false, 351},  {11, false, kNoSerial}, {28, false, kNoSerial}, {12, false, 78},
    {14, false, 1177},  {21, false, 1177},  {15, false, 469},   {17, false, 469},   {26, false, 469},
    {27, false, 469},   {22, false, 13},    {25, false, 13},    {252, false, 349},
};

}  // namespace

std::optional<std::string> cardText(Unit& unit, std::uint32_t channel, bool option, std::uint32_t item) {
  const unsigned bank = bankOfChannel(channel);
  const std::uint8_t type = cardType(unit, bank, option);
  const auto row = std::find_if(std::begin(kTexts), std::end(kTexts), [type](const TextRow& r) { return r.type == type; });
  if (row == std::end(kTexts)) return std::nullopt;
  const Image& image = imageStore(unit).images[bank][row->optionImage ? 1 : 0];
  char text[16] = "";
  switch (item) {
    case kTime: std::snprintf(text, sizeof text, "%02u:%02u:%02u", image[9], image[10], image[11]); break;
    case kDate: std::snprintf(text, sizeof text, "%02u/%02u/%04u", image[6], image[7], image[8] + 1900u); break;
    case kSerial:
      for (std::size_t k = 0; k < kSerialDigits; ++k) {
        const char c = row->serialOffset == kNoSerial ? '0' : static_cast<char>(image[row->serialOffset + k]);
        text[k] = c >= '0' && c <= '9' ? c : '0';
      }
      text[kSerialDigits] = '\0';
      break;
    default: return std::string();
  }
  return std::string(text);
}

}  // namespace drivers::portable::tremolux
