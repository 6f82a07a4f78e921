// Turns the spreadsheet's redraw off for a fill or an apply and back on
// however it ends, an exception included.
#pragma once

#include "grid/spreadsheet.h"

namespace lumetra {

class RedrawGuard {
 public:
  explicit RedrawGuard(Spreadsheet& sheet) : sheet_(sheet) { sheet_.SetRedraw(false); }
  ~RedrawGuard() { sheet_.SetRedraw(true); }
  RedrawGuard(const RedrawGuard&) = delete;
  RedrawGuard& operator=(const RedrawGuard&) = delete;

 private:
  Spreadsheet& sheet_;
};

}  // namespace lumetra
