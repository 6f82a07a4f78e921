// The scan-list view's commands and its context menu (menu 161, popup
// "ScanList"), with the rule that greys its items by the view's two flags.
#pragma once

#include <vector>

#include "ui/services/popup_menu.h"
#include "wintypes/wintypes.h"

namespace explorer {

enum ScanListCommand : UINT {
  ID_SCANLIST_DELETE_ALL = 32806,
  ID_SCANLIST_DELETE_ITEM = 32858,
  ID_READINGS_ENABLE = 32901,
  ID_READINGS_DISABLE = 32902,
  ID_ARM_START_CONDITION = 32802,
  ID_DISARM_START_CONDITION = 32803,
  ID_MANUAL_START = 32910,
  ID_MANUAL_STOP = 32912,
  ID_QUENDO_HELP = 57670,
  ID_AUTORANGE_ITEM = 32931,
  ID_AUTORANGE_SCANLIST = 32932,
  ID_SORT_SCANLIST = 32933,
  ID_SCANLIST_PROPERTIES = 32934,
};

// The popup's items in order, enabled or greyed for the flags. Both flags
// set is not a state the menu is shown in.
std::vector<ui::MenuItem> ScanListMenuItems(bool readings, bool armed);

}  // namespace explorer
