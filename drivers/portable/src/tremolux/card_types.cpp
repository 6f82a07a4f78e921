// Card types from the identification in an image's header, both ways, and
// the card type of a bank as the rest of the engine asks for it.
#include <algorithm>

#include "drivers/portable/tremolux/engine.h"
#include "drivers/portable/tremolux/memories.h"

namespace drivers::portable::tremolux {
namespace {

struct CardRow {
  std::uint32_t identification;
  std::uint8_t type;
};
// In table order; the reverse look-up takes the first identification of a type.
constexpr CardRow kCards[] = {
    {130, 0xFF},    {262, 0x09},    {277, 0x06},  {278, 0x0A},  {425, 0x0B},  {431, 0x07},  {432, 0x08},
    {476, 0x0C},    {489, 0x0F},    {494, 0x0E},  {1057, 0x16}, {1058, 0x17}, {1064, 0x19}, {1065, 0x1C},
    {1104, 0x1A},   {4358, 0x13},   {4374, 0x14}, {4527, 0x07}, {4528, 0x08}, {4585, 0x12}, {4590, 0x15},
    {5154, 0x18},   {8681, 0x11},   {16873, 0x1B}, {196738, 0xFD}, {327810, 0xFC},
};
// Types whose written header carries an identification other than their first.
constexpr CardRow kWrittenAs[] = {{4528, 247}, {4527, 248}};

constexpr std::uint8_t kNoCard = 0, kBypassedModule = 0xFE, kDefaultMain = 15;
constexpr std::uint32_t kMainTypeOverride = 0x40000000;
constexpr std::uint8_t kOptionImageTypes[] = {9, 10, 15, 17, 19, 20, 22, 26, 27, 252, 253};

}  // namespace

ImageStore& imageStore(Unit& unit) { return engineOf(unit).images; }

std::uint8_t cardTypeOfIdentification(std::uint32_t identification) {
  const auto row = std::find_if(std::begin(kCards), std::end(kCards),
                                [identification](const CardRow& r) { return r.identification == identification; });
  return row == std::end(kCards) ? kNoCard : row->type;
}

std::uint32_t identificationOfCardType(std::uint8_t cardType) {
  for (const CardRow& r : kWrittenAs)
    if (r.type == cardType) return r.identification;
  const auto row =
      std::find_if(std::begin(kCards), std::end(kCards), [cardType](const CardRow& r) { return r.type == cardType; });
  return row == std::end(kCards) ? 0 : row->identification;
}

std::uint32_t imageIdentification(const Image& image) {
  return std::uint32_t{image[1]} | std::uint32_t{image[2]} << 8 | std::uint32_t{image[3]} << 16;
}

std::uint8_t cardType(Unit& unit, unsigned bank, bool option) {
  if (bank >= image::kBanks) return kNoCard;
  const ImageStore& store = imageStore(unit);
  const bool bypassed = store.expansionBypass;
  if (option && bypassed) return kNoCard;
  if (!option && bank > 0 && bypassed) return kBypassedModule;
  const std::uint8_t type = cardTypeOfIdentification(imageIdentification(store.images[bank][option ? 1 : 0]));
  if (!option && bank == 0 && type == kNoCard && (unit.Flags & kMainTypeOverride)) return kDefaultMain;
  return type;
}

bool hasOptionImage(std::uint8_t moduleType) {
  return std::find(std::begin(kOptionImageTypes), std::end(kOptionImageTypes), moduleType) !=
         std::end(kOptionImageTypes);
}

}  // namespace drivers::portable::tremolux
