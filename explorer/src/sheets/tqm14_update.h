// The Tqm14's settings reach the unit only through the module's Update,
// which the model accepts only while the unit is manually locked: the pages
// lock the unit when it is not (and leave it locked), then update. A user
// who gives that up gets the unit's lock back as it was (PageStepCancelled).
#pragma once

#include "com/com_ptr.h"
#include "quendo/modules_tqm.h"

namespace explorer::sheets {

void LockAndUpdate(const CComPtr<ITqm14>& module);

}  // namespace explorer::sheets
