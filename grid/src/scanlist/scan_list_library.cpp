#include "scanlist/scan_list_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "scanlist_util/message_box_service.h"
#include "scanlist_util/scanlist_util.h"
#include "ui/services/message_box.h"

namespace lumetra {
namespace {

// The library's own boxes, shown through the GUI's message-box service.
class LibraryBoxes final : public ui::MessageBoxService {
 public:
  void ShowMessageBox(const std::string& text, const std::string& caption, ui::MessageBoxIcon icon) override {
    const UINT iconFlags = icon == ui::MessageBoxIcon::Exclamation ? ui::MB_ICONEXCLAMATION
                           : icon == ui::MessageBoxIcon::Stop      ? ui::MB_ICONSTOP
                                                                   : 0;
    ui::MessageBox(nullptr, text, caption, ui::MB_OK | iconFlags);
  }
};

// The library the control's commands use, found beside the widget.
ScanListLibrary& Library() {
  static ScanListLibrary library(scanlist_util::kLibraryName);
  return library;
}

template <class Fn>
Fn Export(const char* name) {
  return reinterpret_cast<Fn>(Library().Export(name));
}

// Bound at its first use; a failed look-up is tried again at the next call.
template <class Fn>
Fn Bound(Fn& slot, const char* name) {
  if (!slot) slot = Export<Fn>(name);
  return slot;
}

scanlist_util::GetAbsNumberFn getAbsNumber = nullptr;
scanlist_util::SortScanListFn sortScanList = nullptr;
scanlist_util::AutoRangeItemsFn autoRangeItems = nullptr;
scanlist_util::AutoRangeItemFn autoRangeItem = nullptr;

}  // namespace

void* ScanListLibrary::Handle() {
  if (!handle_) {
    handle_ = dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) {
      using Setter = scanlist_util::SetMessageBoxServiceFn;
      static LibraryBoxes boxes;  // lives as long as the library may call it
      if (auto setter = reinterpret_cast<Setter>(dlsym(handle_, "SetMessageBoxService"))) setter(&boxes);
    }
  }
  if (!handle_) throw std::runtime_error("The scan-list library " + name_ + " could not be loaded.");
  return handle_;
}

// Called on the control's GUI thread only.
void* ScanListLibrary::Export(const char* symbol) {
  void* found = dlsym(Handle(), symbol);
  if (!found) throw std::runtime_error(std::string("The scan-list library has no export ") + symbol + ".");
  return found;
}

std::int32_t CallGetAbsNumber(IUnknown* scanList, std::int32_t item) {
  return Bound(getAbsNumber, "GetAbsNumber")(scanList, item);
}

void CallSortScanList(IUnknown* scanList) { Bound(sortScanList, "SortScanList")(scanList); }

std::int32_t CallAutoRangeItems(IUnknown* scanList, float rate, std::int32_t timeMs) {
  return Bound(autoRangeItems, "AutoRangeItems")(scanList, rate, timeMs);
}

std::int32_t CallAutoRangeItem(IUnknown* scanList, float rate, std::int32_t timeMs, std::int32_t item) {
  return Bound(autoRangeItem, "AutoRangeItem")(scanList, rate, timeMs, item);
}

}  // namespace lumetra
