#include "vorq/config_store/device_types.h"

#include <algorithm>
#include <array>

namespace vorq::config_store {
namespace {

using enum Family;
using enum DeviceKind;

constexpr DeviceTypeInfo kDeviceTypes[] = {
    // code  model name              family    kind               stored as
    {0, "Pelmora100", Pelmr, ParallelPortUnit, 0},
    {1, "Pelmora112", Pelmr, ParallelPortUnit, 1},
    {2, "Pelmora120", Pelmr, ParallelPortUnit, 2},
    {3, "Pelmora200/260", Pelmr, ParallelPortUnit, 3},
    {4, "Pelmora216", Pelmr, ParallelPortUnit, 4},
    {5, "Ostrane100A", Ostrne, IsaBoard, 5},
    {6, "Ostrane112A", Ostrne, IsaBoard, 6},
    {7, "Ostrane200A", Ostrne, IsaBoard, 7},
    {8, "Ostrane216A", Ostrne, IsaBoard, 8},
    {9, "Vyx112B", VyxPCC, PcCard, 9},
    {10, "Vyx216B", VyxPCC, PcCard, 10},
    {11, "Tremolux512", Trmlux, ParallelPortUnit, 11},
    {12, "Tremolux516", Trmlux, ParallelPortUnit, 12},
    {13, "Kelthorn66", Kelthn, TemperatureUnit, 13},
    {16, "Tremolux512H", Trmlux, ParallelPortUnit, 16},
    {17, "Ostrane2000", Ostrne2K, PciBoard, 17},
    {18, "Ostrane2001", Ostrne2K, PciBoard, 18},
    {19, "Ostrane2002", Ostrne2K, PciBoard, 19},
    {20, "Ostrane2003", Ostrne2K, PciBoard, 20},
    {21, "Ostrane2004", Ostrne2K, PciBoard, 21},
    {22, "Ostrane2005", Ostrne2K, PciBoard, 22},
    {23, "Pelmora2000A/2000X", Pelmr2k, ParallelPortUnit, 23},
    {29, "Tremolux512A", Trmlux, ParallelPortUnit, 29},
    {30, "Tremolux516A", Trmlux, ParallelPortUnit, 30},
    {31, "Tqm25", Trmlux, StoredNetworkUnit, 31},
    {32, "Tqm40", Pelmr2k, ExpansionUnit, 32},
    {33, "Tqm41", Pelmr2k, ExpansionUnit, 33},
    {256, "Vyxtherm7", Ostrne2K, TemperatureBoard, 22},
    {512, "Vyxtherm7A", Ostrne2K, TemperatureBoard, 17},
    {1024, "Vyxtherm14", Ostrne2K, TemperatureBoard, 22},
    {2048, "Vyxtherm14A", Ostrne2K, TemperatureBoard, 18},
    {4119, "Pelmora2000E", Pelmr2k, NetworkUnit, 23},
    {4126, "Tremolux516E", Trmlux, NetworkUnit, 30},
    {4127, "Tqm25", Trmlux, NetworkUnit, 31},
};

static_assert(std::ranges::is_sorted(kDeviceTypes, {}, &DeviceTypeInfo::code));

}  // namespace

std::span<const DeviceTypeInfo> deviceTypes() { return kDeviceTypes; }

const DeviceTypeInfo* findDeviceType(std::int32_t code) {
  const auto* found = std::ranges::lower_bound(kDeviceTypes, code, {}, &DeviceTypeInfo::code);
  return found != std::end(kDeviceTypes) && found->code == code ? found : nullptr;
}

bool isNetworkUnitCode(std::int32_t code) {
  const DeviceTypeInfo* type = findDeviceType(code);
  return type != nullptr && type->kind == NetworkUnit;
}

bool isVyxthermCode(std::int32_t code) {
  const DeviceTypeInfo* type = findDeviceType(code);
  return type != nullptr && type->kind == TemperatureBoard;
}

}  // namespace vorq::config_store
