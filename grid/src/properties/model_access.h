// Reading and writing one property of a model interface as a number, so that
// the rows of the properties pages can name their properties in tables:
// Property<IPxm4Channel, &IPxm4Channel::get_CutoffFrequency,
// &IPxm4Channel::put_CutoffFrequency>. The object is asked for the interface
// at each use; an object without it fails with E_NOINTERFACE. Booleans read
// as 1 or 0 and are written as true for any non-zero number.
#pragma once

#include <limits>
#include <type_traits>

#include "com/com_error.h"
#include "com/com_ptr.h"
#include "com/model_call.h"
#include "number_parse.h"

namespace lumetra::properties {

template <class I>
CComPtr<I> As(IUnknown* object) {
  CComPtr<I> typed = com::Query<I>(CComPtr<IUnknown>(object));
  if (!typed) throw com::ComError(E_NOINTERFACE);
  return typed;
}

template <class Getter>
struct GetterValue;
template <class C, class T>
struct GetterValue<HRESULT (C::*)(T*)> {
  using type = T;
};

template <class I, auto Get>
double ReadNumber(IUnknown* object) {
  const CComPtr<I> typed = As<I>(object);
  typename GetterValue<decltype(Get)>::type value{};
  com::ThrowIfFailed((typed.Get()->*Get)(&value), typed);
  if constexpr (std::is_same_v<decltype(value), VARIANT_BOOL>) return value != VARIANT_FALSE ? 1 : 0;
  return static_cast<double>(value);
}

template <class I, auto Put, class T>
void WriteNumber(IUnknown* object, double value) {
  const CComPtr<I> typed = As<I>(object);
  T written{};
  if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
    written = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else if constexpr (std::is_floating_point_v<T>) {
    written = static_cast<T>(value);
  } else {
    // A whole number its property cannot hold is refused, never wrapped.
    using Stored = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
    if (!(value >= static_cast<double>(std::numeric_limits<Stored>::min()) &&
          value <= static_cast<double>(std::numeric_limits<Stored>::max())))
      RefuseOverflow();
    written = static_cast<T>(static_cast<Stored>(value));
  }
  com::ThrowIfFailed((typed.Get()->*Put)(written), typed);
}

// A property as the rows use it: a reader, and a writer or none.
// A typed number goes to a single-precision property as it is and to any
// other as a whole number.
struct Access {
  double (*read)(IUnknown*) = nullptr;
  void (*write)(IUnknown*, double) = nullptr;
  bool single = false;
};

template <class I, auto Get, auto Put = nullptr>
constexpr Access Property() {
  using Value = typename GetterValue<decltype(Get)>::type;
  constexpr bool single = std::is_floating_point_v<Value>;
  if constexpr (Put == nullptr) {
    return Access{&ReadNumber<I, Get>, nullptr, single};
  } else {
    return Access{&ReadNumber<I, Get>, &WriteNumber<I, Put, Value>, single};
  }
}

// A method without arguments (Update, Start, Stop) as a step of an apply.
using Action = void (*)(IUnknown*);
template <class I, auto Method>
void Call(IUnknown* object) {
  const CComPtr<I> typed = As<I>(object);
  com::ThrowIfFailed((typed.Get()->*Method)(), typed);
}

}  // namespace lumetra::properties
