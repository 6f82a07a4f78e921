// Names of enumeration values.
#include "errors/type_names.h"

#include <algorithm>
#include <array>

#include "quendo/enums.h"

namespace quendo {

namespace {

struct Named {
  LONG value;
  std::string_view name;
};

template <std::size_t N>
std::string_view Find(const std::array<Named, N>& table, LONG value, std::string_view otherwise) {
  const auto found = std::ranges::find(table, value, &Named::value);
  return found == table.end() ? otherwise : found->name;
}

constexpr std::array kDeviceTypes = std::to_array<Named>({
    {dtPelmora100, "Pelmora100"},     {dtPelmora120, "Pelmora120"},     {dtPelmora200, "Pelmora200"},
    {dtPelmora260, "Pelmora260"},     {dtPelmora216, "Pelmora216"},     {dtOstrane100, "Ostrane100"},
    {dtOstrane112, "Ostrane112"},     {dtOstrane200, "Ostrane200"},     {dtOstrane216, "Ostrane216"},
    {dtVyx112, "Vyx112"},             {dtVyx216, "Vyx216"},             {dtTremolux512, "Tremolux512"},
    {dtTremolux516, "Tremolux516"},   {dtKelthorn66, "Kelthorn66"},     {dtTremolux512A, "Tremolux512A"},
    {dtTremolux516A, "Tremolux516A"}, {dtTremolux512H, "Tremolux512H"}, {dtOstrane2000, "Ostrane2000"},
    {dtOstrane2001, "Ostrane2001"},   {dtOstrane2002, "Ostrane2002"},   {dtOstrane2003, "Ostrane2003"},
    {dtOstrane2004, "Ostrane2004"},   {dtOstrane2005, "Ostrane2005"},   {dtPelmora2000, "Pelmora2000"},
    {dtPelmora2001, "Pelmora2001"},   {dtPelmora2002, "Pelmora2002"},   {dtPelmora2003, "Pelmora2003"},
    {dtPelmora2004, "Pelmora2004"},   {dtTqm41, "Tqm41"},               {dtPelmora112, "Pelmora112"},
    {dtTqm40, "Tqm40"},
});

constexpr std::array kAnalogIOTypes = std::to_array<Named>({
    {aiotDirectIn, "Direct"},
    {aiotPxm4, "Pxm4"},
    {aiotPxm7, "Pxm7"},
    {aiotPxm8, "Pxm8"},
    {aiotPxm9, "Pxm9"},
    {aiotPxm12, "Pxm12"},
    {aiotPxm13, "Pxm13"},
    {aiotPxm15, "Pxm15"},
    {aiotPxm16, "Pxm16"},
    {aiotPxm17, "Pxm17"},
    {aiotPxm18, "Pxm18"},
    {aiotPxm19, "Pxm19"},
    {aiotPxm42, "Pxm42"},
    {aiotPxm43, "Pxm43"},
    {aiotPxm44, "Pxm44"},
    {aiotPxm45, "Pxm45"},
    {aiotPxm50, "Pxm50"},
    {aiotPxm51, "Pxm51"},
    {aiotPxm52, "Pxm52"},
    {aiotPxm53, "Pxm53"},
    {aiotPxm54, "Pxm54"},
    {aiotPxm70, "Pxm70"},
    {aiotPxm207, "Pxm207"},
    {aiotPxm80, "Pxm80"},
    {aiotPxm81, "Pxm81"},
    {aiotPxm82, "Pxm82"},
    {aiotPxm83, "Pxm83"},
    {aiotPxm84, "Pxm84"},
    {aiotPxm90, "Pxm90"},
    {aiotTqm10, "Tqm10"},
    {aiotTqm10H, "Tqm10H"},
    {aiotTqm14, "Tqm14"},
    {aiotTqm15, "Tqm15"},
    {aiotTqm16, "Tqm16"},
    {aiotTqm10A, "Tqm10A"},
    {aiotTqm17, "Tqm17"},
    {aiotTqm18, "Tqm18"},
    {aiotKthAnalogSE, "AnalogSingleEnded"},
    {aiotKthAnalogDE, "AnalogDifferentialEnded"},
});

constexpr std::array kDigitalIOTypes = std::to_array<Named>({
    {diotDirectP2, "DirectP2"},
    {diotDirectP3, "DirectP3"},
    {diotPxm20, "Pxm20"},
    {diotPxm21, "Pxm21"},
    {diotPxm23, "Pxm23"},
    {diotPxm24, "Pxm24"},
    {diotPxm25, "Pxm25"},
    {diotPxm208, "Pxm208"},
    {diotTrxDirect, "TremoluxDirect"},
});

constexpr std::array kBaseAddresses = std::to_array<Named>({
    {dbaP2Address0, "P2 Address 0 (A)"},
    {dbaP2Address1, "P2 Address 1"},
    {dbaP2Address2, "P2 Address 2 (B)"},
    {dbaP2Address3, "P2 Address 3"},
    {dbaP2Address4, "P2 Address 4 (C)"},
    {dbaP2Address5, "P2 Address 5"},
    {dbaP2Address6, "P2 Address 6 (D)"},
    {dbaP2Address7, "P2 Address 7"},
    {dbaP3Address0, "P3 Address 0"},
    {dbaTrxAddress0, "Tremolux Address 0"},
});

constexpr std::array kUnits = std::to_array<Named>({
    {utRawData, "BinaryCounts"},
    {utPattern, "DigitalPattern"},
    {utVolts, "V"},
    {utMillivolts, "mV"},
    {utCounts, "Counts"},
    {utHz, "Hz"},
    {utKHz, "KHz"},
    {utAmps, "Amps"},
    {utMilliamps, "MilliAmps"},
    {utOhms, "Ohms"},
    {utDegreesC, "DegreesC"},
    {utDegreesF, "DegreesF"},
    {utDegreesK, "DegreesK"},
    {utDegreesR, "DegreesR"},
    {utSeconds, "Seconds"},
    {utMilliseconds, "MilliSeconds"},
});

}  // namespace

std::string_view DeviceTypeName(LONG deviceType) noexcept {
  return Find(kDeviceTypes, deviceType, "Unknown device type");
}
std::string_view AnalogIOTypeName(LONG analogIOType) noexcept {
  return Find(kAnalogIOTypes, analogIOType, "Unknown AI type");
}
std::string_view DigitalIOTypeName(LONG digitalIOType) noexcept {
  return Find(kDigitalIOTypes, digitalIOType, "Unknown DIO type");
}
std::string_view DeviceBaseAddressName(LONG baseAddress) noexcept {
  return Find(kBaseAddresses, baseAddress, "Address Unknown");
}
std::string_view UnitTypeName(LONG unitType) noexcept { return Find(kUnits, unitType, "Unknown Unit Type"); }

}  // namespace quendo
