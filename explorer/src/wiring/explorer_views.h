// The explorer's real views for the window shell: the configuration tree,
// the scan-list view and the data view of a project, each tied to the main
// frame's status bar, acquisition box and windows, to the add-device and
// expansion dialogs and to the property sheets.
#pragma once

#include "frame/project_views.h"

namespace explorer {

ProjectViews ExplorerViews();

}  // namespace explorer
