// The library as a client binds it: loaded once for the test program, its
// exports looked up by their plain C names.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "scanlist_util/message_box_service.h"
#include "scanlist_util/scanlist_util.h"

namespace scanlist_test {

// Loads the library under test and hands out its exports as typed function pointers. The first
// call of ScanListLibrary opens and binds it; later calls return the same struct, so a message box
// service set through it stays in force until it is set again.
struct Library {
  scanlist_util::AutoRangeItemsFn AutoRangeItems;
  scanlist_util::AutoRangeItemFn AutoRangeItem;
  scanlist_util::SortScanListFn SortScanList;
  scanlist_util::GetAbsNumberFn GetAbsNumber;
  scanlist_util::SetMessageBoxServiceFn SetMessageBoxService;
};

template <class Fn>
Fn Bind(void* module, const char* name) {
  void* symbol = dlsym(module, name);
  if (!symbol) throw std::runtime_error(std::string("the library does not export ") + name);
  // Nothing checks the cast: Fn must match the signature of the export called `name`.
  return reinterpret_cast<Fn>(symbol);
}

inline const Library& ScanListLibrary() {
  static const Library library = [] {
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call. The handle is never
    // closed, which keeps the pointers valid.
    void* module = dlopen(SCANLIST_UTIL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!module) throw std::runtime_error(std::string("cannot load the library: ") + dlerror());
    return Library{
        Bind<scanlist_util::AutoRangeItemsFn>(module, "AutoRangeItems"),
        Bind<scanlist_util::AutoRangeItemFn>(module, "AutoRangeItem"),
        Bind<scanlist_util::SortScanListFn>(module, "SortScanList"),
        Bind<scanlist_util::GetAbsNumberFn>(module, "GetAbsNumber"),
        Bind<scanlist_util::SetMessageBoxServiceFn>(module, "SetMessageBoxService"),
    };
  }();
  return library;
}

}  // namespace scanlist_test
