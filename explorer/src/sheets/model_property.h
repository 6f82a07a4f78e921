// One property of a model interface as the pages driven by tables read and
// write it: Property<IPxm4, &IPxm4::get_CurrentLevelJumper,
// &IPxm4::put_CurrentLevelJumper> as a LONG, NumberProperty as a FLOAT.
#pragma once

#include "com/model_client.h"

namespace explorer::sheets {

using PropertyReader = LONG (*)(IUnknown* object);
using PropertyWriter = void (*)(IUnknown* object, LONG value);

template <class I, auto Get, auto Put>
using Property = com::Property<I, Get, Put, LONG>;

using NumberReader = float (*)(IUnknown* object);
using NumberWriter = void (*)(IUnknown* object, float value);

template <class I, auto Get, auto Put>
using NumberProperty = com::Property<I, Get, Put, float>;

}  // namespace explorer::sheets
