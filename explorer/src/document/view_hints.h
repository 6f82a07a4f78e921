// The update hints through which the explorer's views talk to each other,
// sent with the document to all its views.
#pragma once

namespace explorer {

enum ViewHint : long {
  HINT_SCANLIST_CHANGED = 1,
  HINT_ARM = 2,
  HINT_DISARM = 3,
  HINT_ACQ_COMPLETED = 4,
  HINT_MANUAL_START = 5,
  HINT_MANUAL_STOP = 6,
  HINT_READINGS_ON = 7,
  HINT_READINGS_OFF = 8,
  HINT_ACQ_SELECTED = 9,
  HINT_STATUS_READY = 12,
  HINT_AUTORANGING = 2016,
};

}  // namespace explorer
