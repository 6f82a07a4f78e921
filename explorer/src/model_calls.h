// Calls into the object model as the explorer makes them: the calls of
// com/model_client.h, with names as UTF-8 text.
#pragma once

#include <string>

#include "com/model_client.h"

namespace explorer {

using com::Call;
using com::CountOf;
using com::Get;
using com::ItemOf;

template <class I>
std::string NameOf(const CComPtr<I>& object) {
  return com::NameOf(object).ToUtf8();
}

}  // namespace explorer
