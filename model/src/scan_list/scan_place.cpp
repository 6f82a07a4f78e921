#include "scan_list/scan_place.h"

#include "base/vyx_object.h"
#include "com/error_info.h"

namespace quendo {

CComPtr<IUnknown> ParentOf(IUnknown* object) noexcept {
  if (!object) return nullptr;
  // Model objects answer without reporting anything when they have no parent.
  if (auto* model = dynamic_cast<VyxObject*>(object)) return model->GetParent();
  CComPtr<IVyxBase> base;
  if (FAILED(object->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base)))) return nullptr;
  CComPtr<IVyxBase> parent;
  if (FAILED(base->get_Parent(&parent))) {
    SetErrorInfo(0, nullptr);
    return nullptr;
  }
  return parent.As<IUnknown>();
}

namespace {

bool IsAcquisition(IUnknown* object) noexcept {
  const CComPtr<IVyxBase> base = CComPtr<IUnknown>(object).As<IVyxBase>();
  ObjectType type = otUnknown;
  return base && SUCCEEDED(base->get_ObjectType(&type)) && type == otAcq;
}

}  // namespace

CComPtr<IUnknown> FindAcquisition(IUnknown* object) noexcept {
  constexpr int kMaxDepth = 16;
  CComPtr<IUnknown> node = CComPtr<IUnknown>(object).As<IUnknown>();
  for (int depth = 0; node && depth < kMaxDepth; ++depth) {
    if (IsAcquisition(node)) return node;
    node = ParentOf(node);
  }
  return nullptr;
}

bool SameAcquisition(IUnknown* a, IUnknown* b) noexcept {
  const CComPtr<IUnknown> first = FindAcquisition(a);
  const CComPtr<IUnknown> second = FindAcquisition(b);
  return first.Get() == second.Get();
}

HRESULT FetchScanPlace(IUnknown* channel, ScanPlace* place) noexcept {
  if (!channel || !place) return E_POINTER;
  CComPtr<IScannable> scannable;
  RETURN_IF_FAILED(channel->QueryInterface(IScannable::iid, reinterpret_cast<void**>(&scannable)));
  ScanPlace found;
  RETURN_IF_FAILED(scannable->get_ObjectType(&found.type));
  RETURN_IF_FAILED(scannable->get_Index(&found.channelIndex));
  const CComPtr<IExpansion> expansion = FindAncestor<IExpansion>(scannable);
  if (!expansion) return E_NOINTERFACE;
  RETURN_IF_FAILED(expansion->get_Index(&found.expansionIndex));
  const CComPtr<IDevice> device = FindAncestor<IDevice>(expansion);
  if (!device) return E_NOINTERFACE;
  RETURN_IF_FAILED(device->get_Index(&found.deviceIndex));
  *place = found;
  return S_OK;
}

}  // namespace quendo
