// The scan-list utility library as the grid control uses it: loaded by name
// through the system's library search, each export bound by its name at its
// first use. A library or export that cannot be found fails the command that
// needed it, not the control, and is looked for again at the next command.
#pragma once

#include <cstdint>
#include <string>

#include "com/unknown.h"

namespace lumetra {

std::int32_t CallGetAbsNumber(IUnknown* scanList, std::int32_t item);
void CallSortScanList(IUnknown* scanList);
std::int32_t CallAutoRangeItems(IUnknown* scanList, float rate, std::int32_t timeMs);
std::int32_t CallAutoRangeItem(IUnknown* scanList, float rate, std::int32_t timeMs, std::int32_t item);

// One library file by its name or path, opened at the first look-up that
// needs it; a failed open is tried again at the next look-up. Kept open.
class ScanListLibrary {
 public:
  explicit ScanListLibrary(std::string name) : name_(std::move(name)) {}
  // The export `symbol`; throws when the library or the export is not found.
  void* Export(const char* symbol);

 private:
  void* Handle();

  std::string name_;
  void* handle_ = nullptr;
};

}  // namespace lumetra
