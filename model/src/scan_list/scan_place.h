// Where a scan-list item sits in the model: its expansion, its device and
// its acquisition, found by walking up its parents. A channel's parent is
// its expansion (possibly through a channel collection), the expansion's is
// the device; the acquisition is the first ancestor of type otAcq.
#pragma once

#include "com/com_ptr.h"
#include "quendo/scan_list.h"

namespace quendo {

// The parent of a model object with a reference; null when it has none. A
// failed lookup leaves no error information behind.
CComPtr<IUnknown> ParentOf(IUnknown* object) noexcept;

// The nearest ancestor of `object` (not the object itself) that answers I.
template <class I>
CComPtr<I> FindAncestor(IUnknown* object) noexcept {
  constexpr int kMaxDepth = 16;  // far more than the model's deepest chain
  CComPtr<IUnknown> node = ParentOf(object);
  for (int depth = 0; node && depth < kMaxDepth; ++depth) {
    if (CComPtr<I> found = node.As<I>()) return found;
    node = ParentOf(node);
  }
  return nullptr;
}

// The acquisition above `object` (or the object itself when it is one);
// null when there is none.
CComPtr<IUnknown> FindAcquisition(IUnknown* object) noexcept;

// Whether both objects belong to the same acquisition (or both to none).
bool SameAcquisition(IUnknown* a, IUnknown* b) noexcept;

// The place of a channel as the saved-acquisition file names it.
struct ScanPlace {
  ObjectType type = otUnknown;  // the channel's own ObjectType
  LONG deviceIndex = 0;
  LONG expansionIndex = 0;
  LONG channelIndex = 0;
};

// Reads the channel's type and its three 1-based indices; the first failing
// call is returned (E_NOINTERFACE when no expansion or device is above it).
HRESULT FetchScanPlace(IUnknown* channel, ScanPlace* place) noexcept;

}  // namespace quendo
