// The scan-list utility library shows its own boxes (a time-out of an
// auto-range, a failed model call) through a service its client installs;
// the explorer's go to the GUI's message boxes, without owner window and
// with an OK button.
#pragma once

namespace explorer {

// Installs the explorer's service in the library; installing it again
// changes nothing.
void RouteScanListLibraryBoxes();

}  // namespace explorer
