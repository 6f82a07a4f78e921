#include "conditions/start.h"

#include "base/create.h"
#include "base/deliver.h"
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
  return Deliver(type, static_cast<StartType>(Core().Kind()));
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

HRESULT Start::FetchVqxValues(LONG* source, LONG* sense, LONG* channel, LONG* gain, LONG* flags, LONG* channelType,
                              FLOAT* value1, FLOAT* value2) {
  if (NeedsFirstChannel(Core().Kind())) {
    bool first = false;
    if (FAILED(IsParentFirstInScanList(&first)) || !first) {
      return ReportModelError(VYX_E_SETUP_FAILED, CLSID_Start, IStart::iid,
                              "To start the acquisition using a hardware start condition, the trigger channel must be "
                              "the first channel in the scan list.");
    }
  }
  return Condition::FetchVqxValues(source, sense, channel, gain, flags, channelType, value1, value2);
}

HRESULT Start::CollectChannelMembers(std::vector<TriggerMember>* members) {
  LONG n = 0;
  if (!startChannels_) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(startChannels_->get_Count(&n));
  if (n < 1) {
    return ReportModelError(VYX_E_SETUP_FAILED, CLSID_StartMultipleChannel, IStartMultipleChannel::iid,
                            "The MultipleChannel start condition contains no start conditions or channels.  Add "
                            "channels/conditions to the StartChannels collection.");
  }
  for (LONG i = 1; i <= n; ++i) {
    CComPtr<IStart> item;
    RETURN_IF_FAILED(startChannels_->get_Item(i, &item));
    CComPtr<_IIntStart> member;
    RETURN_IF_FAILED(item->QueryInterface(_IIntStart::iid, reinterpret_cast<void**>(&member)));
    LONG count = 0;
    LONG *sources = nullptr, *gains = nullptr, *ranges = nullptr, *senses = nullptr, *channels = nullptr,
         *operators = nullptr;
    FLOAT *values1 = nullptr, *values2 = nullptr;
    const HRESULT hr = member->FetchEnchancedVqxValues(&count, &sources, &gains, &ranges, &senses, &values1, &values2,
                                                       &channels, &operators);
    if (SUCCEEDED(hr) && count >= 1) {
      members->push_back({sources[0], gains[0], ranges[0], senses[0], values1[0], values2[0], channels[0], 0});
    }
    for (void* array : {static_cast<void*>(sources), static_cast<void*>(gains), static_cast<void*>(ranges),
                        static_cast<void*>(senses), static_cast<void*>(values1), static_cast<void*>(values2),
                        static_cast<void*>(channels), static_cast<void*>(operators)}) {
      CoTaskMemFree(array);
    }
    RETURN_IF_FAILED(hr);
    if (count < 1) return E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT Start::FetchEnchancedVqxValues(LONG* count, LONG** sources, LONG** gains, LONG** ranges, LONG** senses,
                                       FLOAT** values1, FLOAT** values2, LONG** channels, LONG** operators) {
  if (!count) return VYX_E_NULL_POINTER;
  *count = 0;
  return com::Guarded(ClassId(), _IIntStart::iid, [&] {
    std::vector<TriggerMember> members;
    if (Core().Kind() == sttMultipleChannel) {
      RETURN_IF_FAILED(CollectChannelMembers(&members));
      members.front().op = ChannelOperatorCode();
    } else {
      TriggerMember member;
      const CComPtr<IUnknown> parent = GetParent();
      RETURN_IF_FAILED(FetchTriggerMember(Core(), parent.Get(), &member));
      members.push_back(member);
    }
    return HandOutMembers(members, count, sources, gains, ranges, senses, values1, values2, channels, operators);
  });
}

LONG Start::ChannelOperatorCode() const noexcept {
  constexpr LONG kAll = 42;  // every member must be met
  constexpr LONG kAny = 43;
  return Core().Word(kChannelOperatorWord) == static_cast<DWORD>(scoAnd) ? kAll : kAny;
}

HRESULT Start::get_StartChannels(IStartChannels** starts) {
  if (!starts) return VYX_E_NULL_POINTER;
  return startChannels_.CopyTo(starts);
}

HRESULT Start::get_ChannelOperator(StartChannelOperator* op) {
  return Deliver(op, static_cast<StartChannelOperator>(Core().Word(kChannelOperatorWord)));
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
