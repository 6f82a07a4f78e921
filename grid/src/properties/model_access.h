// One property of a model interface as the rows of the properties pages
// name it in their tables: Property<IPxm4Channel,
// &IPxm4Channel::get_CutoffFrequency, &IPxm4Channel::put_CutoffFrequency>(),
// read and written as a double by com::Property.
#pragma once

#include <type_traits>

#include "com/model_client.h"

namespace lumetra::properties {

using com::ReadNumber;
using com::WriteNumber;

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
  using Typed = com::Property<I, Get, Put, double>;
  constexpr bool single = std::is_floating_point_v<typename Typed::Value>;
  if constexpr (Put == nullptr) {
    return Access{&Typed::Read, nullptr, single};
  } else {
    return Access{&Typed::Read, &Typed::Write, single};
  }
}

// A method without arguments (Update, Start, Stop) as a step of an apply.
using Action = void (*)(IUnknown*);
template <class I, auto Method>
void Call(IUnknown* object) {
  com::Call(com::Query<I>(object), Method);
}

}  // namespace lumetra::properties
