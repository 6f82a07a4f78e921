// Wraps a handler of the grid control so that no exception leaves it: a
// failure is shown the control's way (its description in an OK box).
#pragma once

#include <exception>
#include <utility>

#include "grid/grid_control.h"

namespace lumetra {

template <class Handler>
auto Guarded(const GridControl& control, Handler handler) {
  return [&control, handler = std::move(handler)](auto&&... arguments) {
    try {
      handler(arguments...);
    } catch (const std::exception& error) {
      control.ShowError(error);
    } catch (...) {
      control.ShowMessage(QStringLiteral("Unexpected failure"));
    }
  };
}

}  // namespace lumetra
