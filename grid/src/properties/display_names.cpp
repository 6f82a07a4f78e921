#include "display_names.h"

#include <algorithm>
#include <array>
#include <span>

#include "quendo/enums.h"

namespace lumetra::properties {

namespace {

struct Named {
  LONG value;
  const char* name;
};

QString Find(std::span<const Named> table, LONG value, const char* otherwise) {
  const auto found = std::ranges::find(table, value, &Named::value);
  return QString::fromLatin1(found == table.end() ? otherwise : found->name);
}

constexpr Named kAnalogInputTypes[] = {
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
};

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

constexpr Named kDeviceTypes[] = {
    {dtPelmora100, "Pelmora/100"},     {dtPelmora120, "Pelmora/120"},     {dtPelmora200, "Pelmora/200"},
    {dtPelmora260, "Pelmora/260"},     {dtPelmora216, "Pelmora/216"},     {dtOstrane100, "Ostrane/100"},
    {dtOstrane112, "Ostrane/112"},     {dtOstrane200, "Ostrane/200"},     {dtOstrane216, "Ostrane/216"},
    {dtVyx112, "Vyx/112"},             {dtVyx216, "Vyx/216"},             {dtTremolux512, "Tremolux/512"},
    {dtTremolux516, "Tremolux/516"},   {dtKelthorn66, "Kelthorn/66"},     {dtTremolux512A, "Tremolux/512A"},
    {dtTremolux516A, "Tremolux/516A"}, {dtTremolux512H, "Tremolux/512H"}, {dtOstrane2000, "Ostrane/2000"},
    {dtOstrane2001, "Ostrane/2001"},   {dtOstrane2002, "Ostrane/2002"},   {dtOstrane2003, "Ostrane/2003"},
    {dtOstrane2004, "Ostrane/2004"},   {dtOstrane2005, "Ostrane/2005"},   {dtPelmora2000, "Pelmora/2000"},
    {dtPelmora2001, "Pelmora/2001"},   {dtPelmora2002, "Pelmora/2002"},   {dtPelmora2003, "Pelmora/2003"},
    {dtPelmora2004, "Pelmora/2004"},   {dtTqm41, "Tqm41"},                {dtPelmora112, "Pelmora/112"},
    {dtTqm40, "Tqm40"},
};

constexpr LONG kPciBoards[] = {dtOstrane2000, dtOstrane2001, dtOstrane2002,
                               dtOstrane2003, dtOstrane2004, dtOstrane2005};

constexpr LONG kTremoluxChannelFirst = 536870913;  // "Channel 1"
constexpr LONG kTremoluxChannelLast = 536870920;   // "Channel 8"
constexpr LONG kTremoluxExpansionPort = 536870921;
constexpr LONG kDirectOutputFirst = 268435456;
constexpr LONG kDirectOutputLast = 268435459;

}  // namespace

QString AnalogInputTypeName(LONG type) { return Find(kAnalogInputTypes, type, "Unknown Type"); }
QString AnalogOutputTypeName(LONG type) { return Find(kAnalogOutputTypes, type, "Unknown"); }
QString DigitalIOTypeName(LONG type) { return Find(kDigitalIOTypes, type, "Unknown"); }
QString CounterTypeName(LONG type) { return Find(kCounterTypes, type, "Unknown"); }
QString DeviceTypeName(LONG type) { return Find(kDeviceTypes, type, "Unknown Type"); }

QString BaseChannelName(LONG channel) {
  if (channel >= 0 && channel <= 15) return QStringLiteral("Channel %1").arg(channel);
  if (channel >= kDirectOutputFirst && channel <= kDirectOutputLast)
    return QStringLiteral("Direct Analog %1").arg(channel - kDirectOutputFirst);
  if (channel >= kTremoluxChannelFirst && channel <= kTremoluxChannelLast)
    return QStringLiteral("Channel %1").arg(channel - kTremoluxChannelFirst + 1);
  if (channel == kTremoluxExpansionPort) return QStringLiteral("Expansion Port");
  return QStringLiteral("Unknown");
}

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
