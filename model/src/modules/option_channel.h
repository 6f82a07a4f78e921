// The Tremolux option channels: the unit's direct channels and the channels
// of the Tqm10, Tqm10H and Tqm10A modules. Their ranges follow the option
// card fitted to the unit (direct channels) or to the module, and a filter
// card (Tqm12, Tqm13) gives them filter settings, sent at arm time. One
// class template; a row of the option tables (option_tables.cpp) is what
// tells the four classes apart.
#pragma once

#include <atomic>
#include <span>

#include "analog_inputs/input_channel.h"
#include "quendo/direct_inputs.h"
#include "quendo/modules_tqm.h"

namespace quendo {

// The range sets and gain codes of one option-channel class.
struct OptionRangeRow {
  RangeType type;
  LONG gainCode;
};
struct OptionChannelTable {
  // The ranges offered without an option card, with the programmable-gain
  // card and with a filter card (Tqm11 .. Tqm13), in offering order.
  std::span<const RangeType> none;
  std::span<const RangeType> pga;
  std::span<const RangeType> filter;
  std::span<const OptionRangeRow> gainCodes;  // every type not listed: code 0
};

enum class OptionChannelKind : unsigned char { Tqm10, Tqm10H, Tqm10A, TrxDirect };

// The table of a class on a device (a direct channel of a Tremolux/512
// offers what a Tqm10 channel offers).
const OptionChannelTable& OptionTableOf(OptionChannelKind kind, DeviceType device) noexcept;
// The gain factor of a gain code of the option channels; false beyond the table.
bool OptionGain(LONG gainCode, FLOAT* gain) noexcept;

// What the classes share, without the template: the option in force for a
// channel of `expansion` (the unit's for a direct input, the module's for a
// Tqm10 kind, none for anything else).
HRESULT FetchUnitOption(IAnalogInput* expansion, TremoluxOption* option) noexcept;

template <class Identity, OptionChannelKind kind, const CLSID& identity, class... More>
class OptionChannel : public InputChannel<Identity, _IIntTremoOptionChannel, More...> {
 public:
  const CLSID& ClassId() const noexcept override { return identity; }
  HRESULT Init() override;

  // ITremoOptionChannel: the filter card's settings.
  HRESULT get_PortFilterCutoff(FLOAT* hertz) override;
  HRESULT put_PortFilterCutoff(FLOAT hertz) override;
  HRESULT get_PortFilterType(OptionFilterType* type) override;
  HRESULT put_PortFilterType(OptionFilterType type) override;
  HRESULT get_FilterEnabled(VARIANT_BOOL* enabled) override;
  HRESULT put_FilterEnabled(VARIANT_BOOL enabled) override;
  HRESULT get_PreFilterEnabled(VARIANT_BOOL* enabled) override;
  HRESULT put_PreFilterEnabled(VARIANT_BOOL enabled) override;

  // _IIntTremoOptionChannel
  HRESULT SetRanges(TremoluxOption option) override;
  HRESULT SetFilterCutoff(FLOAT hertz) override {
    cutoff_ = hertz;
    return S_OK;
  }
  HRESULT SetFilterType(OptionFilterType type) override {
    filterType_ = type;
    return S_OK;
  }

  // _IIntScannable and _IIntScannableOps
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT VqxSetOptions(LONG handle) override;

  // IQvnPersist: the input channel's element with the four filter settings.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 protected:
  // Whether a filter card is fitted; refused with the class's text when not.
  HRESULT RequireFilterCard(std::string_view missingText);
  // The direct channels hand a group setting to every direct input of
  // their half of the unit; the module channels to their own group of four.
  template <class Apply>
  HRESULT ForGroup(Apply&& apply);
  const OptionChannelTable& Table() const noexcept { return OptionTableOf(kind, this->Core().FetchDeviceType()); }

  std::atomic<LONG> preFilter_{0};
  std::atomic<LONG> filter_{0};
  std::atomic<LONG> filterType_{oftElliptic};
  std::atomic<FLOAT> cutoff_{400.0f};
};

// The direct channel of a Tremolux unit also answers IDirectAIChannel: it
// is always wired differentially.
class TrxDirectAIChannel final
    : public OptionChannel<ITrxDirectAIChannel, OptionChannelKind::TrxDirect, CLSID_TrxDirectAIChannel,
                           IDirectAIChannel> {
 public:
  HRESULT get_DifferentialMode(VARIANT_BOOL* differential) override;
  HRESULT put_DifferentialMode(VARIANT_BOOL differential) override;
};

using Tqm10Channel = OptionChannel<ITqm10Channel, OptionChannelKind::Tqm10, CLSID_Tqm10Channel>;
using Tqm10HChannel = OptionChannel<ITqm10HChannel, OptionChannelKind::Tqm10H, CLSID_Tqm10HChannel>;
using Tqm10AChannel = OptionChannel<ITqm10AChannel, OptionChannelKind::Tqm10A, CLSID_Tqm10AChannel>;

extern template class OptionChannel<ITqm10Channel, OptionChannelKind::Tqm10, CLSID_Tqm10Channel>;
extern template class OptionChannel<ITqm10HChannel, OptionChannelKind::Tqm10H, CLSID_Tqm10HChannel>;
extern template class OptionChannel<ITqm10AChannel, OptionChannelKind::Tqm10A, CLSID_Tqm10AChannel>;
extern template class OptionChannel<ITrxDirectAIChannel, OptionChannelKind::TrxDirect, CLSID_TrxDirectAIChannel,
                                    IDirectAIChannel>;

}  // namespace quendo
