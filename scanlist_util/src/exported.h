// The library shows only its plain C exports; everything else stays hidden.
#pragma once

#define SCANLIST_UTIL_EXPORT extern "C" __attribute__((visibility("default")))
