// Whether a timer output runs, as its channel knows it: true after a Start
// that succeeded, false at creation and after a Stop that succeeded. A
// window that shows the timer reads it instead of assuming either state.
#pragma once

#include "com/guid.h"
#include "quendo/base_interfaces.h"

struct ITimerRunState : IDispatch {
  static constexpr IID iid = com::Guid("8EBCF570-D00A-4343-B95F-D25B849C6116");
  using Base = IDispatch;

  virtual HRESULT get_Running(VARIANT_BOOL* running) = 0;

 protected:
  ~ITimerRunState() = default;
};
