// How a GUI calls the object model, on the rules of model_call.h: a failed
// call raises com::ComError, a query the object refuses leaves an empty
// reference, and any call through an empty reference raises E_POINTER (so an
// object without the interface a property needs fails with E_POINTER too).
// A number written to a property whose type cannot hold it is refused with
// "Overflow" (DISP_E_OVERFLOW), never wrapped. The GUIs add only their own
// text conversion.
#pragma once

#include <limits>
#include <type_traits>
#include <utility>

#include "com/ccombstr.h"
#include "com/model_call.h"
#include "com/report_error.h"

namespace com {

// `object` as Q; empty when it does not answer Q.
template <class Q>
CComPtr<Q> Query(IUnknown* object) {
  return Query<Q>(CComPtr<IUnknown>(object));
}

// `object` as I for a caller that cannot go on without it: E_POINTER when
// the object does not answer I, as a call through the empty reference gives.
template <class I>
CComPtr<I> Require(IUnknown* object) {
  CComPtr<I> typed = Query<I>(object);
  if (!typed) throw ComError(E_POINTER);
  return typed;
}

template <class I, class Method, class... Args>
void Call(const CComPtr<I>& object, Method method, Args&&... args) {
  I* const called = Use(object);
  ForgetPendingError();
  ThrowIfCallFailed((called->*method)(std::forward<Args>(args)...), object);
}

// The value a getter hands out (a CComPtr for an interface).
template <class Value, class I, class Method, class... Args>
Value Get(const CComPtr<I>& object, Method method, Args&&... args) {
  Value value{};
  Call(object, method, std::forward<Args>(args)..., &value);
  return value;
}

template <class I>
CComBSTR NameOf(const CComPtr<I>& object) {
  return Get<CComBSTR>(object, &I::get_Name);
}

template <class Coll>
LONG CountOf(const CComPtr<Coll>& collection) {
  return Get<LONG>(collection, &Coll::get_Count);
}

// Item `index` (from 1) of a typed collection.
template <class Coll>
CComPtr<typename Coll::ItemType> ItemOf(const CComPtr<Coll>& collection, LONG index) {
  return Get<CComPtr<typename Coll::ItemType>>(collection, &Coll::get_Item, index);
}

// The refusal of a number its target cannot hold, with its error object.
[[noreturn]] inline void RefuseOverflow() { ThrowComError(ReportError(DISP_E_OVERFLOW, GUID{}, GUID{}, "Overflow")); }

template <class Getter>
struct GetterValue;
template <class C, class T>
struct GetterValue<HRESULT (C::*)(T*)> {
  using type = T;
};

// Properties read and written as numbers, so that pages can name them in
// tables. The object is asked for I at each use. Booleans read as 1 or 0 and
// are written as true for any non-zero number; a floating-point property
// takes the number as it is, any other a whole number it can hold.
template <class I, auto Getter, class Number = double>
Number ReadNumber(IUnknown* object) {
  using Value = typename GetterValue<decltype(Getter)>::type;
  const Value value = Get<Value>(Query<I>(object), Getter);
  if constexpr (std::is_same_v<Value, VARIANT_BOOL>) return value != VARIANT_FALSE ? 1 : 0;
  return static_cast<Number>(value);
}

template <class I, auto Putter, class Value, class Number>
void WriteNumber(IUnknown* object, Number number) {
  Value value{};
  if constexpr (std::is_same_v<Value, VARIANT_BOOL>) {
    value = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else if constexpr (std::is_floating_point_v<Value>) {
    value = static_cast<Value>(number);
  } else {
    using Stored = typename std::conditional_t<std::is_enum_v<Value>, std::underlying_type<Value>,
                                               std::type_identity<Value>>::type;
    const double whole = static_cast<double>(number);
    if (!(whole >= static_cast<double>(std::numeric_limits<Stored>::min()) &&
          whole <= static_cast<double>(std::numeric_limits<Stored>::max())))
      RefuseOverflow();
    value = static_cast<Value>(static_cast<Stored>(number));
  }
  Call(Query<I>(object), Putter, value);
}

// One property as a pair of functions a table can hold:
// Property<IPxm4, &IPxm4::get_CurrentLevelJumper, &IPxm4::put_CurrentLevelJumper, LONG>.
template <class I, auto Getter, auto Putter, class Number>
struct Property {
  using Value = typename GetterValue<decltype(Getter)>::type;
  static Number Read(IUnknown* object) { return ReadNumber<I, Getter, Number>(object); }
  static void Write(IUnknown* object, Number number) { WriteNumber<I, Putter, Value>(object, number); }
};

}  // namespace com
