// The few reads the dialogs make of model collections and objects, each
// through the client wrapper: a failure raises com::ComError.
#pragma once

#include <string>
#include <vector>

#include "com/ccombstr.h"
#include "com/com_error.h"
#include "com/com_ptr.h"

namespace explorer {

template <class Object>
std::string NameOf(Object* object) {
  CComBSTR name;
  com::ThrowIfFailed(object->get_Name(&name), object);
  return name.ToUtf8();
}

template <class Coll>
LONG CountOf(Coll* coll) {
  LONG count = 0;
  com::ThrowIfFailed(coll->get_Count(&count), coll);
  return count;
}

// Item `index` (from 1) of a typed collection.
template <class Coll>
CComPtr<typename Coll::ItemType> ItemOf(Coll* coll, LONG index) {
  CComPtr<typename Coll::ItemType> item;
  com::ThrowIfFailed(coll->get_Item(index, &item), coll);
  return item;
}

// A list entry as the dialogs show it: the item's name and the value it stands for.
struct NamedValue {
  std::string name;
  LONG value;
  friend bool operator==(const NamedValue&, const NamedValue&) = default;
};

// Every item of a typed collection as its name and the value `get` reads.
template <class Coll, class Value>
std::vector<NamedValue> NamedValues(Coll* coll, HRESULT (Coll::ItemType::*get)(Value*)) {
  std::vector<NamedValue> entries;
  const LONG count = CountOf(coll);
  for (LONG i = 1; i <= count; ++i) {
    const CComPtr<typename Coll::ItemType> item = ItemOf(coll, i);
    Value value{};
    com::ThrowIfFailed((item.Get()->*get)(&value), item);
    entries.push_back({NameOf(item.Get()), static_cast<LONG>(value)});
  }
  return entries;
}

}  // namespace explorer
