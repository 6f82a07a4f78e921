/*
 * Turns the model's numeric type, channel, address and position values into the text shown in the
 * grid. Small closed sets go through a table and Find, numbered ranges are tested and formatted
 * directly, and the analog input and device names are passed on to the grid's shared functions.
 * Values outside the tables and ranges here give "Unknown" rather than an error.
 */
#include "display_names.h"

#include <algorithm>
#include <array>
#include <span>

#include "names/display_names.h"
#include "quendo/enums.h"

namespace lumetra::properties {

namespace {

struct Named {
  LONG value;
  const char* name;
};

// A linear search in which the first match wins. The result is a new QString, so callers do not
// depend on the table.
QString Find(std::span<const Named> table, LONG value, const char* otherwise) {
  const auto found = std::ranges::find(table, value, &Named::value);
  return QString::fromLatin1(found == table.end() ? otherwise : found->name);
}

constexpr Named kAnalogOutputTypes[] = {
    {aotDirect, "DIRECT"},
    {aotPxm2, "Pxm2 voltage"},
    {aotPxm5, "Pxm5 current"},
};

constexpr Named kDigitalIOTypes[] = {
    {1, "Local P2 Port"},       {2, "Local P3 Port"},        {3, "Pxm20 GP I/O"},
    {4, "Pxm21 GP I/O"},        {5, "Pxm23 Isolated Input"}, {6, "Pxm24 Isolate Output"},
    {7, "Pxm25 Relay"},         {8, "Pxm208 Opto 22"},       {9, "Local 8 bit Port"},
};

constexpr Named kCounterTypes[] = {{0, "16 bit"}, {1, "32 bit"}};

constexpr LONG kPciBoards[] = {dtOstrane2000, dtOstrane2001, dtOstrane2002,
                               dtOstrane2003, dtOstrane2004, dtOstrane2005};

// In hexadecimal this block starts at 0x20000001 and the direct outputs at 0x10000000, so neither
// can collide with the plain channels 0 to 15.
constexpr LONG kTremoluxChannelFirst = 536870913;  // "Channel 1"
constexpr LONG kTremoluxChannelLast = 536870920;   // "Channel 8"
constexpr LONG kTremoluxExpansionPort = 536870921;
constexpr LONG kDirectOutputFirst = 268435456;
constexpr LONG kDirectOutputLast = 268435459;

}  // namespace

QString AnalogInputTypeName(LONG type) { return GetAnalogInputTypeName(static_cast<AnalogInputType>(type)); }
QString AnalogOutputTypeName(LONG type) { return Find(kAnalogOutputTypes, type, "Unknown"); }
QString DigitalIOTypeName(LONG type) { return Find(kDigitalIOTypes, type, "Unknown"); }
QString CounterTypeName(LONG type) { return Find(kCounterTypes, type, "Unknown"); }
QString DeviceTypeName(LONG type) { return GetDeviceTypeName(static_cast<DeviceType>(type)); }

// Plain and direct channels count from 0, Tremolux channels from 1: 268435458 gives "Direct Analog
// 2" and 536870914 gives "Channel 2". A plain 2 also gives "Channel 2", so the text cannot be
// mapped back to a value.
QString BaseChannelName(LONG channel) {
  if (channel >= 0 && channel <= 15) return QStringLiteral("Channel %1").arg(channel);
  if (channel >= kDirectOutputFirst && channel <= kDirectOutputLast)
    return QStringLiteral("Direct Analog %1").arg(channel - kDirectOutputFirst);
  if (channel >= kTremoluxChannelFirst && channel <= kTremoluxChannelLast)
    return QStringLiteral("Channel %1").arg(channel - kTremoluxChannelFirst + 1);
  if (channel == kTremoluxExpansionPort) return QStringLiteral("Expansion Port");
  return QStringLiteral("Unknown");
}

// Eight P2 addresses come first, then one value each for P3 and the local port, so 8 reads "P3
// Address 0".
QString BaseAddressName(LONG address) {
  if (address >= 0 && address <= 7) return QStringLiteral("P2 Address %1").arg(address);
  if (address == 8) return QStringLiteral("P3 Address 0");
  if (address == 9) return QStringLiteral("Tremolux Local");
  return QStringLiteral("Unknown");
}

QString ModulePositionName(LONG position) {
  if (position >= 0 && position <= 7) return QStringLiteral("Position %1").arg(position);
  return QStringLiteral("Unknown");
}

bool IsPciBoard(LONG deviceType) { return std::ranges::find(kPciBoards, deviceType) != std::end(kPciBoards); }

}  // namespace lumetra::properties
