// Where a signal source sits: its base channel, its module position on an
// expansion card, the base address of a digital I/O card. Numbered ranges
// give the number in decimal after a fixed word.
#include "names/display_names.h"

namespace lumetra {
namespace {

struct NumberedRange {
  long first;
  long last;
  long numberOfFirst;
  const char* word;
};

constexpr NumberedRange kBaseChannelRanges[] = {
    {dbcVyxChannel0, dbcVyxChannel15, 0, "Channel "},
    {dbcVyxDirectOutput0, dbcVyxDirectOutput3, 0, "Direct Analog "},
    {dbcTremoluxChannel1, dbcTremoluxChannel8, 1, "Channel "},
};

constexpr NumberedRange kBaseAddressRanges[] = {
    {dbaP2Address0, dbaP2Address7, 0, "P2 Address "},
    {dbaP3Address0, dbaP3Address0, 0, "P3 Address "},
};

template <std::size_t N>
QString FromRanges(const NumberedRange (&ranges)[N], long value) {
  for (const NumberedRange& range : ranges) {
    if (value >= range.first && value <= range.last)
      return QString::fromLatin1(range.word) + QString::number(value - range.first + range.numberOfFirst);
  }
  return QStringLiteral("Unknown");
}

}  // namespace

QString GetBaseChannelName(DeviceBaseChannel channel) {
  if (channel == dbcTremoluxExpansionPort) return QStringLiteral("Expansion Port");
  return FromRanges(kBaseChannelRanges, channel);
}

QString GetModulePositionName(DeviceModulePosition position) {
  constexpr NumberedRange kPositions[] = {{dmpPosition0, dmpPosition7, 0, "Position "}};
  return FromRanges(kPositions, position);
}

QString GetBaseAddressName(DeviceBaseAddress address) {
  if (address == dbaTrxAddress0) return QStringLiteral("Tremolux Local");
  return FromRanges(kBaseAddressRanges, address);
}

}  // namespace lumetra
