/*
 * Turns an analog input type into its display text by searching a fixed table from the top, with a
 * fallback text for a value not in it.
 */
#include <array>
#include <utility>

#include "names/display_names.h"

namespace lumetra {
namespace {

// The size is written out by hand: a 37th entry does not compile until it is raised, while a size
// above the number of entries leaves pairs with value 0 and a null text, which the search would
// visit too.
constexpr std::array<std::pair<AnalogInputType, const char*>, 36> kAnalogInputTypeNames{{
    {aitDirect, "DIRECT"},
    {aitPxm4, "Pxm4 ICP"},
    {aitPxm7, "Pxm7 Frequency"},
    {aitPxm8, "Pxm8 High-Voltage"},
    {aitPxm9, "Pxm9 RTD"},
    {aitPxm12, "Pxm12 PGA"},
    {aitPxm13, "Pxm13 PGA"},
    {aitPxm15, "Pxm15 Current/Voltage"},
    {aitPxm16, "Pxm16 Strain Gage"},
    {aitPxm17, "Pxm17 SSH"},
    {aitPxm18, "Pxm18 LPF"},
    {aitPxm19, "Pxm19 TC"},
    {aitPxm42, "Pxm42 5B 16-Channel"},
    {aitPxm43, "Pxm43 Strain Gage"},
    {aitPxm44, "Pxm44 5B 2-Channel"},
    {aitPxm45, "Pxm45 SSH-LPF"},
    {aitPxm50, "Pxm50 Isolated"},
    {aitPxm51, "Pxm51 Isolated"},
    {aitPxm52, "Pxm52 TC"},
    {aitPxm53, "Pxm53 Low Gain"},
    {aitPxm54, "Pxm54 High Gain"},
    {aitPxm70, "Pxm70 In Vehicle net. conv."},
    {aitPxm207, "Pxm207 5B"},
    {aitPxm80, "Pxm80 16 Diff. with Exc."},
    {aitPxm81, "Pxm81 TC/mV"},
    {aitPxm82, "Pxm82 TC/mV"},
    {aitPxm83, "Pxm83 TC/mV"},
    {aitPxm84, "Pxm84 TC/mV"},
    {aitTqm10, "Tqm10 DIRECT"},
    {aitTqm10H, "Tqm10H DIRECT"},
    {aitTqm10A, "Tqm10A DIRECT"},
    {aitTqm14, "Tqm14 ICP"},
    {aitTqm15, "Tqm15 5B"},
    {aitTqm16, "Tqm16 Strain Gage"},
    {aitTqm17, "Tqm17 Encoder"},
    {aitTqm18, "Tqm18 ICP Interface"},
}};

}  // namespace

QString GetAnalogInputTypeName(AnalogInputType type) {
  // The order of the entries matters only if two types share a value.
  for (const auto& [value, text] : kAnalogInputTypeNames) {
    if (value == type) return QString::fromLatin1(text);
  }
  return QStringLiteral("Unknown Type");
}

}  // namespace lumetra
