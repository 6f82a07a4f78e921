// The reads the dialogs make of model collections: every item as a name and
// the value it stands for.
#pragma once

#include <string>
#include <vector>

#include "model_calls.h"

namespace explorer {

// A list entry as the dialogs show it: the item's name and the value it stands for.
struct NamedValue {
  std::string name;
  LONG value;
  friend bool operator==(const NamedValue&, const NamedValue&) = default;
};

// Every item of a typed collection as its name and the value `get` reads.
template <class Coll, class Value>
std::vector<NamedValue> NamedValues(const CComPtr<Coll>& coll, HRESULT (Coll::ItemType::*get)(Value*)) {
  std::vector<NamedValue> entries;
  const LONG count = CountOf(coll);
  for (LONG i = 1; i <= count; ++i) {
    const CComPtr<typename Coll::ItemType> item = ItemOf(coll, i);
    entries.push_back({NameOf(item), static_cast<LONG>(Get<Value>(item, get))});
  }
  return entries;
}

}  // namespace explorer
