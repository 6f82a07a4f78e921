/*
 * Builds the scan-list popup by walking one constant table in display order; the two flags pick
 * which of its three columns says whether an item is enabled. The list is made anew on each call,
 * so a changed flag needs no update of an existing menu.
 */
#include "views/scan_list_menu.h"

namespace explorer {

namespace {

// One item of the popup and whether it is enabled when neither flag is
// set, with the readings column only, and while armed only.
struct ScanListMenuEntry {
  UINT command;  // 0: a separator
  const char* text;
  bool idle;
  bool readings;
  bool armed;
};

constexpr ScanListMenuEntry kScanListMenu[] = {
    {ID_SCANLIST_DELETE_ITEM, "Delete Scan List Item", true, false, false},
    {ID_SCANLIST_DELETE_ALL, "Delete All Scan List Items", true, false, false},
    {0, "", true, true, true},
    {ID_READINGS_ENABLE, "Enable Readings Column", true, false, false},
    {ID_READINGS_DISABLE, "Disable Readings Column", false, true, false},
    {0, "", true, true, true},
    {ID_ARM_START_CONDITION, "Arm Start Condition", true, false, false},
    {ID_DISARM_START_CONDITION, "Disarm Start Condition", true, false, true},
    {0, "", true, true, true},
    {ID_MANUAL_START, "Manual Start", true, false, true},
    {ID_MANUAL_STOP, "Manual Stop", false, false, true},
    {ID_QUENDO_HELP, "Quendo Help", true, true, true},
    {0, "", true, true, true},
    {ID_AUTORANGE_ITEM, "AutoRange Item", true, false, false},
    {ID_AUTORANGE_SCANLIST, "AutoRange ScanList", true, false, false},
    {ID_SORT_SCANLIST, "Sort ScanList", true, true, true},
    {ID_SCANLIST_PROPERTIES, "Properties", true, true, false},
};

}  // namespace

std::vector<ui::MenuItem> ScanListMenuItems(bool readings, bool armed) {
  std::vector<ui::MenuItem> items;
  for (const ScanListMenuEntry& entry : kScanListMenu) {
    // The armed flag is tested first and so outranks the readings flag. While armed,
    // ID_DISARM_START_CONDITION is enabled and ID_SCANLIST_DELETE_ITEM greyed; with neither flag
    // set both are enabled.
    const bool enabled = armed ? entry.armed : readings ? entry.readings : entry.idle;
    items.push_back(ui::MenuItem{entry.command, entry.text, enabled});
  }
  return items;
}

}  // namespace explorer
