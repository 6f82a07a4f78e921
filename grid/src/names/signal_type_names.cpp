// The output, digital I/O and counter types as the add-hardware dialog and the
// extended-properties dialog list them.
#include <array>
#include <utility>

#include "names/display_names.h"

namespace lumetra {
namespace {

// The search shared by the three tables below; the first entry equal to the value wins. Enum is
// deduced from the table and from the value, so looking up a value of one enumeration in the table
// of another does not compile.
template <class Enum, std::size_t N>
QString Lookup(const std::array<std::pair<Enum, const char*>, N>& table, Enum value) {
  for (const auto& [entry, text] : table) {
    if (entry == value) return QString::fromLatin1(text);
  }
  return QStringLiteral("Unknown");
}

constexpr std::array<std::pair<AnalogOutputType, const char*>, 3> kAnalogOutputTypeNames{{
    {aotDirect, "DIRECT"}, {aotPxm2, "Pxm2 voltage"}, {aotPxm5, "Pxm5 current"},
}};

constexpr std::array<std::pair<DigitalIOType, const char*>, 9> kDigitalIOTypeNames{{
    {diotDirectP2, "Local P2 Port"},
    {diotDirectP3, "Local P3 Port"},
    {diotPxm20, "Pxm20 GP I/O"},
    {diotPxm21, "Pxm21 GP I/O"},
    {diotPxm23, "Pxm23 Isolated Input"},
    {diotPxm24, "Pxm24 Isolate Output"},
    {diotPxm25, "Pxm25 Relay"},
    {diotPxm208, "Pxm208 Opto 22"},
    {diotTrxDirect, "Local 8 bit Port"},
}};

constexpr std::array<std::pair<DeviceCounterType, const char*>, 2> kCounterTypeNames{{
    {dctDirect16bit, "16 bit"}, {dctDirect32bit, "32 bit"},
}};

}  // namespace

// Each function only pairs its enumeration with its table: aotPxm2 gives "Pxm2 voltage",
// dctDirect32bit gives "32 bit". A new type needs an entry and a larger array size, but no change
// here.
QString GetAnalogOutputTypeName(AnalogOutputType type) { return Lookup(kAnalogOutputTypeNames, type); }
QString GetDigitalIOTypeName(DigitalIOType type) { return Lookup(kDigitalIOTypeNames, type); }
QString GetCounterTypeName(DeviceCounterType type) { return Lookup(kCounterTypeNames, type); }

}  // namespace lumetra
