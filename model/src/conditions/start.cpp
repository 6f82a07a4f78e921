#include "conditions/start.h"

#include "base/create.h"
#include "conditions/condition_collections.h"
#include "conditions/condition_owners.h"
#include "errors/report.h"

namespace quendo {

namespace {
constexpr int kChannelOperatorWord = 1;
}

HRESULT Start::Init() {
  RETURN_IF_FAILED(Condition::Init());
  if (Core().Kind() != sttMultipleChannel) return S_OK;
  // Its members are starts of the acquisition's channels: the collection
  // belongs to the acquisition, as the start does.
  RETURN_IF_FAILED(CreateChild<StartChannels>(GetParent().Get(), &startChannels_));
  Core().StoreWord(kChannelOperatorWord, static_cast<DWORD>(scoOr));
  return S_OK;
}

void Start::FinalRelease() noexcept {
  startChannels_.Release();
  Condition::FinalRelease();
}

HRESULT Start::get_StartType(StartType* type) {
  if (!type) return VYX_E_NULL_POINTER;
  *type = static_cast<StartType>(Core().Kind());
  return S_OK;
}

HRESULT Start::put_StartType(StartType type) {
  if (type == Core().Kind()) return S_OK;
  return ReportModelError(VYX_E_INVALID_VALUE, ClassId(), _IIntStart::iid);
}

HRESULT Start::UseAsAcqStart() {
  CComPtr<_IIntConditionHost> host;
  RETURN_IF_FAILED(Core().FindHost(&host));
  CComPtr<IStart> self;
  RETURN_IF_FAILED(QueryInterface(IStart::iid, reinterpret_cast<void**>(&self)));
  return host->put_SelectedStart(self);
}

HRESULT Start::IsSelectedStart(VARIANT_BOOL* selected) {
  if (!selected) return VYX_E_NULL_POINTER;
  *selected = 0;
  CComPtr<_IIntConditionHost> host;
  RETURN_IF_FAILED(Core().FindHost(&host));
  CComPtr<IStart> current;
  RETURN_IF_FAILED(host->get_SelectedStart(&current));
  if (Core().IsSelf(current)) *selected = 1;
  return S_OK;
}

HRESULT Start::FetchEnchancedVqxValues(LONG*, LONG**, LONG**, LONG**, LONG**, FLOAT**, FLOAT**, LONG**, LONG**) {
  return E_NOTIMPL;  // the translation into hardware trigger arguments is not built yet
}

HRESULT Start::get_StartChannels(IStartChannels** starts) {
  if (!starts) return VYX_E_NULL_POINTER;
  return startChannels_.CopyTo(starts);
}

HRESULT Start::get_ChannelOperator(StartChannelOperator* op) {
  if (!op) return VYX_E_NULL_POINTER;
  *op = static_cast<StartChannelOperator>(Core().Word(kChannelOperatorWord));
  return S_OK;
}

HRESULT Start::put_ChannelOperator(StartChannelOperator op) {
  if (static_cast<DWORD>(op) == Core().Word(kChannelOperatorWord)) return S_OK;
  if (op != scoAnd && op != scoOr) {
    return ReportModelError(VYX_E_INVALID_VALUE, CLSID_StartMultipleChannel, IStartMultipleChannel::iid,
                            "Invalid enumeration value -- must be scoAnd or scoOr.");
  }
  Core().StoreWord(kChannelOperatorWord, static_cast<DWORD>(op));
  return S_OK;
}

HRESULT Start::IsParentFirstInScanList(bool* first) {
  if (!first) return VYX_E_NULL_POINTER;
  *first = false;
  const CComPtr<IVyxBase> parent = ParentAs<IVyxBase>();
  ObjectType type = otUnknown;
  if (!parent || FAILED(parent->get_ObjectType(&type)) || !IsChannelObjectType(type)) return S_OK;
  CComPtr<_IIntConditionHost> host;
  RETURN_IF_FAILED(Core().FindHost(&host));
  CComPtr<IUnknown> firstItem;
  RETURN_IF_FAILED(host->FetchFirstScanned(&firstItem));
  *first = firstItem.IsEqualObject(parent);
  return S_OK;
}

}  // namespace quendo
