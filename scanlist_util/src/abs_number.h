// Absolute channel numbers: an entry's place in one walk over every channel
// of the acquisition (device after device; in each, the analog-input
// channels, then the digital I/O ports, then the counter channels), counted
// from 1. Analog and timer outputs are not walked.
#pragma once

#include "com/com_ptr.h"
#include "quendo/scan_list.h"

namespace scanlist_util {

// One walk's record, on the export's stack.
struct AbsNumberContext {
  CComPtr<IScanList> scanList;
  LONG position = 0;  // the entry sought, from 1
  LONG number = -1;   // what the walk found; -1 while none
  LONG counter = 0;   // the walk's running count
};

// One scan-list entry and its number, for the sort.
struct SortEntry {
  CComPtr<IScannable> entry;
  LONG number = -1;
};

// The number of the context's entry after one whole walk (the later place
// wins if the walk met the object twice); -1 when it is not met.
LONG ComputeAbsNumber(AbsNumberContext& context);

// The sort's order: a's number below b's.
bool CompareAbsNumber(const SortEntry& a, const SortEntry& b);

// Rebuilds the scan list in ascending number (entries not met first, equal
// numbers in their earlier order). A failed model call raises com::ComError.
void CollectAbsNumbers(AbsNumberContext& context);

}  // namespace scanlist_util
