// The property sheet of one scan-list entry, opened from the scan-list view.
// The sheets themselves live with the other property sheets; the view only
// hands over the entry.
#pragma once

#include "quendo/channels.h"

namespace explorer {

class EntryPropertySheet {
 public:
  virtual ~EntryPropertySheet() = default;
  // Runs the sheet of `entry` modally. A failed model call throws com::ComError.
  virtual void Show(IScannable* entry) = 0;
};

}  // namespace explorer
