// The Tremolux expansion modules (Tqm10, Tqm10H, Tqm10A, Tqm14 .. Tqm18):
// per module its interface (derived from IAnalogInputVirtual), its channel
// collection with the named getters Channel1 .. Channel8, and its channel
// interfaces; the Tqm17's detection setpoints. Channels number from 1.
#pragma once

#include "com/guid.h"
#include "quendo/analog_io.h"
#include "quendo/channels.h"
#include "quendo/enums.h"
#include "quendo/interface_macros.h"

// ---- option modules (Tqm10, Tqm10H, Tqm10A) ----

// The option card of a module, for clients that do not know the module type.
struct ITremoOption : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("3753F3CB-6255-4841-AA19-4913DD1FFBAC");
  using Base = IAnalogInputVirtual;

  virtual HRESULT get_Option(TremoluxOption* option) = 0;
  // Passed on to the module's channels, which rebuild their ranges.
  virtual HRESULT put_Option(TremoluxOption option) = 0;

 protected:
  ~ITremoOption() = default;
};

QUENDO_EMPTY_INTERFACE(ITqm10Channel, ITremoOptionChannel, "62B762FB-6F00-4041-9FD0-A6D080F2EAD4");
QUENDO_EMPTY_INTERFACE(ITqm10HChannel, ITremoOptionChannel, "7912E68E-4BAF-4187-8E62-A0D337D6E640");
QUENDO_EMPTY_INTERFACE(ITqm10AChannel, ITremoOptionChannel, "DFB11B0E-CC78-4772-A0EB-2611ABEE1CEA");
QUENDO_NAMED_COLLECTION(ITqm10Channels, ITqm10Channel, "67BBEC3F-23AE-4FC4-9FE0-9ABB39916A4C",
                        QUENDO_CHANNELS_1_TO_8(ITqm10Channel));
QUENDO_NAMED_COLLECTION(ITqm10HChannels, ITqm10HChannel, "65148B0F-3636-4B89-BD28-1271CF1F6E05",
                        QUENDO_CHANNELS_1_TO_8(ITqm10HChannel));
QUENDO_NAMED_COLLECTION(ITqm10AChannels, ITqm10AChannel, "755CED70-F078-484C-8ACD-05BDEF73A56A",
                        QUENDO_CHANNELS_1_TO_8(ITqm10AChannel));

struct ITqm10 : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("E012A2E3-038E-407E-BEC0-984D0C4C293E");
  using Base = IAnalogInputVirtual;

  virtual HRESULT get_Option(TremoluxOption* option) = 0;
  // trxoPGA: VYX_E_NOT_SUPPORTED_BY_DEVICE.
  virtual HRESULT put_Option(TremoluxOption option) = 0;
  virtual HRESULT get_Channels(ITqm10Channels** channels) = 0;

 protected:
  ~ITqm10() = default;
};

struct ITqm10H : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("93F8CDC5-EBAD-49E7-A3C1-0743418B403F");
  using Base = IAnalogInputVirtual;

  virtual HRESULT get_Channels(ITqm10HChannels** channels) = 0;
  virtual HRESULT get_Option(TremoluxOption* option) = 0;
  // trxoPGA: VYX_E_NOT_SUPPORTED_BY_DEVICE.
  virtual HRESULT put_Option(TremoluxOption option) = 0;

 protected:
  ~ITqm10H() = default;
};

struct ITqm10A : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("13B6E661-CBB1-42AD-9D9D-377F97BB7B46");
  using Base = IAnalogInputVirtual;

  virtual HRESULT get_Channels(ITqm10AChannels** channels) = 0;
  virtual HRESULT get_Option(TremoluxOption* option) = 0;
  // trxoNone: VYX_E_NOT_SUPPORTED_BY_DEVICE; sets PGAFilterEnabled.
  virtual HRESULT put_Option(TremoluxOption option) = 0;
  virtual HRESULT get_PGAFilterEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_PGAFilterEnabled(VARIANT_BOOL enabled) = 0;

 protected:
  ~ITqm10A() = default;
};

// ---- Tqm14: excitation and filter module ----

namespace quendo::module_members {
// The Tqm14 channel settings (also on the internal interface).
template <class B>
struct Tqm14Filter : B {
  virtual HRESULT get_FilterLP(Tqm14FilterMode* mode) = 0;
  virtual HRESULT put_FilterLP(Tqm14FilterMode mode) = 0;
  // Limited to 30 .. 100000 Hz.
  virtual HRESULT get_FilterLPCutoff(FLOAT* hertz) = 0;
  virtual HRESULT put_FilterLPCutoff(FLOAT hertz) = 0;
  virtual HRESULT get_FilterHPCutoff(Tqm14FilterCutoff* cutoff) = 0;
  virtual HRESULT put_FilterHPCutoff(Tqm14FilterCutoff cutoff) = 0;
  // Also sets the partner channel of its pair (1-2, 3-4, 5-6, 7-8).
  virtual HRESULT get_SourceLevel(Tqm14SourceLevel* level) = 0;
  virtual HRESULT put_SourceLevel(Tqm14SourceLevel level) = 0;

 protected:
  ~Tqm14Filter() = default;
};
}  // namespace quendo::module_members

struct ITqm14Channel : quendo::module_members::Tqm14Filter<IInputChannel> {
  static constexpr IID iid = com::Guid("CDD7D193-6345-4159-9CFC-352453F28131");
  using Base = IInputChannel;

 protected:
  ~ITqm14Channel() = default;
};

struct _IIntTqm14Channel : quendo::module_members::Tqm14Filter<IDispatch> {
  static constexpr IID iid = com::Guid("E251130E-53D5-4D10-92E3-99462225D596");
  using Base = IDispatch;

  // Stores the level without checks and without the pairing rule.
  virtual HRESULT SetSourceLevel(Tqm14SourceLevel level) = 0;

 protected:
  ~_IIntTqm14Channel() = default;
};

QUENDO_NAMED_COLLECTION(ITqm14Channels, ITqm14Channel, "0F7317BF-30C3-4654-A406-69EA3D89A900",
                        QUENDO_CHANNELS_1_TO_8(ITqm14Channel));

struct ITqm14 : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("751BFE01-3A62-430F-B958-4BF793121827");
  using Base = IAnalogInputVirtual;

  virtual HRESULT get_Channels(ITqm14Channels** channels) = 0;
  virtual HRESULT get_ExcitationWaveform(Tqm14ExcitationWaveform* waveform) = 0;
  virtual HRESULT put_ExcitationWaveform(Tqm14ExcitationWaveform waveform) = 0;
  // Limited to 20 .. 100000 Hz.
  virtual HRESULT get_ExcitationFreq(FLOAT* hertz) = 0;
  virtual HRESULT put_ExcitationFreq(FLOAT hertz) = 0;
  // Volts, limited by the waveform (sine 0 .. 10, random 0 .. 1.7).
  virtual HRESULT get_ExcitationAmplitude(FLOAT* volts) = 0;
  virtual HRESULT put_ExcitationAmplitude(FLOAT volts) = 0;
  // Volts, limited to -5 .. 5.
  virtual HRESULT get_ExcitationOffset(FLOAT* volts) = 0;
  virtual HRESULT put_ExcitationOffset(FLOAT volts) = 0;
  // Sends the settings to the unit now; needs the device's ManualLock.
  virtual HRESULT Update() = 0;

 protected:
  ~ITqm14() = default;
};

// ---- Tqm15: 5B module carrier ----

QUENDO_EMPTY_INTERFACE(ITqm15Channel, IInputChannel5B, "C53E2FCF-5581-46E8-B8B4-4F5809243D0D");
QUENDO_NAMED_COLLECTION(ITqm15Channels, ITqm15Channel, "701BE6EB-48C4-4903-8F4C-A3E631CCE022",
                        QUENDO_CHANNELS_1_TO_8(ITqm15Channel));
QUENDO_CARD_INTERFACE(ITqm15, IAnalogInputVirtual, Channels, ITqm15Channels, "3204EDF8-82CE-4D88-8957-CBC4455B8093");

// ---- Tqm16: strain-gage module ----

struct ITqm16Channel : IInputChannel {
  static constexpr IID iid = com::Guid("464F1640-219D-4399-AF44-AF3EE659AFD3");
  using Base = IInputChannel;

  virtual HRESULT get_BridgeTypeSetting(Tqm16BridgeType* type) = 0;
  virtual HRESULT put_BridgeTypeSetting(Tqm16BridgeType type) = 0;
  virtual HRESULT get_CouplingSetting(Tqm16Coupling* coupling) = 0;
  virtual HRESULT put_CouplingSetting(Tqm16Coupling coupling) = 0;
  virtual HRESULT get_ExcitationVoltageSetting(Tqm16ExcitationVoltage* voltage) = 0;
  virtual HRESULT put_ExcitationVoltageSetting(Tqm16ExcitationVoltage voltage) = 0;
  virtual HRESULT get_LPFModeSetting(Tqm16LPFMode* mode) = 0;
  virtual HRESULT put_LPFModeSetting(Tqm16LPFMode mode) = 0;
  virtual HRESULT get_InverterEnabledSetting(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_InverterEnabledSetting(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_SSHEnabledSetting(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_SSHEnabledSetting(VARIANT_BOOL enabled) = 0;
  // Volts, limited to -3 .. 3.
  virtual HRESULT get_OffsetVoltageSetting(FLOAT* volts) = 0;
  virtual HRESULT put_OffsetVoltageSetting(FLOAT volts) = 0;

 protected:
  ~ITqm16Channel() = default;
};

QUENDO_NAMED_COLLECTION(ITqm16Channels, ITqm16Channel, "B2E0BEED-69E3-4482-8A6D-23CC4B9D22E9",
                        QUENDO_CHANNELS_1_TO_8(ITqm16Channel));
QUENDO_CARD_INTERFACE(ITqm16, IAnalogInputVirtual, Channels, ITqm16Channels, "5416A189-0930-430C-A2A0-D86AD4A6A4F4");

// ---- Tqm17: counter and encoder module ----

struct IDetectionSetpoint : IVyxBase {
  static constexpr IID iid = com::Guid("49B40A2F-8F20-490C-844B-376E8A88F45F");
  using Base = IVyxBase;

  virtual HRESULT get_DetectionType(DetectionType* type) = 0;
  virtual HRESULT put_DetectionType(DetectionType type) = 0;
  // 0 .. 65535; else VYX_E_OUT_OF_RANGE.
  virtual HRESULT get_LowLimit(LONG* limit) = 0;
  virtual HRESULT put_LowLimit(LONG limit) = 0;
  virtual HRESULT get_HighLimit(LONG* limit) = 0;
  virtual HRESULT put_HighLimit(LONG limit) = 0;
  // At most 16 setpoints per word of one counter; else VYX_E_PRECONDITION.
  virtual HRESULT get_DetectionWord(DetectionWord* word) = 0;
  virtual HRESULT put_DetectionWord(DetectionWord word) = 0;
  virtual HRESULT get_UpdateDigitalOnDetections(VARIANT_BOOL* update) = 0;
  virtual HRESULT put_UpdateDigitalOnDetections(VARIANT_BOOL update) = 0;
  virtual HRESULT get_DigitalMask(BYTE* mask) = 0;
  virtual HRESULT put_DigitalMask(BYTE mask) = 0;
  virtual HRESULT get_DigitalOutput(BYTE* output) = 0;
  virtual HRESULT put_DigitalOutput(BYTE output) = 0;
  virtual HRESULT get_DigitalComparator(BYTE* comparator) = 0;
  virtual HRESULT put_DigitalComparator(BYTE comparator) = 0;

 protected:
  ~IDetectionSetpoint() = default;
};

struct IDetectionSetpoints : IVyxTypedColl<IDetectionSetpoint, IVyxCollFull> {
  static constexpr IID iid = com::Guid("9B15E6B8-A2A5-4F69-B676-FCDA6D537480");

  // A new setpoint of that type on that word (both puts' checks apply).
  virtual HRESULT Add(DetectionType type, DetectionWord word, IDetectionSetpoint** setpoint) = 0;

 protected:
  ~IDetectionSetpoints() = default;
};

struct _IIntDetectionSetpoints : IDispatch {
  static constexpr IID iid = com::Guid("412AF056-2814-4ED2-9108-F14AA6143810");
  using Base = IDispatch;

  // TRUE while fewer than 16 setpoints watch that word.
  virtual HRESULT VerifySetpointsRemain(DetectionWord word, BOOL* remain) = 0;

 protected:
  ~_IIntDetectionSetpoints() = default;
};

// Every Tqm17 channel tells its kind.
struct ITqm17Channel : IInputChannel {
  static constexpr IID iid = com::Guid("BD228B94-858C-4D4C-BF5A-AC278B9F1545");
  using Base = IInputChannel;

  virtual HRESULT get_ChannelType(Tqm17ChannelType* type) = 0;

 protected:
  ~ITqm17Channel() = default;
};

struct ITqm17ChannelVoltage : ITqm17Channel {
  static constexpr IID iid = com::Guid("4847A892-643E-40E6-BC59-91AAA888EAA3");
  using Base = ITqm17Channel;

  virtual HRESULT get_CouplingMode(Tqm17CouplingMode* mode) = 0;
  virtual HRESULT put_CouplingMode(Tqm17CouplingMode mode) = 0;
  virtual HRESULT get_FilterType(Tqm17FilterType* type) = 0;
  virtual HRESULT put_FilterType(Tqm17FilterType type) = 0;

 protected:
  ~ITqm17ChannelVoltage() = default;
};

struct ITqm17ChannelCounter : ITqm17Channel {
  static constexpr IID iid = com::Guid("92942DFA-DAA5-4DEE-A902-ABD42BF36A30");
  using Base = ITqm17Channel;

  // The comparator threshold: -12.5 .. 12.5 V; else VYX_E_OUT_OF_RANGE.
  virtual HRESULT get_Level(FLOAT* volts) = 0;
  virtual HRESULT put_Level(FLOAT volts) = 0;
  virtual HRESULT get_DebounceTime(Tqm17DebounceTime* time) = 0;
  virtual HRESULT put_DebounceTime(Tqm17DebounceTime time) = 0;
  virtual HRESULT get_DebounceEdgeDetection(DebounceEdgeDetection* detection) = 0;
  virtual HRESULT put_DebounceEdgeDetection(DebounceEdgeDetection detection) = 0;
  virtual HRESULT get_EdgeDetection(Tqm17EdgeDetection* edge) = 0;
  virtual HRESULT put_EdgeDetection(Tqm17EdgeDetection edge) = 0;
  // dctExpansion16bit, dctExpansion32bit or dctUnknown.
  virtual HRESULT get_CounterType(DeviceCounterType* type) = 0;
  virtual HRESULT put_CounterType(DeviceCounterType type) = 0;
  virtual HRESULT get_MappedChannel(Tqm17MappedChannel* channel) = 0;
  virtual HRESULT put_MappedChannel(Tqm17MappedChannel channel) = 0;
  // Also replaces the channel's units.
  virtual HRESULT get_ChannelMode(Tqm17ChannelMode* mode) = 0;
  virtual HRESULT put_ChannelMode(Tqm17ChannelMode mode) = 0;
  virtual HRESULT get_DetectionSetpoints(IDetectionSetpoints** setpoints) = 0;
  virtual HRESULT get_MappedChannelGatingEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_MappedChannelGatingEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_TickSize(Tqm17TickSize* size) = 0;
  virtual HRESULT put_TickSize(Tqm17TickSize size) = 0;
  virtual HRESULT get_ClearOnRead(VARIANT_BOOL* clear) = 0;
  virtual HRESULT put_ClearOnRead(VARIANT_BOOL clear) = 0;
  virtual HRESULT get_LatchSignal(CounterLatchSignal* signal) = 0;
  virtual HRESULT put_LatchSignal(CounterLatchSignal signal) = 0;
  virtual HRESULT get_MappedChannelDecrementOn(VARIANT_BOOL* decrement) = 0;
  virtual HRESULT put_MappedChannelDecrementOn(VARIANT_BOOL decrement) = 0;
  virtual HRESULT get_CounterInput(Tqm17CounterInput* input) = 0;
  virtual HRESULT put_CounterInput(Tqm17CounterInput input) = 0;
  virtual HRESULT get_TimingInterval(Tqm17TimingInterval* interval) = 0;
  virtual HRESULT put_TimingInterval(Tqm17TimingInterval interval) = 0;
  virtual HRESULT get_EncoderMode(Tqm17EncoderMode* mode) = 0;
  virtual HRESULT put_EncoderMode(Tqm17EncoderMode mode) = 0;
  virtual HRESULT get_ClearOnZ(VARIANT_BOOL* clear) = 0;
  virtual HRESULT put_ClearOnZ(VARIANT_BOOL clear) = 0;
  virtual HRESULT get_Rollover(VARIANT_BOOL* rollover) = 0;
  virtual HRESULT put_Rollover(VARIANT_BOOL rollover) = 0;

 protected:
  ~ITqm17ChannelCounter() = default;
};

QUENDO_EMPTY_INTERFACE(ITqm17ChannelDetector, ITqm17Channel, "702D646C-5C2E-4393-954B-34BC4CE59D8C");

struct ITqm17ChannelDigitalOut : ITqm17Channel {
  static constexpr IID iid = com::Guid("827842A3-8B70-4298-9A41-6D1282759EF5");
  using Base = ITqm17Channel;

  // Sends the byte to the module's digital output now.
  virtual HRESULT Write(BYTE value) = 0;
  // Write(WriteValue).
  virtual HRESULT Update() = 0;
  virtual HRESULT get_WriteValue(BYTE* value) = 0;
  virtual HRESULT put_WriteValue(BYTE value) = 0;

 protected:
  ~ITqm17ChannelDigitalOut() = default;
};

// Items 2p - 1 and 2p are the voltage and counter channels of position p,
// item 17 the detection byte, item 18 the digital output.
struct ITqm17Channels : IVyxTypedColl<ITqm17Channel> {
  static constexpr IID iid = com::Guid("7178F660-57B4-439B-839B-9CDF7C650B15");

  // clang-format off
  QUENDO_NAMED_ITEM(ITqm17ChannelCounter, Channel1_Counter) QUENDO_NAMED_ITEM(ITqm17ChannelCounter, Channel2_Counter)
  QUENDO_NAMED_ITEM(ITqm17ChannelCounter, Channel3_Counter) QUENDO_NAMED_ITEM(ITqm17ChannelCounter, Channel4_Counter)
  QUENDO_NAMED_ITEM(ITqm17ChannelCounter, Channel5_Counter) QUENDO_NAMED_ITEM(ITqm17ChannelCounter, Channel6_Counter)
  QUENDO_NAMED_ITEM(ITqm17ChannelCounter, Channel7_Counter) QUENDO_NAMED_ITEM(ITqm17ChannelCounter, Channel8_Counter)
  QUENDO_NAMED_ITEM(ITqm17ChannelVoltage, Channel1_Voltage) QUENDO_NAMED_ITEM(ITqm17ChannelVoltage, Channel2_Voltage)
  QUENDO_NAMED_ITEM(ITqm17ChannelVoltage, Channel3_Voltage) QUENDO_NAMED_ITEM(ITqm17ChannelVoltage, Channel4_Voltage)
  QUENDO_NAMED_ITEM(ITqm17ChannelVoltage, Channel5_Voltage) QUENDO_NAMED_ITEM(ITqm17ChannelVoltage, Channel6_Voltage)
  QUENDO_NAMED_ITEM(ITqm17ChannelVoltage, Channel7_Voltage) QUENDO_NAMED_ITEM(ITqm17ChannelVoltage, Channel8_Voltage)
  QUENDO_NAMED_ITEM(ITqm17ChannelDetector, Channel_DetectionByte)
  QUENDO_NAMED_ITEM(ITqm17ChannelDigitalOut, Channel_DigitalOutput)
      // clang-format on

      protected : ~ITqm17Channels() = default;
};

struct ITqm17 : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("DDC1F668-9813-473E-BBA9-A042225D08D5");
  using Base = IAnalogInputVirtual;

  // Does nothing.
  virtual HRESULT ResetAllChannels() = 0;
  virtual HRESULT get_Channels(ITqm17Channels** channels) = 0;

 protected:
  ~ITqm17() = default;
};

// ---- Tqm18: dynamic signal module ----

struct ITqm18Channel : IInputChannel {
  static constexpr IID iid = com::Guid("6943549D-87AC-4A70-B613-70D2B5C1E57A");
  using Base = IInputChannel;

  virtual HRESULT get_FilterLP(Tqm18LPFfilterMode* mode) = 0;
  virtual HRESULT put_FilterLP(Tqm18LPFfilterMode mode) = 0;
  virtual HRESULT get_FilterLPCutoff(Tqm18LPFfilterCutoff* cutoff) = 0;
  virtual HRESULT put_FilterLPCutoff(Tqm18LPFfilterCutoff cutoff) = 0;
  virtual HRESULT get_FilterHPCutoff(Tqm18HPFfilterCutoff* cutoff) = 0;
  virtual HRESULT put_FilterHPCutoff(Tqm18HPFfilterCutoff cutoff) = 0;
  virtual HRESULT get_SourceLevel(Tqm18ICPCurrent* level) = 0;
  virtual HRESULT put_SourceLevel(Tqm18ICPCurrent level) = 0;
  virtual HRESULT get_OverRangeEnable(Tqm18OverRangeEnable* enable) = 0;
  virtual HRESULT put_OverRangeEnable(Tqm18OverRangeEnable enable) = 0;
  // 0 off, non-zero on; applied to the unit at once while the device is locked.
  virtual HRESULT get_ICPcurrentSource(LONG* source) = 0;
  virtual HRESULT put_ICPcurrentSource(LONG source) = 0;
  // Read from the unit; non-zero is an alert.
  virtual HRESULT get_PositiveOverRangeStatus(LONG* status) = 0;
  virtual HRESULT get_NegativeOverRangeStatus(LONG* status) = 0;
  virtual HRESULT get_OpenSensorStatus(LONG* status) = 0;

 protected:
  ~ITqm18Channel() = default;
};

QUENDO_NAMED_COLLECTION(ITqm18Channels, ITqm18Channel, "D6A30B28-CC0E-4CF0-9262-8B974A464D8A",
                        QUENDO_CHANNELS_1_TO_8(ITqm18Channel));

struct ITqm18 : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("87A9BE25-8176-49AB-9DF9-F72E3B46B669");
  using Base = IAnalogInputVirtual;

  virtual HRESULT get_Channels(ITqm18Channels** channels) = 0;
  virtual HRESULT get_ExcitationMode(Tqm18ExcitationMode* mode) = 0;
  virtual HRESULT put_ExcitationMode(Tqm18ExcitationMode mode) = 0;
  // 1 .. 5000 Hz (the sweep starts at ExcitationFreq).
  virtual HRESULT get_ExcitationFreq(FLOAT* hertz) = 0;
  virtual HRESULT put_ExcitationFreq(FLOAT hertz) = 0;
  virtual HRESULT get_ExcitationEndFreq(FLOAT* hertz) = 0;
  virtual HRESULT put_ExcitationEndFreq(FLOAT hertz) = 0;
  // 1 .. 5000 seconds.
  virtual HRESULT get_ExcitationSweepTime(FLOAT* seconds) = 0;
  virtual HRESULT put_ExcitationSweepTime(FLOAT seconds) = 0;
  // 1 .. 1280 sweep steps.
  virtual HRESULT get_ExcitationBufferSize(LONG* steps) = 0;
  virtual HRESULT put_ExcitationBufferSize(LONG steps) = 0;
  // 1 .. 100 percent.
  virtual HRESULT get_OverRangeLevel(FLOAT* percent) = 0;
  virtual HRESULT put_OverRangeLevel(FLOAT percent) = 0;
  virtual HRESULT get_ExcitationAmplitude(Tqm18Amplitude* amplitude) = 0;
  virtual HRESULT put_ExcitationAmplitude(Tqm18Amplitude amplitude) = 0;
  // Steps sent by the last sweep.
  virtual HRESULT get_ExcitationBufferPosition(LONG* steps) = 0;
  // Bit k: the ICP source of channel k + 1; applied to the unit.
  virtual HRESULT get_ICPsourceControl(LONG* mask) = 0;
  virtual HRESULT put_ICPsourceControl(LONG mask) = 0;
  // Read from the unit: one bit per channel.
  virtual HRESULT get_PositiveOverRangeStatus(LONG* status) = 0;
  virtual HRESULT get_NegativeOverRangeStatus(LONG* status) = 0;
  virtual HRESULT get_OpenSensorStatus(LONG* status) = 0;
  virtual HRESULT ExcitationSweepFrequencies(FLOAT beginHertz, FLOAT endHertz, FLOAT sweepSeconds) = 0;
  // Starts or stops the excitation output.
  virtual HRESULT ExcitationControl(Tqm18ExcitationControl control) = 0;

 protected:
  ~ITqm18() = default;
};

// ---- class identities ----

inline constexpr CLSID CLSID_Tqm10 = com::Guid("CDC25614-4223-413E-875C-FB9D93C30881");
inline constexpr CLSID CLSID_Tqm10Channels = com::Guid("FB6A0929-A868-43D2-A8D7-30E40001869A");
inline constexpr CLSID CLSID_Tqm10Channel = com::Guid("C2A6C72A-1294-4B7C-A371-3FA274DAC610");
inline constexpr CLSID CLSID_Tqm10H = com::Guid("7BDFC938-4A50-4471-B15D-1008AE64CB4B");
inline constexpr CLSID CLSID_Tqm10HChannels = com::Guid("A07E267D-7B7D-4420-8322-2B0951C3E23F");
inline constexpr CLSID CLSID_Tqm10HChannel = com::Guid("74BA7968-4F43-4FAE-8923-487644256530");
inline constexpr CLSID CLSID_Tqm10A = com::Guid("0087CCA3-EAB8-4DA4-84B3-3F2341A93171");
inline constexpr CLSID CLSID_Tqm10AChannels = com::Guid("89D57F9F-7A48-4146-B5E3-7C3829878327");
inline constexpr CLSID CLSID_Tqm10AChannel = com::Guid("58232A46-3C8F-483D-97FA-E1D396284275");
inline constexpr CLSID CLSID_Tqm14 = com::Guid("A68AE907-4176-4E81-A9F5-98EA2C446917");
inline constexpr CLSID CLSID_Tqm14Channels = com::Guid("35168310-546F-49E9-B628-B6953D8102BB");
inline constexpr CLSID CLSID_Tqm14Channel = com::Guid("32918A86-9658-42F3-B3A7-57CB194141DF");
inline constexpr CLSID CLSID_Tqm15 = com::Guid("CDFEFCE7-07F7-4CE7-B3CA-08AAE43542E0");
inline constexpr CLSID CLSID_Tqm15Channels = com::Guid("772D2953-2E5F-4855-BFEA-C4F1CD419C7D");
inline constexpr CLSID CLSID_Tqm15Channel = com::Guid("73AE2085-6FAA-4A6B-8942-C5B2BA25D13E");
inline constexpr CLSID CLSID_Tqm16 = com::Guid("FC5B5689-29CA-42DE-A980-401B5CAE2A6A");
inline constexpr CLSID CLSID_Tqm16Channels = com::Guid("F7BD77CD-805B-42F7-BF65-722568DC1182");
inline constexpr CLSID CLSID_Tqm16Channel = com::Guid("4207C324-1CC7-4812-958A-1F950BAA3542");
inline constexpr CLSID CLSID_Tqm17 = com::Guid("B8B942D2-BF36-4ABA-838A-2892F52A49B1");
inline constexpr CLSID CLSID_Tqm17Channels = com::Guid("82C6F9D0-F1DF-497C-8827-DCADDFFCCFDF");
inline constexpr CLSID CLSID_Tqm17ChannelVoltage = com::Guid("F23628C3-C895-47AF-9AB6-2A86723C1985");
inline constexpr CLSID CLSID_Tqm17ChannelCounter = com::Guid("1B65758E-A8A0-434C-99B1-25A4FF7373CA");
inline constexpr CLSID CLSID_Tqm17ChannelDetector = com::Guid("45B458AB-8614-46D4-9C0D-DBC7F656BD16");
inline constexpr CLSID CLSID_Tqm17ChannelDigitalOut = com::Guid("BD7DCEC4-EDB6-4BB8-8AB8-8161FD4D3982");
inline constexpr CLSID CLSID_DetectionSetpoints = com::Guid("464A112B-30BF-4CE6-83B8-1FE5E58CC0E7");
inline constexpr CLSID CLSID_DetectionSetpoint = com::Guid("07E7DEDE-433A-48E8-9708-E179FF56D7F4");
inline constexpr CLSID CLSID_Tqm18 = com::Guid("8CF78F69-F362-48FE-AC13-1EA568ADE244");
inline constexpr CLSID CLSID_Tqm18Channels = com::Guid("6599573E-9BA4-4B85-B654-E993F767B232");
inline constexpr CLSID CLSID_Tqm18Channel = com::Guid("75139893-2E19-4D26-9211-128A48F41FD6");
