// The short sound a program gives when a long operation ends.
#pragma once

#include "wintypes/wintypes.h"

namespace ui {

class IBeep {
 public:
  virtual ~IBeep() = default;
  virtual void Beep(DWORD frequencyHz, DWORD durationMs) = 0;
};

}  // namespace ui
