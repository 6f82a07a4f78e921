// The direct channels of the Ostrane boards, the Pelmora units and the PC
// cards: an input channel with a differential-mode flag, the ranges, gain
// codes and gain factors of its device family and the differential bit in
// its scan flags. The three classes differ only in their identities.
#pragma once

#include <functional>

#include <atomic>

#include "analog_inputs/direct_channel_rules.h"
#include "analog_inputs/input_channel.h"
#include "base/deliver.h"
#include "com/error_info.h"
#include "quendo/direct_inputs.h"

namespace quendo {

// The steps of the DifferentialMode put after the equality test: the device
// family, the base channel and its partner. S_OK when `differential` may be stored.
HRESULT CheckDirectDifferential(VyxObject& channel, DeviceType device, VARIANT_BOOL differential) noexcept;
// The expansion's UpdateABCs after a change of the flag.
HRESULT RefreshExpansionPlaces(VyxObject& channel) noexcept;
// The device's own DifferentialMode into `differential`.
HRESULT FetchDeviceDiffMode(VyxObject& channel, bool* differential) noexcept;
// The saved flag; false when it is absent or unreadable.
// The saved flag (1 or 0) handed to `put`; a value other than those, or one
// `put` refuses, refuses the load.
HRESULT ReadDifferentialMode(IUnknown* node, const CLSID& identity,
                             const std::function<HRESULT(VARIANT_BOOL)>& put) noexcept;
HRESULT WriteDifferentialMode(IQvnPersistNode* node, SHORT differential) noexcept;

// `Extra` is IDirectAIChannel where the own interface does not derive from it.
template <class Own, const CLSID& Id, class... Extra>
class DirectAIChannel final : public InputChannel<Own, _IIntDirectAIChannel, Extra...> {
  using Common = InputChannel<Own, _IIntDirectAIChannel, Extra...>;

 public:
  const CLSID& ClassId() const noexcept override { return Id; }

  HRESULT Init() override {
    const HRESULT common = this->InitInputChannel();
    this->Core().SetChannelWord(0);
    if (FAILED(common)) return common;
    const DeviceType device = this->Core().FetchDeviceType();
    switch (DirectDiffModeAtInit(device)) {
      case DiffModeAtInit::kSingleEnded:
        differential_ = 0;
        break;
      case DiffModeAtInit::kFromDevice: {
        bool fromDevice = false;
        RETURN_IF_FAILED(FetchDeviceDiffMode(*this, &fromDevice));
        differential_ = fromDevice ? 1 : 0;
        break;
      }
      case DiffModeAtInit::kUnchanged:
        break;
    }
    this->Input().KeepFormerRangePositions(DirectChannelFormerRangeCount(device));
    return this->AddRanges(DirectChannelRanges(device));
  }

  // IDirectAIChannel
  HRESULT get_DifferentialMode(VARIANT_BOOL* differential) override {
    return Deliver(differential, differential_);
  }
  HRESULT put_DifferentialMode(VARIANT_BOOL differential) override {
    // Compared as stored: the COM TRUE (-1) never equals a stored 1.
    if (differential == differential_) return S_OK;
    RETURN_IF_FAILED(CheckDirectDifferential(*this, this->Core().FetchDeviceType(), differential));
    differential_ = differential ? 1 : 0;
    return RefreshExpansionPlaces(*this);
  }
  // _IIntDirectAIChannel
  HRESULT SetDiffMode(VARIANT_BOOL differential) override {
    differential_ = differential ? 1 : 0;
    return S_OK;
  }

  // _IIntScannableOps (the conditions reach them through _IIntConditionChannel)
  HRESULT FetchScanFlags(LONG* flags) override {
    RETURN_IF_FAILED(Common::FetchScanFlags(flags));
    if (differential_ == 1) *flags |= 8;
    return S_OK;
  }
  HRESULT FetchGainCode(LONG* code) override {
    return Deliver(code, DirectGainCode(this->Core().FetchDeviceType(), this->Input().SelectedType()));
  }
  // The gain factor is the gain of the channel's code in its family.
  HRESULT FetchGain(FLOAT* gain) override { return this->FetchGainMultiplier(gain); }

  // IQvnPersist: the input channel's element with the flag.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    RETURN_IF_FAILED(this->Input().WriteNode(document, node));
    const HRESULT hr = WriteDifferentialMode(*node, differential_);
    if (FAILED(hr)) {
      (*node)->Release();
      *node = nullptr;
    }
    return hr;
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override {
    RETURN_IF_FAILED(this->Input().ReadNode(node));
    // Through the put, so its rules apply: what it refuses refuses the file.
    return ReadDifferentialMode(node, Id, [&](VARIANT_BOOL differential) {
      VARIANT_BOOL now = VARIANT_FALSE;
      RETURN_IF_FAILED(get_DifferentialMode(&now));
      return (now != 0) == (differential != 0) ? S_OK : put_DifferentialMode(differential);
    });
  }

 protected:
  std::span<const FLOAT> GainsByCode() override { return DirectGains(this->Core().FetchDeviceType()); }

 private:
  std::atomic<SHORT> differential_{0};
};

using Vyx2000DirectAIChannel = DirectAIChannel<IVyx2000DirectAIChannel, CLSID_Vyx2000DirectAIChannel>;
using Vyx100DirectAIChannel = DirectAIChannel<IVyx100DirectAIChannel, CLSID_Vyx100DirectAIChannel, IDirectAIChannel>;
using Vyx200DirectAIChannel = DirectAIChannel<IVyx200DirectAIChannel, CLSID_Vyx200DirectAIChannel, IDirectAIChannel>;

}  // namespace quendo
