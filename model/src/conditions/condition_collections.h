// The collections of conditions: Starts and Stops (one of each per
// acquisition and per scannable channel) and StartChannels (the members of
// the multiple-channel start). Owners create them with CreateChild and fill
// them with Add; clients cannot add or remove conditions.
//
//   CComPtr<Stops> stops;
//   RETURN_IF_FAILED(CreateChild<Stops>(GetUnknown(), &stops));
//   RETURN_IF_FAILED(stops->Add(sptLevelAbove, nullptr));
#pragma once

#include "base/collection.h"
#include "conditions/start.h"
#include "conditions/stop.h"
#include "persist/persist_keys.h"
#include "quendo/conditions.h"

namespace quendo {

struct StartsTraits {
  using Interface = IStarts;
  using Item = IStart;
  using ItemClass = Start;
  using Kind = StartType;
  static constexpr const CLSID& kClassId = CLSID_Starts;
  static constexpr CollectionType kCollectionType = ctStarts;
  static constexpr const char16_t* kName = u"Start Condition Collection";
  static constexpr const char* kUnknownKind = "Invalid start type -- Can't add to Starts.";
  static constexpr bool kReportsMissingKind = true;  // ItemByType: with error information
  static constexpr UINT kElementKey = pkStarts;
  static constexpr UINT kItemKey = pkStart;
  static constexpr UINT kKindKey = pkStartType;
  static const ConditionKindRow* FindKind(LONG kind) noexcept { return FindStartKind(kind); }
};

struct StopsTraits {
  using Interface = IStops;
  using Item = IStop;
  using ItemClass = Stop;
  using Kind = StopType;
  static constexpr const CLSID& kClassId = CLSID_Stops;
  static constexpr CollectionType kCollectionType = ctStops;
  static constexpr const char16_t* kName = u"Stop Condition Collection";
  static constexpr const char* kUnknownKind = "Invalid stop type -- Can't add to Stops.";
  static constexpr bool kReportsMissingKind = false;
  static constexpr UINT kElementKey = pkStops;
  static constexpr UINT kItemKey = pkStop;
  static constexpr UINT kKindKey = pkStopType;
  static const ConditionKindRow* FindKind(LONG kind) noexcept { return FindStopKind(kind); }
};

template <class Traits>
class ConditionCollection final : public Collection<typename Traits::Interface> {
  using Item = typename Traits::Item;
  using ItemClass = typename Traits::ItemClass;
  using Kind = typename Traits::Kind;

 public:
  const CLSID& ClassId() const noexcept override { return Traits::kClassId; }
  HRESULT Init() override;

  // IStarts::ItemByType, IStops::ItemByType
  HRESULT get_ItemByType(Kind kind, Item** item) override;

  // IQvnPersist: element Starts or Stops holding each condition's element;
  // the reader hands each child to the condition of its kind and never adds
  // or removes one.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

  // ---- for the owners ----

  // A new condition of `kind`, whose parent is this collection's parent,
  // appended and numbered. `added` (may be null) gets a reference for the
  // caller. An unknown kind fails with VYX_E_INVALID_VALUE; a failing
  // creation appends nothing.
  HRESULT Add(LONG kind, Item** added);
  // The first condition of `kind`; null when there is none (nothing reported).
  CComPtr<Item> Find(LONG kind) const;
};

using Starts = ConditionCollection<StartsTraits>;
using Stops = ConditionCollection<StopsTraits>;

class StartChannels final : public Collection<IStartChannels> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_StartChannels; }
  HRESULT Init() override;

  // IStartChannels: appends a level, edge or latched start (kinds 7 to 14).
  HRESULT Add(IStart* start) override;
};

extern template class ConditionCollection<StartsTraits>;
extern template class ConditionCollection<StopsTraits>;

}  // namespace quendo
