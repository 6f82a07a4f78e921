// Calls into the object model as the grid control makes them: a failure raises
// com::ComError (with the error object when the interface reports errors), an
// empty reference raises E_POINTER.
#pragma once

#include <QString>

#include <utility>

#include "com/ccombstr.h"
#include "com/model_call.h"

namespace lumetra {

// The value a getter hands out (a CComPtr for an interface).
template <class Value, class I, class Method, class... Args>
Value Get(const CComPtr<I>& object, Method method, Args&&... args) {
  Value value{};
  com::ThrowIfFailed((com::Use(object)->*method)(std::forward<Args>(args)..., &value), object);
  return value;
}

template <class I, class Method, class... Args>
void Call(const CComPtr<I>& object, Method method, Args&&... args) {
  com::ThrowIfFailed((com::Use(object)->*method)(std::forward<Args>(args)...), object);
}

inline QString ToQString(const CComBSTR& text) {
  return QString::fromUtf16(text.Get(), static_cast<qsizetype>(text.Length()));
}

inline CComBSTR ToBstr(const QString& text) {
  return CComBSTR(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

template <class I>
QString NameOf(const CComPtr<I>& object) {
  return ToQString(Get<CComBSTR>(object, &I::get_Name));
}

template <class Coll>
long CountOf(const CComPtr<Coll>& collection) {
  return Get<LONG>(collection, &Coll::get_Count);
}

// Item `index` (from 1) of a typed collection.
template <class Coll>
CComPtr<typename Coll::ItemType> ItemOf(const CComPtr<Coll>& collection, LONG index) {
  return Get<CComPtr<typename Coll::ItemType>>(collection, &Coll::get_Item, index);
}

// The parent of `object`, taken as Q (empty when it is not one).
template <class Q, class I>
CComPtr<Q> ParentAs(const CComPtr<I>& object) {
  return com::Query<Q>(Get<CComPtr<IVyxBase>>(object, &I::get_Parent));
}

// Whether two references are the same object.
template <class A, class B>
bool SameObject(const CComPtr<A>& a, const CComPtr<B>& b) {
  if (!a || !b) return false;
  return com::Query<IUnknown>(a).Get() == com::Query<IUnknown>(b).Get();
}

}  // namespace lumetra
