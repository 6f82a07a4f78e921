/*
 * Gives an input channel of a unit or module with an option card its ranges, gain code and filter
 * settings, for the direct inputs and the Tqm10 family alike. FetchUnitOption finds which card is
 * fitted; Init hands that answer to SetRanges, and the filter properties ask again on each call,
 * so they follow the card reported at that moment. Cutoff and type are shared by a group of four
 * channels, so their puts store the value here and then pass it to the group through ForGroup,
 * while the two enable flags stay with the channel. Nothing reaches the hardware until
 * VqxSetOptions sends the stored values. Saving writes those values directly, and loading goes
 * back through the puts.
 */
#include "modules/option_channel.h"

#include <cmath>

#include "analog_inputs/direct_channel.h"
#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "conditions/condition_persist.h"
#include "errors/device_types.h"
#include "devices/hardware_api.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

constexpr UINT kFilterCardText = 110;
// Used by the gets and the enable puts of all kinds, and by the cutoff and type puts of the module
// kinds; the direct channel's cutoff and type puts take theirs from MessageText.
constexpr std::string_view kModuleFilterCardText =
    "You must first install a Tqm12 or Tqm13 filter card before using this property.";
constexpr FLOAT kLowestCutoff = 400.0f;
constexpr FLOAT kEllipticTop = 100000.0f;
constexpr FLOAT kLinearTop = 50000.0f;

bool IsFilterCard(TremoluxOption option) noexcept { return option == trxoTqm12 || option == trxoTqm13; }

// The cutoff a filter of that type takes: 400 Hz at least (also for a NaN),
// at most what the type allows.
FLOAT LimitCutoff(FLOAT hertz, LONG type) noexcept {
  // A type other than elliptic gets the lower top, so 60000 Hz stays as it is for elliptic and
  // becomes 50000 Hz for linear.
  const FLOAT top = type == oftElliptic ? kEllipticTop : kLinearTop;
  // The negated comparison is what catches a NaN: written as hertz < kLowestCutoff it would be
  // false for a NaN, and so would the test below, and the NaN would be returned.
  if (!(hertz >= kLowestCutoff)) return kLowestCutoff;
  return hertz > top ? top : hertz;
}

// The channel options a filter card takes, in the order they are sent.
struct FilterOption {
  LONG code;
  const char* failure;
};
// The order must match the `values` array in VqxSetOptions, which pairs the two by index.
constexpr FilterOption kFilterOptions[] = {
    {0, "Failed to set filter cutoff frequency."},
    {1, "Failed to set filter type."},
    {2, "Failed to enable/disable filter."},
    {3, "Failed to set enable/disable prefilter."},
};

}  // namespace

// Where the option is read depends on the input: a direct input asks the unit that is its parent,
// a Tqm10-family module answers for itself. Inputs of other types, and a null expansion, give
// trxoNone with S_OK, so callers treat them as having no card. `option` must not be null, since it
// is written before anything is checked.
HRESULT FetchUnitOption(IAnalogInput* expansion, TremoluxOption* option) noexcept {
  *option = trxoNone;
  if (!expansion) return S_OK;
  AnalogInputType type = aitUnknown;
  RETURN_IF_FAILED(expansion->get_AnalogInputType(&type));
  if (type == aitDirect) {
    CComPtr<IVyxBase> self;
    RETURN_IF_FAILED(expansion->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&self)));
    CComPtr<IVyxBase> device;
    RETURN_IF_FAILED(self->get_Parent(&device));
    CComPtr<ITremolux> unit;
    // A direct input without a parent, or under a device that is not an ITremolux, counts as
    // having no option rather than as a failure.
    if (!device || FAILED(device.QueryInterface(&unit))) return S_OK;
    return unit->get_Option(option);
  }
  if (type != aitTqm10 && type != aitTqm10A && type != aitTqm10H) return S_OK;
  CComPtr<ITremoOption> module;
  RETURN_IF_FAILED(expansion->QueryInterface(ITremoOption::iid, reinterpret_cast<void**>(&module)));
  return module->get_Option(option);
}

// ---- life ----

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::Init() {
  // The filter defaults below are stored directly and not through the puts, which would refuse
  // them without a filter card and would walk the group while channels are still being set up.
  RETURN_IF_FAILED(this->InitInputChannel());
  preFilter_ = 0;
  filter_ = 0;
  filterType_ = oftElliptic;
  cutoff_ = kLowestCutoff;
  if constexpr (kind == OptionChannelKind::TrxDirect) {
    // A direct input's channel is number 1 of its own expansion; ForGroup relies on this when it
    // takes item 1 of each input in the group.
    this->SetId(1);
    // Hardware edge starts are offered on the unit's first direct input only.
    const CComPtr<IAnalogInput> expansion = this->template ParentAs<IAnalogInput>();
    LONG index = 0;
    if (expansion && SUCCEEDED(expansion->get_Index(&index)) && index == 1) {
      RETURN_IF_FAILED(this->Core().StartConditions()->Add(sttHWEdgeRising, nullptr));
      RETURN_IF_FAILED(this->Core().StartConditions()->Add(sttHWEdgeFalling, nullptr));
    }
  }
  TremoluxOption option = trxoNone;
  // The ranges depend on the card, so the option is fetched before the range list is filled; a
  // failure to fetch it fails Init.
  RETURN_IF_FAILED(FetchUnitOption(this->template ParentAs<IAnalogInput>(), &option));
  return SetRanges(option);
}

// ---- ranges ----

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::SetRanges(TremoluxOption option) {
  // Refused before the selection or the list is touched, so an invalid option leaves the channel's
  // ranges as they were.
  if (option < trxoNone || option > trxoTqm13)
    return ReportModelError(VYX_E_INVALID_VALUE, identity, Identity::iid, "Invalid value of Option property");
  // The new set keeps the position of the range selected now.
  LONG keep = 1;
  CComPtr<IRange> selected;
  if (SUCCEEDED(this->Input().GetSelectedRange(&selected)) && selected) {
    // The position is kept, not the range itself: with the third range selected, the third range
    // of the new set is selected afterwards, whatever its type. Without a selection the first one
    // is taken.
    selected->get_Index(&keep);
    if (keep < 1) keep = 1;
  }
  // Having no selected range is normal here, so error information left by the calls above must not
  // reach the caller.
  SetErrorInfo(0, nullptr);
  // The local reference and the selection are both given up before the list is emptied, so neither
  // still points to a range that is being removed.
  selected.Release();
  this->Input().ClearSelectedRange();
  const OptionChannelTable& table = Table();
  // Options other than trxoNone and trxoPGA take the filter set, which after the check above
  // includes both filter cards.
  const std::span<const RangeType> set = option == trxoNone ? table.none : option == trxoPGA ? table.pga : table.filter;
  Ranges* ranges = this->Input().RangeList();
  if (!ranges) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(ranges->RemoveAll());
  for (RangeType type : set) {
    CComPtr<IRange> range;
    RETURN_IF_FAILED(ranges->AddRangeOfType(type, &range));
  }
  CComPtr<IRange> again;
  // A failure here is returned after the list has been replaced and the selection cleared, so the
  // channel then has its new ranges but none selected.
  RETURN_IF_FAILED(ranges->get_Item(keep, &again));
  return again->UseAsSelectedRange();
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::FetchGainCode(LONG* code) {
  // Looks the selected range type up in the kind's gain table. A type without a row gives code 0
  // and still S_OK, and if a type had several rows the last would win.
  if (!code) return VYX_E_NULL_POINTER;
  *code = 0;
  const RangeType type = this->Input().SelectedType();
  for (const OptionRangeRow& row : Table().gainCodes)
    if (row.type == type) *code = row.gainCode;
  return S_OK;
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  LONG code = 0;
  // The gain is derived from the code, so a type without a row yields the gain of code 0; a code
  // that OptionGain does not know is answered with VYX_E_INVALID_VALUE.
  RETURN_IF_FAILED(FetchGainCode(&code));
  return OptionGain(code, gain) ? S_OK : VYX_E_INVALID_VALUE;
}

// ---- the filter card ----

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::RequireFilterCard(std::string_view missingText) {
  // Failing to read the option is returned as it is; the precondition error is kept for an option
  // that was read and is not a filter card.
  TremoluxOption option = trxoNone;
  RETURN_IF_FAILED(FetchUnitOption(this->template ParentAs<IAnalogInput>(), &option));
  if (IsFilterCard(option)) return S_OK;
  return ReportModelError(VYX_E_PRECONDITION, CLSID_TremoOptionChannel, ITremoOptionChannel::iid, missingText);
}

// Calls `apply` on the channels that share one half of the card and stops at the first failure, so
// members visited earlier keep the new value. The direct kind visits this channel too, while the
// module kinds skip it; callers must therefore store their own value first.
template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
template <class Apply>
HRESULT OptionChannel<Identity, kind, identity, More...>::ForGroup(Apply&& apply) {
  const CComPtr<IAnalogInput> expansion = this->template ParentAs<IAnalogInput>();
  if (!expansion) return VYX_E_NULL_POINTER;
  if constexpr (kind == OptionChannelKind::TrxDirect) {
    // The direct inputs of the same half of the unit, this one's included.
    DeviceBaseChannel own = dbcUnknown;
    RETURN_IF_FAILED(expansion->get_BaseChannel(&own));
    // A base channel outside 1 to 4 is taken as the upper half: an input at channel 6 selects the
    // direct inputs at channels 5 to 8.
    const bool lowHalf = own >= dbcTremoluxChannel1 && own <= dbcTremoluxChannel4;
    CComPtr<IVyxBase> self;
    RETURN_IF_FAILED(expansion.QueryInterface(&self));
    CComPtr<IVyxBase> parent;
    RETURN_IF_FAILED(self->get_Parent(&parent));
    CComPtr<IDevice> device;
    if (!parent || FAILED(parent.QueryInterface(&device))) return VYX_E_NULL_POINTER;
    CComPtr<IAnalogInputs> inputs;
    RETURN_IF_FAILED(device->get_AnalogInputs(&inputs));
    LONG count = 0;
    RETURN_IF_FAILED(inputs->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IAnalogInput> input;
      RETURN_IF_FAILED(inputs->get_Item(i, &input));
      AnalogInputType type = aitUnknown;
      DeviceBaseChannel base = dbcUnknown;
      RETURN_IF_FAILED(input->get_AnalogInputType(&type));
      RETURN_IF_FAILED(input->get_BaseChannel(&base));
      const bool low = base >= dbcTremoluxChannel1 && base <= dbcTremoluxChannel4;
      const bool high = base >= dbcTremoluxChannel5 && base <= dbcTremoluxChannel8;
      // Inputs of other types and direct inputs of the other half are passed over, not treated as
      // errors.
      if (type != aitDirect || !(lowHalf ? low : high)) continue;
      CComPtr<IInputChannels> channels;
      RETURN_IF_FAILED(input->get_Channels(&channels));
      CComPtr<IInputChannel> channel;
      RETURN_IF_FAILED(channels->get_Item(1, &channel));
      CComPtr<_IIntTremoOptionChannel> member;
      RETURN_IF_FAILED(channel.QueryInterface(&member));
      RETURN_IF_FAILED(apply(member.Get()));
    }
    return S_OK;
  } else {
    // Channel numbers 1 to 4 or 5 to 8 of the module.
    LONG number = 0;
    RETURN_IF_FAILED(this->Core().GetChannelNumber(&number));
    // Channel 6 gives first = 5, so the loop visits 5, 7 and 8.
    const LONG first = number <= 4 ? 1 : 5;
    CComPtr<IInputChannels> channels;
    RETURN_IF_FAILED(expansion->get_Channels(&channels));
    for (LONG i = first; i < first + 4; ++i) {
      if (i == number) continue;
      CComPtr<IInputChannel> channel;
      RETURN_IF_FAILED(channels->get_Item(i, &channel));
      CComPtr<_IIntTremoOptionChannel> member;
      RETURN_IF_FAILED(channel.QueryInterface(&member));
      RETURN_IF_FAILED(apply(member.Get()));
    }
    return S_OK;
  }
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::get_PortFilterCutoff(FLOAT* hertz) {
  RETURN_IF_FAILED(RequireFilterCard(kModuleFilterCardText));
  return Deliver(hertz, cutoff_);
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::put_PortFilterCutoff(FLOAT hertz) {
  RETURN_IF_FAILED(RequireFilterCard(kind == OptionChannelKind::TrxDirect ? MessageText(kFilterCardText)
                                                                          : kModuleFilterCardText));
  // The card has one cutoff per group: the group takes the limited value.
  const FLOAT limited = LimitCutoff(hertz, filterType_);
  // Stored before the group is walked, so this channel keeps the value even if a member fails, and
  // the members get the limited value rather than the one passed in.
  cutoff_ = limited;
  return ForGroup([limited](_IIntTremoOptionChannel* member) { return member->SetFilterCutoff(limited); });
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::get_PortFilterType(OptionFilterType* type) {
  RETURN_IF_FAILED(RequireFilterCard(kModuleFilterCardText));
  return Deliver(type, static_cast<OptionFilterType>(filterType_.load()));
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::put_PortFilterType(OptionFilterType type) {
  RETURN_IF_FAILED(RequireFilterCard(kind == OptionChannelKind::TrxDirect ? MessageText(kFilterCardText)
                                                                          : kModuleFilterCardText));
  // Checked here rather than when sent, so that the unit never gets a type it lacks.
  if (type != oftElliptic && type != oftLinear)
    return ReportModelError(VYX_E_INVALID_VALUE, CLSID_TremoOptionChannel, ITremoOptionChannel::iid,
                            "Invalid value of FilterType property.");
  // Like the cutoff, the type is stored here before the group gets it.
  filterType_ = type;
  return ForGroup([type](_IIntTremoOptionChannel* member) { return member->SetFilterType(type); });
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::get_FilterEnabled(VARIANT_BOOL* enabled) {
  RETURN_IF_FAILED(RequireFilterCard(kModuleFilterCardText));
  return Deliver(enabled, static_cast<VARIANT_BOOL>(filter_.load()));
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::put_FilterEnabled(VARIANT_BOOL enabled) {
  RETURN_IF_FAILED(RequireFilterCard(kModuleFilterCardText));
  // Any nonzero value is stored as 1, so the get returns 1 for VARIANT_TRUE (-1) as well. The flag
  // belongs to this channel alone and is not passed to the group.
  filter_ = enabled ? 1 : 0;
  return S_OK;
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::get_PreFilterEnabled(VARIANT_BOOL* enabled) {
  RETURN_IF_FAILED(RequireFilterCard(kModuleFilterCardText));
  return Deliver(enabled, static_cast<VARIANT_BOOL>(preFilter_.load()));
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::put_PreFilterEnabled(VARIANT_BOOL enabled) {
  RETURN_IF_FAILED(RequireFilterCard(kModuleFilterCardText));
  preFilter_ = enabled ? 1 : 0;
  return S_OK;
}

// Sends the four stored filter settings to this channel on the unit behind `handle`. Without a
// filter card there is nothing to send and the answer is S_OK, so it may be called whatever option
// is fitted.
template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::VqxSetOptions(LONG handle) {
  TremoluxOption option = trxoNone;
  RETURN_IF_FAILED(FetchUnitOption(this->template ParentAs<IAnalogInput>(), &option));
  if (!IsFilterCard(option)) return S_OK;
  // Read once, so that the type checked and the type sent are the same even if a put changes it in
  // between.
  const LONG type = filterType_;
  // A stored type the card lacks is refused before anything is sent.
  if (type != oftElliptic && type != oftLinear)
    return ReportModelError(VYX_E_INVALID_VALUE, CLSID_TremoOptionChannel, ITremoOptionChannel::iid,
                            "Invalid value of FilterType property.");
  LONG hw = 0;
  RETURN_IF_FAILED(this->FetchVqxChannel(&hw));
  // The values are in the order of kFilterOptions: a linear filter at 1000 Hz, enabled, without
  // prefilter, gives 1000, 1, 1 and 0 for codes 0 to 3.
  const FLOAT values[] = {cutoff_.load(), type == oftLinear ? 1.0f : 0.0f, filter_ ? 1.0f : 0.0f,
                          preFilter_ ? 1.0f : 0.0f};
  for (std::size_t i = 0; i < std::size(kFilterOptions); ++i) {
    // The first refused option ends the loop with its own message; options sent before it are not
    // taken back.
    if (Hardware().vyxSetOption(handle, hw, 0, kFilterOptions[i].code, values[i]) != VYX_ERROR_NONE)
      return ReportModelError(VYX_E_SETUP_FAILED, CLSID_TremoOptionChannel, ITremoOptionChannel::iid,
                              kFilterOptions[i].failure);
  }
  return S_OK;
}

// ---- persistence ----

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  // The input channel's own node comes first and the filter settings are added to it. They are
  // written from the stored values without asking for a card, so saving also works when none is
  // fitted.
  RETURN_IF_FAILED(this->Input().WriteNode(document, node));
  const struct {
    UINT key;
    CComVariant value;
  } attributes[] = {
      {pkPortFilterCutoff, CComVariant(cutoff_.load())},
      {pkPortFilterType, CComVariant(filterType_.load())},
      {pkFilterEnabled, CComVariant(static_cast<SHORT>(filter_.load()))},
      {pkPreFilterEnabled, CComVariant(static_cast<SHORT>(preFilter_.load()))},
  };
  for (const auto& attribute : attributes) {
    const HRESULT hr = WriteKeyProperty(*node, attribute.key, attribute.value);
    // The node is released and cleared on a failure, so the caller never receives one with only
    // part of the settings.
    if (FAILED(hr)) {
      (*node)->Release();
      *node = nullptr;
      return hr;
    }
  }
  return S_OK;
}

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
HRESULT OptionChannel<Identity, kind, identity, More...>::ConsumeOwnNode(IUnknown* node) {
  // The common channel state is read first, and a failure there ends the load before the filter
  // settings are touched.
  RETURN_IF_FAILED(this->Input().ReadNode(node));
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  // Through the puts; without a filter card they are refused and stay as
  // they are (the writer writes them all the same). Values of no kind this
  // system writes refuse the file.
  const SavedElement saved(own, identity, IQvnPersist::iid);
  static constexpr LONG kFilterTypes[] = {oftElliptic, oftLinear};
  // Turns a put's refusal into S_OK, so that a file saved with a filter card still loads without
  // one. Failures that Apply itself finds in the saved value are not covered and end the load.
  const auto ignoreRefusal = [](HRESULT hr) {
    IgnoreFailure(hr);
    return S_OK;
  };
  // No domain is needed for the cutoff because the put limits it, whereas type and flags are
  // checked against the values allowed for them.
  RETURN_IF_FAILED(saved.Apply<FLOAT>(pkPortFilterCutoff, SavedDomain::Any(),
                                      [&](FLOAT cutoff) { return ignoreRefusal(put_PortFilterCutoff(cutoff)); }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkPortFilterType, SavedDomain::OneOf(kFilterTypes), [&](LONG type) {
    return ignoreRefusal(put_PortFilterType(static_cast<OptionFilterType>(type)));
  }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkFilterEnabled, kSavedOneFlag, [&](LONG flag) {
    return ignoreRefusal(put_FilterEnabled(static_cast<VARIANT_BOOL>(flag)));
  }));
  RETURN_IF_FAILED(saved.Apply<LONG>(pkPreFilterEnabled, kSavedOneFlag, [&](LONG flag) {
    return ignoreRefusal(put_PreFilterEnabled(static_cast<VARIANT_BOOL>(flag)));
  }));
  // Refused puts may have left error information behind, which must not accompany the S_OK
  // returned here.
  SetErrorInfo(0, nullptr);
  return S_OK;
}

// ---- the direct channel ----

HRESULT TrxDirectAIChannel::get_DifferentialMode(VARIANT_BOOL* differential) {
  // Answers 1 without any stored state; the matching put keeps nothing either and only returns
  // what CheckDirectDifferential decides for this device type.
  return Deliver(differential, 1);
}

HRESULT TrxDirectAIChannel::put_DifferentialMode(VARIANT_BOOL differential) {
  return CheckDirectDifferential(*this, Core().FetchDeviceType(), differential);
}

// The member templates are defined in this source file, so other sources can link only to the
// kinds instantiated here; a new kind needs its own line.
template class OptionChannel<ITqm10Channel, OptionChannelKind::Tqm10, CLSID_Tqm10Channel>;
template class OptionChannel<ITqm10HChannel, OptionChannelKind::Tqm10H, CLSID_Tqm10HChannel>;
template class OptionChannel<ITqm10AChannel, OptionChannelKind::Tqm10A, CLSID_Tqm10AChannel>;
template class OptionChannel<ITrxDirectAIChannel, OptionChannelKind::TrxDirect, CLSID_TrxDirectAIChannel,
                             IDirectAIChannel>;

}  // namespace quendo
