// Calls into the object model as the explorer makes them: a failure becomes
// a com::ComError (with the error object when the called interface reports
// errors), and a call through an empty pointer fails with E_POINTER.
#pragma once

#include <string>
#include <utility>

#include "com/ccombstr.h"
#include "com/com_error.h"
#include "com/com_ptr.h"

namespace explorer::tree {

template <class I, class Method, class... Args>
void Call(I* object, Method method, Args&&... args) {
  if (object == nullptr) throw com::ComError(E_POINTER);
  com::ThrowIfFailed((object->*method)(std::forward<Args>(args)...), object, I::iid);
}

template <class I, class Method, class... Args>
void Call(const CComPtr<I>& object, Method method, Args&&... args) {
  Call(object.Get(), method, std::forward<Args>(args)...);
}

// The value a property getter hands out (a CComPtr for an interface).
template <class Value, class I, class Method, class... Args>
Value Get(const CComPtr<I>& object, Method method, Args&&... args) {
  Value value{};
  Call(object, method, std::forward<Args>(args)..., &value);
  return value;
}

template <class I>
std::string NameOf(const CComPtr<I>& object) {
  return Get<CComBSTR>(object, &I::get_Name).ToUtf8();
}

// Item `index` (from 1) of a typed collection.
template <class Coll>
CComPtr<typename Coll::ItemType> ItemOf(const CComPtr<Coll>& collection, LONG index) {
  return Get<CComPtr<typename Coll::ItemType>>(collection, &Coll::get_Item, index);
}

template <class Coll>
LONG CountOf(const CComPtr<Coll>& collection) {
  return Get<LONG>(collection, &Coll::get_Count);
}

}  // namespace explorer::tree
