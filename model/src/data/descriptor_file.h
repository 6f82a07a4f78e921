// The descriptor file: how programs outside the system read a data file
// (one DataFileHeader, then one ChannelHeader per scan-list item).
#pragma once

#include <string>

#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/scan_list.h"

namespace quendo {

// The record of one scan-list item: its label, units, user scaling and the
// limits its values can reach (by the item's kind and selected range).
// Failures of the item's properties are returned as they come.
HRESULT DescribeItem(IScannable* item, LONG position, ChannelHeader* header) noexcept;

// Writes the descriptor of `dataFile` (DescriptorPath) with the two counts,
// the configuration's scan rate (100 when it cannot be read) and the items
// of `list` (a count of 1 when it cannot be read). The first failure ends
// the file: VYX_E_FILE_CREATE, VYX_E_FILE_WRITE (reported for the data
// store) or an item's own failure.
HRESULT WriteDescriptorFile(const std::string& dataFile, IConfig* config, IScanList* list, LONG preStartScans,
                            LONG totalScans) noexcept;

}  // namespace quendo
