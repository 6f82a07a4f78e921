// The property sheet of each kind of device: its caption, its pages in tab
// order, and the unit-wide input settings the tree reads and writes itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "com/guid.h"
#include "quendo/enums.h"
#include "tree/property_sheet_launcher.h"

namespace explorer::tree {

struct DeviceSheet {
  std::string caption;
  std::vector<SheetPage> pages;  // in tab order
  // The interface through which the Input Style (DifferentialMode) and
  // Input Polarity (BipolarJumperSetting) pages are preset and written;
  // null when the sheet has neither.
  const IID* inputInterface = nullptr;
  bool HasPage(SheetPage page) const;
};

// The sheet of a device kind; nullopt for the kinds that have none.
std::optional<DeviceSheet> DeviceSheetOf(DeviceType type);

}  // namespace explorer::tree
