#include "scan_list/weak_object_ref.h"

#include <new>

#include "base/vyx_object.h"
#include "com/guid.h"

namespace quendo {

// A bare VyxObject whose only use is its parent link; nothing ever links to
// the anchor itself.
class WeakLinkAnchor final : public VyxObject {
 public:
  WeakLinkAnchor() = default;
  ~WeakLinkAnchor() override = default;

  const CLSID& ClassId() const noexcept override { return CLSID_NULL; }
  IUnknown* IdentityNoRef() noexcept override { return nullptr; }

 protected:
  bool TryAddRefIdentity() noexcept override { return false; }
};

HRESULT WeakObjectRef::Make(IUnknown* object, WeakObjectRef* out) noexcept {
  if (!out) return E_POINTER;
  *out = WeakObjectRef();
  if (!object) return E_INVALIDARG;
  try {
    auto anchor = std::make_shared<WeakLinkAnchor>();
    CComPtr<IUnknown> identity;
    RETURN_IF_FAILED(object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity)));
    RETURN_IF_FAILED(anchor->SetParent(identity));
    out->anchor_ = std::move(anchor);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

CComPtr<IUnknown> WeakObjectRef::Lock() const noexcept { return anchor_ ? anchor_->GetParent() : nullptr; }

bool WeakObjectRef::Refers(IUnknown* other) const noexcept {
  const CComPtr<IUnknown> self = Lock();
  return self && self.IsEqualObject(other);
}

}  // namespace quendo
