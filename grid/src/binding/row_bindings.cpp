/*
 * Keeps the list behind tree tags and grid rows: positions count from 1, vector indexes from 0,
 * and rows are found by front-to-back search.
 */
#include "binding/row_bindings.h"

#include <utility>

namespace lumetra {

int RowBindings::Add(CComPtr<IVyxBase> object, std::int16_t row) {
  items_.push_back(MyItem{std::move(object), row});
  return Count();
}

const MyItem* RowBindings::Item(int position) const {
  if (position < 1 || position > Count()) return nullptr;
  return &items_[static_cast<std::size_t>(position - 1)];
}

const MyItem* RowBindings::ItemByRow(std::int32_t row) const {
  for (const MyItem& item : items_) {
    if (static_cast<std::int32_t>(item.gdRow) == row) return &item;
  }
  return nullptr;
}

// Popping fixes the release order; vector::clear promises none.
void RowBindings::Clear() {
  while (!items_.empty()) items_.pop_back();
}

}  // namespace lumetra
