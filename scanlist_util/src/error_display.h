// How the library shows a failed model call to the user. Both displays
// leave the thread without an error object and with a last-error value of 0.
#pragma once

#include "com/com_error.h"

namespace scanlist_util {

// The thread's error object's description in a "Quendo error" box with the
// warning icon, or, when the thread has none, the error's own text with the
// stop icon.
void dump_quendo_error(const com::ComError& error);

// As dump_quendo_error when the thread has an error object; otherwise
// nothing is shown (a failure of one entry that the model did not explain).
void dump_error_object(const com::ComError& error);

}  // namespace scanlist_util
