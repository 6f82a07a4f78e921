#include "conditions/condition_collections.h"

#include <algorithm>
#include <vector>

#include "base/create.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"

namespace quendo {

namespace {

HRESULT KindOf(IStart* start, LONG* kind) {
  StartType type{};
  RETURN_IF_FAILED(start->get_StartType(&type));
  *kind = type;
  return S_OK;
}

HRESULT KindOf(IStop* stop, LONG* kind) {
  StopType type{};
  RETURN_IF_FAILED(stop->get_StopType(&type));
  *kind = type;
  return S_OK;
}

}  // namespace

// ---- Starts and Stops ----

template <class Traits>
HRESULT ConditionCollection<Traits>::Init() {
  this->SetCollectionType(Traits::kCollectionType);
  return this->SetName(Traits::kName);
}

template <class Traits>
CComPtr<typename Traits::Item> ConditionCollection<Traits>::Find(LONG kind) const {
  for (const CComPtr<IDispatch>& entry : this->Items()) {
    CComPtr<Item> item = entry.template As<Item>();
    LONG itemKind = 0;
    if (item && SUCCEEDED(KindOf(item, &itemKind)) && itemKind == kind) return item;
  }
  return nullptr;
}

template <class Traits>
HRESULT ConditionCollection<Traits>::get_ItemByType(Kind kind, Item** item) {
  return com::Guarded(Traits::kClassId, Traits::Interface::iid, [&]() -> HRESULT {
    if (!item) return VYX_E_NULL_POINTER;
    *item = nullptr;
    if (CComPtr<Item> found = Find(kind)) {
      *item = found.Detach();
      return S_OK;
    }
    if constexpr (Traits::kReportsMissingKind) {
      return ReportModelError(VYX_E_NAME_NOT_FOUND, Traits::kClassId, Traits::Interface::iid);
    } else {
      return VYX_E_NAME_NOT_FOUND;
    }
  });
}

template <class Traits>
HRESULT ConditionCollection<Traits>::Add(LONG kind, Item** added) {
  if (added) *added = nullptr;
  const ConditionKindRow* row = Traits::FindKind(kind);
  if (!row)
    return ReportModelError(VYX_E_INVALID_VALUE, Traits::kClassId, Traits::Interface::iid, Traits::kUnknownKind);
  // Conditions belong to the collection's owner (acquisition or channel).
  CComPtr<ItemClass> condition;
  RETURN_IF_FAILED(CreateChild<ItemClass>(this->GetParent().Get(), &condition, *row));
  RETURN_IF_FAILED(this->AppendItem(condition->GetUnknown()));
  RETURN_IF_FAILED(condition->put_ID(this->Count()));
  if (!added) return S_OK;
  return condition->QueryInterface(Item::iid, reinterpret_cast<void**>(added));
}

template <class Traits>
HRESULT ConditionCollection<Traits>::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return com::Guarded(Traits::kClassId, IQvnPersist::iid,
                      [&] { return WriteItemsNode(document, Traits::kElementKey, this->Items(), node); });
}

template <class Traits>
HRESULT ConditionCollection<Traits>::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(Traits::kClassId, IQvnPersist::iid, [&]() -> HRESULT {
    const CComPtr<IQvnPersistNode> own = CComPtr<IUnknown>(node).As<IQvnPersistNode>();
    if (!own) return VYX_E_NULL_POINTER;
    const SavedElement collection(own, Traits::kClassId, IQvnPersist::iid);
    std::vector<CComPtr<IQvnPersistNode>> elements;
    RETURN_IF_FAILED(collection.ReadItems(Traits::kItemKey, &elements));
    // The owner made every kind it holds, and the writer writes each once: a
    // kind it does not hold, or one written twice, this system never wrote.
    std::vector<LONG> read;
    for (const CComPtr<IQvnPersistNode>& child : elements) {
      const SavedElement saved(child, Traits::kClassId, IQvnPersist::iid);
      LONG kind = 0;
      RETURN_IF_FAILED(saved.Read(Traits::kKindKey, SavedDomain::Any(), &kind));
      if (std::ranges::find(read, kind) != read.end()) return saved.RefuseRepeated(Traits::kKindKey);
      read.push_back(kind);
      const CComPtr<IQvnPersist> condition = Find(kind).template As<IQvnPersist>();
      if (!condition) return saved.Refuse(Traits::kKindKey);
      RETURN_IF_FAILED(condition->ConsumeOwnNode(child));
    }
    if (read.size() != static_cast<std::size_t>(this->Count()))
      return collection.RefuseItemCount(read.size(), static_cast<std::size_t>(this->Count()));
    return S_OK;
  });
}

template class ConditionCollection<StartsTraits>;
template class ConditionCollection<StopsTraits>;

// ---- StartChannels ----

HRESULT StartChannels::Init() {
  SetCollectionType(ctStartChannels);
  return SetName(u"Multple-Channel Starts Collection");
}

HRESULT StartChannels::Add(IStart* start) {
  if (!start) return ReportModelError(VYX_E_NULL_POINTER, CLSID_StartChannels, IStartChannels::iid);
  StartType type{};
  RETURN_IF_FAILED(start->get_StartType(&type));
  if (type < sttLevelAbove || type > sttLatchedEdgeFalling) {
    return ReportModelError(VYX_E_INVALID_VALUE, CLSID_StartChannels, IStartChannels::iid,
                            "Invalid start type for multiple-channel start condition.");
  }
  return AppendItem(start);
}

}  // namespace quendo
