// Device families as masks over the DeviceType bits.
#include "errors/device_types.h"

#include <algorithm>
#include <array>

namespace quendo {

namespace {

// A DeviceType names exactly one model bit; dtUnknown (-1) and combinations
// of bits belong to no family.
constexpr bool IsOneModel(LONG deviceType) {
  const auto bits = static_cast<DWORD>(deviceType);
  return deviceType > 0 && (bits & (bits - 1)) == 0;
}

constexpr bool InMask(LONG deviceType, DWORD mask) {
  return IsOneModel(deviceType) && (static_cast<DWORD>(deviceType) & mask) != 0;
}

template <std::size_t N>
constexpr bool OneOf(LONG deviceType, const std::array<DeviceType, N>& members) {
  return std::ranges::find(members, deviceType) != members.end();
}

constexpr std::array<DeviceType, 5> kSlaveClockModels{dtTremolux512A, dtTremolux516A, dtPelmora2000, dtTqm41,
                                                      dtTqm40};
constexpr std::array<DeviceType, 3> kTremolux516Family{dtTremolux516, dtTremolux512A, dtTremolux516A};

// Hardware-API device-type code -> model. Codes not listed have no model.
struct CodeModel {
  LONG code;
  DeviceType model;
};
constexpr std::array kCodeModels = std::to_array<CodeModel>({
    {0, dtPelmora100},    {1, dtPelmora112},    {2, dtPelmora120},    {3, dtPelmora200},    {4, dtPelmora216},
    {5, dtOstrane100},    {6, dtOstrane112},    {7, dtOstrane200},    {8, dtOstrane216},    {9, dtVyx112},
    {10, dtVyx216},       {11, dtTremolux512},  {12, dtTremolux516},  {13, dtKelthorn66},   {16, dtTremolux512H},
    {17, dtOstrane2000},  {18, dtOstrane2001},  {19, dtOstrane2002},  {20, dtOstrane2003},  {21, dtOstrane2004},
    {22, dtOstrane2005},  {23, dtPelmora2000},  {29, dtTremolux512A}, {30, dtTremolux516A}, {32, dtTqm40},
    {33, dtTqm41},
});

}  // namespace

bool SupportsSlaveClock(LONG deviceType) noexcept { return OneOf(deviceType, kSlaveClockModels); }
bool IsPelmoraDevice(LONG deviceType) noexcept { return InMask(deviceType, 0x7f80001f); }
bool IsOstraneBoard(LONG deviceType) noexcept { return InMask(deviceType, 0x7e01e0); }
bool IsOstrane2000Board(LONG deviceType) noexcept { return InMask(deviceType, 0x7e0000); }
bool IsPelmora2000Device(LONG deviceType) noexcept { return InMask(deviceType, 0x5f800000); }
bool IsTremolux516Family(LONG deviceType) noexcept { return OneOf(deviceType, kTremolux516Family); }
bool IsTenVoltDevice(LONG deviceType) noexcept { return InMask(deviceType, 0x7fffd600); }
bool IsFiveVoltDevice(LONG deviceType) noexcept { return InMask(deviceType, 0x200029ff); }
bool IsKelthornDevice(LONG deviceType) noexcept { return InMask(deviceType, 0x2000); }
bool IsVyxPcCard(LONG deviceType) noexcept { return InMask(deviceType, 0x600); }
bool IsTremoluxDevice(LONG deviceType) noexcept { return InMask(deviceType, 0x2001d800); }
bool IsSeries100Device(LONG deviceType) noexcept { return InMask(deviceType, 0x20000063); }
bool IsSeries200Device(LONG deviceType) noexcept { return InMask(deviceType, 0x19c); }
bool IsSeries2000Device(LONG deviceType) noexcept { return InMask(deviceType, 0x5ffe0000); }

DeviceType DeviceTypeFromCode(LONG code) noexcept {
  const auto found = std::ranges::find(kCodeModels, code, &CodeModel::code);
  return found == kCodeModels.end() ? dtUnknown : found->model;
}

}  // namespace quendo
