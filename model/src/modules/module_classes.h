// The Tremolux module expansions that have settings or operations of their
// own: the option modules (option_module.h), the Tqm14 excitation and
// filter module, the Tqm16 strain-gage module and the Tqm18 dynamic-signal
// module. Each is the common analog-input expansion with its module's
// settings, its arm-time options after the module check, and its saved form.
#pragma once

#include <atomic>

#include "analog_inputs/analog_input.h"
#include "modules/option_module.h"
#include "quendo/modules_tqm.h"

namespace quendo {

class Tqm14 final : public AnalogInput<ITqm14, ITqm14Channels, CLSID_Tqm14> {
 public:
  using AnalogInput::AnalogInput;
  HRESULT get_ExcitationWaveform(Tqm14ExcitationWaveform* waveform) override;
  HRESULT put_ExcitationWaveform(Tqm14ExcitationWaveform waveform) override;
  HRESULT get_ExcitationFreq(FLOAT* hertz) override;
  HRESULT put_ExcitationFreq(FLOAT hertz) override;
  HRESULT get_ExcitationAmplitude(FLOAT* volts) override;
  HRESULT put_ExcitationAmplitude(FLOAT volts) override;
  HRESULT get_ExcitationOffset(FLOAT* volts) override;
  HRESULT put_ExcitationOffset(FLOAT volts) override;
  HRESULT Update() override;
  // The module check, then the excitation options.
  HRESULT SetVqxConfig(LONG handle) override;
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 private:
  std::atomic<LONG> waveform_{wewRandom};
  std::atomic<FLOAT> frequency_{20.0f};
  std::atomic<FLOAT> amplitude_{1.0f};
  std::atomic<FLOAT> offset_{0.0f};
};

class Tqm16 final : public AnalogInput<ITqm16, ITqm16Channels, CLSID_Tqm16> {
 public:
  using AnalogInput::AnalogInput;
  // The module check, then the module's immediate mode (excitation applied, fan on).
  HRESULT SetVqxConfig(LONG handle) override;
};

class Tqm18 final : public AnalogInput<ITqm18, ITqm18Channels, CLSID_Tqm18> {
 public:
  using AnalogInput::AnalogInput;
  HRESULT get_ExcitationMode(Tqm18ExcitationMode* mode) override;
  HRESULT put_ExcitationMode(Tqm18ExcitationMode mode) override;
  HRESULT get_ExcitationFreq(FLOAT* hertz) override;
  HRESULT put_ExcitationFreq(FLOAT hertz) override;
  HRESULT get_ExcitationEndFreq(FLOAT* hertz) override;
  HRESULT put_ExcitationEndFreq(FLOAT hertz) override;
  HRESULT get_ExcitationSweepTime(FLOAT* seconds) override;
  HRESULT put_ExcitationSweepTime(FLOAT seconds) override;
  HRESULT get_ExcitationBufferSize(LONG* steps) override;
  HRESULT put_ExcitationBufferSize(LONG steps) override;
  HRESULT get_OverRangeLevel(FLOAT* percent) override;
  HRESULT put_OverRangeLevel(FLOAT percent) override;
  HRESULT get_ExcitationAmplitude(Tqm18Amplitude* amplitude) override;
  HRESULT put_ExcitationAmplitude(Tqm18Amplitude amplitude) override;
  HRESULT get_ExcitationBufferPosition(LONG* steps) override;
  HRESULT get_ICPsourceControl(LONG* mask) override;
  HRESULT put_ICPsourceControl(LONG mask) override;
  HRESULT get_PositiveOverRangeStatus(LONG* status) override;
  HRESULT get_NegativeOverRangeStatus(LONG* status) override;
  HRESULT get_OpenSensorStatus(LONG* status) override;
  HRESULT ExcitationSweepFrequencies(FLOAT beginHertz, FLOAT endHertz, FLOAT sweepSeconds) override;
  HRESULT ExcitationControl(Tqm18ExcitationControl control) override;
  HRESULT SetVqxConfig(LONG handle) override;
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 private:
  // The sweep on the unit through `handle` at the module's first channel.
  HRESULT Sweep(LONG handle, LONG channel, FLOAT begin, FLOAT end, FLOAT seconds);
  HRESULT ReadStatus(LONG info, LONG* status);
  // Holds the unit's handle and calls `operation(handle, channel)` with the
  // module's first channel; a failure to get either is the answer.
  template <class Operation>
  HRESULT OnFirstChannel(Operation&& operation);

  std::atomic<LONG> mode_{tqm18esSwept};
  std::atomic<FLOAT> frequency_{100.0f};
  std::atomic<FLOAT> endFrequency_{5000.0f};
  std::atomic<FLOAT> sweepTime_{1.0f};
  std::atomic<FLOAT> overRangeLevel_{75.0f};
  std::atomic<LONG> bufferSize_{1280};
  std::atomic<LONG> bufferPosition_{0};
  std::atomic<LONG> icpMask_{0};
  std::atomic<LONG> amplitude_{tqm18amp10v};
};

}  // namespace quendo
