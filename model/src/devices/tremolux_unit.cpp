// What the Tremolux units add to the common device: the pre-start rate, the
// option card (whose ranges the direct channels follow), the unit's own
// clock divisor, the rule by which they take analog inputs, and the two
// settings they add to the saved device.
#include <cmath>

#include "analog_inputs/inputs_of_type.h"
#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "devices/device.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/channels.h"

namespace quendo {
namespace {

// Holds the Tremolux settings of a device, checks each change and decides which of them apply when
// the device runs. InitTremolux sets the defaults, and the setters refuse a bad value before
// storing anything. PreStartRate and ArmClockDivisor then pick between these settings and the
// general ones by model. Saving covers the option and the pre-start rate, and loading sends them
// back through the same setters, so a saved value meets the same checks as a client's.
constexpr UINT kOptionNotValidText = 113;
constexpr UINT kUnitClockDividerText = 109;
constexpr LONG kMaxUnitClockDivisor = 255;
// In hertz: 1e9 is the 1000 MHz that the refusal text names.
constexpr FLOAT kMaxPreStartScanRate = 1e9f;

// The models whose interface carries the unit clock divisor, and its identity.
struct DivisorModel {
  DeviceType type;
  const IID* iid;
};
// A model not listed here has its divisor errors reported under ITremolux.
constexpr DivisorModel kDivisorModels[] = {
    {dtTremolux516, &ITremolux516::iid},
    {dtTremolux512A, &ITremolux512A::iid},
    {dtTremolux516A, &ITremolux516A::iid},
};

HRESULT ReportTremolux(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Tremolux, ITremolux::iid, text);
}

}  // namespace

bool Device::IsTremoluxModel() const noexcept {
  const LONG type = model_.type;
  return type == dtTremolux512 || type == dtTremolux512H || IsTremolux516Family(type);
}

// Reads model_.type to choose the option, so the model must be set first.
void Device::InitTremolux() noexcept {
  preStartScanRate_ = 100.0f;
  enablePreStartScanRate_ = 0;
  // The /516 family carries the programmable-gain option from the factory.
  option_ = IsTremolux516Family(model_.type) ? trxoPGA : trxoNone;
  unitClockDivisor_ = 1;
}

HRESULT Device::get_EnablePreStartScanRate(VARIANT_BOOL* enabled) {
  return Deliver(enabled, enablePreStartScanRate_);
}

HRESULT Device::put_EnablePreStartScanRate(VARIANT_BOOL enabled) {
  // Any non-zero value in the low 16 bits counts as on: VARIANT_TRUE, -1, masks to 0xFFFF and is
  // stored as 1.
  enablePreStartScanRate_ = (enabled & 0xFFFF) != 0 ? 1 : 0;
  return S_OK;
}

HRESULT Device::get_PreStartScanRate(FLOAT* rate) {
  return Deliver(rate, preStartScanRate_);
}

HRESULT Device::put_PreStartScanRate(FLOAT rate) {
  // Written so that a NaN is refused too.
  if (!(rate > 0.0f && rate <= kMaxPreStartScanRate))
    return ReportTremolux(VYX_E_RATE_OUT_OF_RANGE, "PreStartScanRate must be between 0 and 1000Mhz");
  // Zero has been refused by now, while exactly 1e9 is accepted.
  preStartScanRate_ = rate;
  return S_OK;
}

HRESULT Device::get_MinPreStartScanRate(FLOAT* rate) {
  if (!rate) return VYX_E_NULL_POINTER;
  CComPtr<IConfig> config;
  // The limits come from the device's configuration at each call; nothing is cached.
  RETURN_IF_FAILED(FetchConfig(config));
  return config->get_MinScanRate(rate);
}

HRESULT Device::get_MaxPreStartScanRate(FLOAT* rate) {
  if (!rate) return VYX_E_NULL_POINTER;
  CComPtr<IConfig> config;
  RETURN_IF_FAILED(FetchConfig(config));
  return config->get_MaxScanRate(rate);
}

HRESULT Device::get_Option(TremoluxOption* option) {
  return Deliver(option, static_cast<TremoluxOption>(option_));
}

HRESULT Device::put_Option(TremoluxOption option) {
  if (model_.type == dtTremolux512) {
    // The /512 has no programmable-gain option.
    if (option == trxoPGA) return ReportTremolux(VYX_E_NOT_SUPPORTED_BY_DEVICE, MessageText(kOptionNotValidText));
    if (option < trxoNone || option > trxoTqm13) return ReportTremolux(VYX_E_INVALID_VALUE, "Invalid value of Option property");
  } else {
    // Tested before the range so that it gets the "not supported" code; the range test alone would
    // call it an invalid value.
    if (option == trxoNone) return ReportTremolux(VYX_E_NOT_SUPPORTED_BY_DEVICE, MessageText(kOptionNotValidText));
    if (option < trxoPGA || option > trxoTqm13) return ReportTremolux(VYX_E_INVALID_VALUE, "Invalid value of Option property");
  }
  option_ = option;
  // Every direct channel rebuilds its ranges for the card now fitted.
  return ForEachInputOfType(analogInputs_, aitDirect, [&](IAnalogInput* input) -> HRESULT {
    CComPtr<IInputChannels> channels;
    RETURN_IF_FAILED(input->get_Channels(&channels));
    CComPtr<IInputChannel> channel;
    // Item 1 is the first channel; the ranges are set through it alone for each direct input.
    RETURN_IF_FAILED(channels->get_Item(1, &channel));
    CComPtr<_IIntTremoOptionChannel> optionChannel;
    RETURN_IF_FAILED(channel.QueryInterface(&optionChannel));
    return optionChannel->SetRanges(option);
  });
}

HRESULT Device::PutUnitClockDivisor(LONG divisor) {
  if (divisor < 1 || divisor > kMaxUnitClockDivisor) {
    // The error names the interface the client used: a dtTremolux516A reports ITremolux516A, and
    // an unlisted model keeps this default.
    const IID* iid = &ITremolux::iid;
    for (const DivisorModel& model : kDivisorModels)
      if (model.type == model_.type) iid = model.iid;
    return ReportModelError(VYX_E_OUT_OF_RANGE, ClassId(), *iid, MessageText(kUnitClockDividerText));
  }
  unitClockDivisor_ = divisor;
  return S_OK;
}

// Direct inputs need one of the eight front channels, and every other type needs the expansion
// port. The range test relies on the channel constants being consecutive.
HRESULT Device::ValidateTremoluxInput(AnalogInputType type, DeviceBaseChannel baseChannel) {
  if (type == aitDirect) {
    if (baseChannel < dbcTremoluxChannel1 || baseChannel > dbcTremoluxChannel8)
      return ReportTremolux(VYX_E_INVALID_VALUE, "Tremolux direct channels must be between 1 and 8.");
    return S_OK;
  }
  if (baseChannel != dbcTremoluxExpansionPort) {
    return ReportTremolux(VYX_E_DEVICE_INFO,
                          "Tremolux expansion modules can only be attached to the expansion port on the rear on the "
                          "machine.");
  }
  return S_OK;
}

// With the pre-start rate at its default of 100 and a scan rate of 5000, this gives 100 on a
// Tremolux with the setting enabled, and 5000 otherwise.
FLOAT Device::PreStartRate(FLOAT scanRate) const noexcept {
  return IsTremoluxModel() && enablePreStartScanRate_ ? preStartScanRate_ : scanRate;
}

// Other models use the external clock divisor in its place.
LONG Device::ArmClockDivisor() const noexcept { return IsTremoluxModel() ? unitClockDivisor_ : externalClockDivisor_; }

// The enable flag and the clock divisor are not written here.
HRESULT Device::WriteTremoluxSettings(IQvnPersistNode* node) {
  RETURN_IF_FAILED(WriteKeyProperty(node, pkTremoOption, CComVariant(option_)));
  return WriteKeyProperty(node, pkPreStartScanRate, CComVariant(preStartScanRate_));
}

HRESULT Device::ReadTremoluxSettings(const SavedElement& saved) {
  RETURN_IF_FAILED(saved.Apply<LONG>(pkTremoOption, SavedDomain::Any(), [&](LONG option) {
    // An unchanged option skips put_Option, and with it the rebuilding of every direct channel's
    // ranges.
    return option == option_ ? S_OK : put_Option(static_cast<TremoluxOption>(option));
  }));
  // Reached only if the option was applied without failure.
  return saved.Apply<FLOAT>(pkPreStartScanRate, SavedDomain::Any(),
                            [&](FLOAT rate) { return put_PreStartScanRate(rate); });
}

}  // namespace quendo
