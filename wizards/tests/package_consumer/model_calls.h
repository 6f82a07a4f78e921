// How this program calls the object model: each call clears the thread's
// error object first, and a refusal raises com::ComError with the text the
// call left, whichever of the object's interfaces it was made through.
#pragma once

#include <com/model_call.h>

#define CALL(object, call) MODEL_CALL(object, call)
