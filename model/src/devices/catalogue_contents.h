// What each supported catalogue lists for a device model, and the
// attributes of each entry. Pure tables and rules, no objects.
#pragma once

#include <string_view>
#include <vector>

#include "quendo/enums.h"
#include "wintypes/wintypes.h"

namespace quendo {

struct CatalogueEntry {
  LONG type;
  std::string_view name;  // empty: the item keeps its initial name
  LONG moduleLimit;       // ModuleLimit (analog catalogues)
  LONG channelCount;      // ChannelCount, or PortCount of digital I/O
};

// The entries of catalogue `kind` (ctSupportedDevices .. ctSupportedClockSources)
// for a device of `deviceType` (ignored by ctSupportedDevices), in order.
std::vector<CatalogueEntry> CatalogueEntries(CollectionType kind, LONG deviceType);

}  // namespace quendo
