// One property of a model interface read and written as a LONG, for pages
// whose controls are driven by tables: Property<IPxm4,
// &IPxm4::get_CurrentLevelJumper, &IPxm4::put_CurrentLevelJumper>. The
// object is asked for the interface at each use; a missing one fails with
// E_POINTER.
#pragma once

#include "com/com_ptr.h"
#include "com/model_call.h"

namespace sheets {

template <class Getter>
struct GetterValue;
template <class C, class T>
struct GetterValue<HRESULT (C::*)(T*)> {
  using type = T;
};

using PropertyReader = LONG (*)(const CComPtr<IUnknown>& object);
using PropertyWriter = void (*)(const CComPtr<IUnknown>& object, LONG value);

template <class I, auto Get, auto Put>
struct Property {
  using Value = typename GetterValue<decltype(Get)>::type;

  static LONG Read(const CComPtr<IUnknown>& object) {
    const CComPtr<I> typed = com::Query<I>(object);
    Value value{};
    com::ThrowIfFailed((com::Use(typed)->*Get)(&value), typed);
    if constexpr (std::is_same_v<Value, VARIANT_BOOL>) return value != VARIANT_FALSE ? 1 : 0;
    return static_cast<LONG>(value);
  }
  static void Write(const CComPtr<IUnknown>& object, LONG value) {
    const CComPtr<I> typed = com::Query<I>(object);
    com::ThrowIfFailed((com::Use(typed)->*Put)(static_cast<Value>(value)), typed);
  }
};

// The same for a property held as a FLOAT.
using NumberReader = float (*)(const CComPtr<IUnknown>& object);
using NumberWriter = void (*)(const CComPtr<IUnknown>& object, float value);

template <class I, auto Get, auto Put>
struct NumberProperty {
  static float Read(const CComPtr<IUnknown>& object) {
    const CComPtr<I> typed = com::Query<I>(object);
    FLOAT value = 0;
    com::ThrowIfFailed((com::Use(typed)->*Get)(&value), typed);
    return value;
  }
  static void Write(const CComPtr<IUnknown>& object, float value) {
    const CComPtr<I> typed = com::Query<I>(object);
    com::ThrowIfFailed((com::Use(typed)->*Put)(value), typed);
  }
};

}  // namespace sheets
