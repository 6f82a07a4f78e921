// The user's data folder, where the registry and the data store keep their
// files by default, with what placed it (for the walk of state_path.h and
// its messages).
#pragma once

#include "ownership/state_path.h"

namespace ownership {

// $XDG_DATA_HOME when it is an absolute path (a relative one is invalid and
// ignored), else .local/share in the home folder: HOME when it is an
// absolute path, else the user's entry in the password database. An empty
// `named` when there is no home folder either.
StatePath DataHome();

}  // namespace ownership
