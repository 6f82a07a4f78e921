// The Tremolux option modules Tqm10, Tqm10H and Tqm10A: eight voltage
// channels whose ranges follow the option card fitted to the module. The
// option is kept by the module, handed to its channels whenever it changes
// and saved with it. The Tqm10A carries the programmable-gain card from the
// factory and has a filter flag that belongs to that card.
#pragma once

#include <atomic>

#include "analog_inputs/analog_input.h"
#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "conditions/condition_persist.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/modules_tqm.h"

namespace quendo {

// How a module class takes options: the option it cannot carry, its
// initial option, and the text of a value outside the enumeration.
struct OptionModuleRule {
  TremoluxOption refused;
  TremoluxOption initial;
  const char* invalidText;
};
inline constexpr OptionModuleRule kNoPgaModule{trxoPGA, trxoNone, "Invalid value of Option property"};
inline constexpr OptionModuleRule kPgaModule{trxoNone, trxoPGA, "Invalid value of Option property."};

template <class Own, class OwnChannels, const CLSID& Identity, const OptionModuleRule& rule>
class OptionModule : public AnalogInput<Own, OwnChannels, Identity, ITremoOption> {
  using Base = AnalogInput<Own, OwnChannels, Identity, ITremoOption>;

 public:
  using Base::Base;

  HRESULT get_Option(TremoluxOption* option) override {
    return Deliver(option, static_cast<TremoluxOption>(option_.load()));
  }

  // The option is stored, then every channel rebuilds its ranges; the
  // first channel that cannot is the answer (those before keep theirs).
  HRESULT put_Option(TremoluxOption option) override {
    if (option == rule.refused) return ReportModelError(VYX_E_NOT_SUPPORTED_BY_DEVICE, Identity, Own::iid);
    if (option < trxoNone || option > trxoTqm13)
      return ReportModelError(VYX_E_INVALID_VALUE, Identity, Own::iid, rule.invalidText);
    pgaFilter_ = option == trxoPGA ? 1 : 0;
    option_ = option;
    CComPtr<IInputChannels> channels;
    RETURN_IF_FAILED(this->get_Channels(&channels));
    LONG count = 0;
    RETURN_IF_FAILED(channels->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IInputChannel> channel;
      RETURN_IF_FAILED(channels->get_Item(i, &channel));
      CComPtr<_IIntTremoOptionChannel> optionChannel;
      RETURN_IF_FAILED(channel.QueryInterface(&optionChannel));
      RETURN_IF_FAILED(optionChannel->SetRanges(option));
    }
    return S_OK;
  }

  // The expansion's element with the option.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    RETURN_IF_FAILED(Base::CreateOwnNode(document, node));
    const HRESULT hr = WriteKeyProperty(*node, pkTremoOption, CComVariant(option_.load()));
    if (FAILED(hr)) {
      (*node)->Release();
      *node = nullptr;
    }
    return hr;
  }
  // The element is read twice around the option, so that the saved
  // selected ranges are applied to the range set of the saved option.
  HRESULT ConsumeOwnNode(IUnknown* node) override {
    {
      // A first pass, before the saved option brought its ranges: what it
      // cannot apply yet is no refusal of the file.
      const LoadRefusalScope firstPass;
      IgnoreFailure(Base::ConsumeOwnNode(node));
    }
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    const SavedElement saved(own, this->ClassId(), IQvnPersist::iid);
    RETURN_IF_FAILED(saved.Apply<LONG>(pkTremoOption, SavedDomain::Any(), [&](LONG option) {
      return option == option_ ? S_OK : put_Option(static_cast<TremoluxOption>(option));
    }));
    SetErrorInfo(0, nullptr);
    return Base::ConsumeOwnNode(node);
  }

 protected:
  std::atomic<LONG> option_{rule.initial};
  std::atomic<LONG> pgaFilter_{rule.initial == trxoPGA ? 1 : 0};
};

using Tqm10 = OptionModule<ITqm10, ITqm10Channels, CLSID_Tqm10, kNoPgaModule>;
using Tqm10H = OptionModule<ITqm10H, ITqm10HChannels, CLSID_Tqm10H, kNoPgaModule>;

class Tqm10A final : public OptionModule<ITqm10A, ITqm10AChannels, CLSID_Tqm10A, kPgaModule> {
 public:
  using OptionModule::OptionModule;
  HRESULT get_PGAFilterEnabled(VARIANT_BOOL* enabled) override {
    RETURN_IF_FAILED(RequirePga());
    return Deliver(enabled, static_cast<VARIANT_BOOL>(pgaFilter_.load()));
  }
  HRESULT put_PGAFilterEnabled(VARIANT_BOOL enabled) override {
    RETURN_IF_FAILED(RequirePga());
    pgaFilter_ = enabled ? 1 : 0;
    return S_OK;
  }

 private:
  HRESULT RequirePga() const noexcept {
    constexpr UINT kPgaText = 111;
    if (option_ == trxoPGA) return S_OK;
    return ReportModelError(VYX_E_PRECONDITION, CLSID_Tqm10A, ITqm10A::iid, MessageText(kPgaText));
  }
};

}  // namespace quendo
