// Calls into the object model as the grid control makes them: the calls of
// com/model_client.h, with names and texts as QString.
#pragma once

#include <QString>

#include "com/ccombstr.h"
#include "com/model_client.h"
#include "quendo/base_interfaces.h"

namespace lumetra {

using com::Call;
using com::CountOf;
using com::Get;
using com::ItemOf;

inline QString ToQString(const CComBSTR& text) {
  return QString::fromUtf16(text.Get(), static_cast<qsizetype>(text.Length()));
}

inline CComBSTR ToBstr(const QString& text) {
  return CComBSTR(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

template <class I>
QString NameOf(const CComPtr<I>& object) {
  return ToQString(com::NameOf(object));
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
