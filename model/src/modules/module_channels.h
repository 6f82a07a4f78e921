// The channel classes of the Tremolux modules: the option channels
// (option_channel.h), the Tqm15's 5B channel, and the Tqm14, Tqm16 and
// Tqm18 channels with their settings, ranges, gains and channel options.
#pragma once

#include <atomic>

#include "analog_inputs/input_channel.h"
#include "cards/card_channels.h"
#include "modules/option_channel.h"
#include "quendo/modules_tqm.h"

namespace quendo {

using Tqm15Channel = FiveBChannel<ITqm15Channel, 15, CLSID_Tqm15Channel, true>;
extern template class FiveBChannel<ITqm15Channel, 15, CLSID_Tqm15Channel, true>;

// ---- Tqm14 ----

class Tqm14Channel final : public InputChannel<ITqm14Channel, _IIntTqm14Channel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Tqm14Channel; }
  HRESULT Init() override;
  HRESULT get_FilterLP(Tqm14FilterMode* mode) override;
  HRESULT put_FilterLP(Tqm14FilterMode mode) override;
  HRESULT get_FilterLPCutoff(FLOAT* hertz) override;
  HRESULT put_FilterLPCutoff(FLOAT hertz) override;
  HRESULT get_FilterHPCutoff(Tqm14FilterCutoff* cutoff) override;
  HRESULT put_FilterHPCutoff(Tqm14FilterCutoff cutoff) override;
  HRESULT get_SourceLevel(Tqm14SourceLevel* level) override;
  HRESULT put_SourceLevel(Tqm14SourceLevel level) override;
  HRESULT SetSourceLevel(Tqm14SourceLevel level) override {
    sourceLevel_ = level;
    return S_OK;
  }
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT VqxSetOptions(LONG handle) override;
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 private:
  // The channel that shares this one's current source (1-2, 3-4, 5-6, 7-8).
  HRESULT Partner(CComPtr<_IIntTqm14Channel>& partner);
  std::atomic<LONG> filterLP_{wfmBypass};
  std::atomic<FLOAT> filterLPCutoff_{100000.0f};
  std::atomic<LONG> filterHPCutoff_{wfc100mHz};
  std::atomic<LONG> sourceLevel_{wsl2mA};
};

// ---- Tqm16 ----

// The amplifier codes of a Tqm16 range; false for a type the module lacks.
bool Tqm16Codes(RangeType type, LONG* pgaCode, LONG* iagCode) noexcept;
// The gains of the two amplifiers by code.
FLOAT Tqm16IagGain(LONG code) noexcept;
FLOAT Tqm16PgaGain(LONG code) noexcept;

class Tqm16Channel final : public InputChannel<ITqm16Channel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Tqm16Channel; }
  HRESULT Init() override;
  HRESULT get_BridgeTypeSetting(Tqm16BridgeType* type) override;
  HRESULT put_BridgeTypeSetting(Tqm16BridgeType type) override;
  HRESULT get_CouplingSetting(Tqm16Coupling* coupling) override;
  HRESULT put_CouplingSetting(Tqm16Coupling coupling) override;
  HRESULT get_ExcitationVoltageSetting(Tqm16ExcitationVoltage* voltage) override;
  HRESULT put_ExcitationVoltageSetting(Tqm16ExcitationVoltage voltage) override;
  HRESULT get_LPFModeSetting(Tqm16LPFMode* mode) override;
  HRESULT put_LPFModeSetting(Tqm16LPFMode mode) override;
  HRESULT get_InverterEnabledSetting(VARIANT_BOOL* enabled) override;
  HRESULT put_InverterEnabledSetting(VARIANT_BOOL enabled) override;
  HRESULT get_SSHEnabledSetting(VARIANT_BOOL* enabled) override;
  HRESULT put_SSHEnabledSetting(VARIANT_BOOL enabled) override;
  HRESULT get_OffsetVoltageSetting(FLOAT* volts) override;
  HRESULT put_OffsetVoltageSetting(FLOAT volts) override;
  // The unit's own gain stays at code 0: the module's amplifiers do the gain.
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT VqxSetOptions(LONG handle) override;
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 private:
  HRESULT PutChoice(std::atomic<LONG>& field, LONG value, LONG last, const char* refusal);
  std::atomic<LONG> bridge_{wbtFullBridge};
  std::atomic<LONG> coupling_{wcDC};
  std::atomic<LONG> excitation_{wev10V};
  std::atomic<LONG> lpfMode_{wlmBypassed};
  std::atomic<LONG> inverter_{0};
  std::atomic<LONG> ssh_{0};
  std::atomic<FLOAT> offset_{0.0f};
};

// ---- Tqm18 ----

class Tqm18Channel final : public InputChannel<ITqm18Channel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Tqm18Channel; }
  HRESULT Init() override;
  HRESULT get_FilterLP(Tqm18LPFfilterMode* mode) override;
  HRESULT put_FilterLP(Tqm18LPFfilterMode mode) override;
  HRESULT get_FilterLPCutoff(Tqm18LPFfilterCutoff* cutoff) override;
  HRESULT put_FilterLPCutoff(Tqm18LPFfilterCutoff cutoff) override;
  HRESULT get_FilterHPCutoff(Tqm18HPFfilterCutoff* cutoff) override;
  HRESULT put_FilterHPCutoff(Tqm18HPFfilterCutoff cutoff) override;
  HRESULT get_SourceLevel(Tqm18ICPCurrent* level) override;
  HRESULT put_SourceLevel(Tqm18ICPCurrent level) override;
  HRESULT get_OverRangeEnable(Tqm18OverRangeEnable* enable) override;
  HRESULT put_OverRangeEnable(Tqm18OverRangeEnable enable) override;
  HRESULT get_ICPcurrentSource(LONG* source) override;
  HRESULT put_ICPcurrentSource(LONG source) override;
  HRESULT get_PositiveOverRangeStatus(LONG* status) override;
  HRESULT get_NegativeOverRangeStatus(LONG* status) override;
  HRESULT get_OpenSensorStatus(LONG* status) override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT VqxSetOptions(LONG handle) override;
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 private:
  HRESULT ReadStatus(LONG info, LONG* status);
  std::atomic<LONG> filterLP_{tqm18fmBypass};
  std::atomic<LONG> filterLPCutoff_{tqm18_2000Hz};
  std::atomic<LONG> filterHPCutoff_{tqm18fc10Hz};
  std::atomic<LONG> sourceLevel_{tqm18ICPOff};
  std::atomic<LONG> overRange_{tqm18OverRangeOff};
  std::atomic<LONG> icpSource_{0};
};

// What the module operations on the unit share: the owning device's handle
// for the time of one operation, given back however it ends.
class UnitHandle {
 public:
  // Finds the device of `module` (a module's parent).
  explicit UnitHandle(IVyxBase* module) noexcept;
  ~UnitHandle();
  UnitHandle(const UnitHandle&) = delete;
  UnitHandle& operator=(const UnitHandle&) = delete;
  // Whether the device was found, and whether it is manually locked.
  bool Found() const noexcept { return device_ != nullptr; }
  bool Locked() const noexcept;
  // Takes the handle: its failure is the answer.
  HRESULT Acquire() noexcept;
  LONG Handle() const noexcept { return handle_; }

 private:
  CComPtr<IDevice> device_;
  CComPtr<_IIntDevice> inner_;
  LONG handle_ = -1;
  bool held_ = false;
};

}  // namespace quendo
