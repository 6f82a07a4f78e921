// Plain widgets in the places of the data, tree and scan-list views, for a
// program built without them: each names the view it stands for.
#pragma once

#include "frame/project_views.h"

namespace explorer {

ProjectViews PlaceholderViews();

}  // namespace explorer
