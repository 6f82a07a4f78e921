// Binds the control's tree nodes and spreadsheet rows to model objects: an
// ordered, 1-based list of items, each holding one model object and its
// spreadsheet row (-1 for an object without a row). A tree node keeps the
// position of its item as its tag; positions stay valid until the next Clear,
// since items are only ever appended.
#pragma once

#include <cstdint>
#include <vector>

#include "com/com_ptr.h"
#include "quendo/base_interfaces.h"

namespace lumetra {

struct MyItem {
  CComPtr<IVyxBase> tvObj;  // holding it keeps the object alive
  std::int16_t gdRow = -1;
};

class RowBindings {
 public:
  // Appends the item and answers its position (from 1).
  int Add(CComPtr<IVyxBase> object, std::int16_t row);
  // The item at `position` (1 to Count); null outside.
  const MyItem* Item(int position) const;
  // The first item bound to `row`; null when none is.
  const MyItem* ItemByRow(std::int32_t row) const;
  int Count() const { return static_cast<int>(items_.size()); }
  // Releases every object, the last first.
  void Clear();

 private:
  std::vector<MyItem> items_;
};

}  // namespace lumetra
