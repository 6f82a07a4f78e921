// Class identities of the model's classes, as registered and as error
// information names them.
#pragma once

#include "com/guid.h"

// The shared collection base: collection lookups report under it.
inline constexpr CLSID CLSID_VYXColl = com::Guid("CB55BDBB-B59F-472B-A76D-C00E35E95926");
