// The Tqm17 counter and encoder module: eight inputs, each both a voltage
// channel and a counter channel, a detection byte and a digital output
// byte. The counters compare their words against detection setpoints. The
// module builds its own scan entries (a 32-bit counter takes two) and
// converts its own raw words.
#pragma once

#include <array>
#include <atomic>

#include "analog_inputs/analog_input.h"
#include "analog_inputs/input_channel.h"
#include "analog_inputs/input_channels.h"
#include "base/collection.h"
#include "base/deliver.h"
#include "quendo/modules_tqm.h"

namespace quendo {

// ---- detection setpoints ----

class DetectionSetpoint final : public VyxBase<IDetectionSetpoint, IQvnPersist> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_DetectionSetpoint; }
  HRESULT Init() override;
  HRESULT get_DetectionType(DetectionType* type) override;
  HRESULT put_DetectionType(DetectionType type) override;
  HRESULT get_LowLimit(LONG* limit) override;
  HRESULT put_LowLimit(LONG limit) override;
  HRESULT get_HighLimit(LONG* limit) override;
  HRESULT put_HighLimit(LONG limit) override;
  HRESULT get_DetectionWord(DetectionWord* word) override;
  HRESULT put_DetectionWord(DetectionWord word) override;
  HRESULT get_UpdateDigitalOnDetections(VARIANT_BOOL* update) override;
  HRESULT put_UpdateDigitalOnDetections(VARIANT_BOOL update) override;
  HRESULT get_DigitalMask(BYTE* mask) override;
  HRESULT put_DigitalMask(BYTE mask) override;
  HRESULT get_DigitalOutput(BYTE* output) override;
  HRESULT put_DigitalOutput(BYTE output) override;
  HRESULT get_DigitalComparator(BYTE* comparator) override;
  HRESULT put_DigitalComparator(BYTE comparator) override;
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 private:
  std::atomic<LONG> type_{0};
  std::atomic<LONG> low_{0};
  std::atomic<LONG> high_{0};
  std::atomic<LONG> word_{0};
  std::atomic<LONG> update_{0};
  std::atomic<LONG> mask_{0};
  std::atomic<LONG> output_{0};
  std::atomic<LONG> comparator_{0};
};

class DetectionSetpoints final : public Collection<IDetectionSetpoints, _IIntDetectionSetpoints> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_DetectionSetpoints; }
  HRESULT Init() override;
  HRESULT Add(DetectionType type, DetectionWord word, IDetectionSetpoint** setpoint) override;
  HRESULT VerifySetpointsRemain(DetectionWord word, BOOL* remain) override;
  // Element DetectionSetpoints with one child per setpoint; the reader adds them again.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;
  // Sends every setpoint of a counter at hardware channel `hw`.
  HRESULT Send(LONG handle, LONG hw);
};

// ---- channels ----

// What the four channel kinds share: their kind, their place (1 to 8, 1
// for the byte channels), one range of their own and their scan flags.
template <class Identity, Tqm17ChannelType kind, const CLSID& identity, class... More>
class Tqm17ChannelOf : public InputChannel<Identity, More...> {
 public:
  const CLSID& ClassId() const noexcept override { return identity; }
  HRESULT get_ChannelType(Tqm17ChannelType* type) override {
    return Deliver(type, kind);
  }
  HRESULT FetchGainCode(LONG* code) override {
    return Deliver(code, 0);
  }
  HRESULT FetchGain(FLOAT* gain) override {
    return Deliver(gain, 1.0f);
  }
  HRESULT FetchScanFlags(LONG* flags) override;

 protected:
  // The common steps of Init: the input channel's, then the name and the one range.
  HRESULT InitTqm17(std::u16string_view name, RangeType range);
  LONG Position() const {
    LONG number = 0;
    this->Core().GetChannelNumber(&number);
    return number;
  }
};

class Tqm17ChannelVoltage final
    : public Tqm17ChannelOf<ITqm17ChannelVoltage, wctVoltage, CLSID_Tqm17ChannelVoltage> {
 public:
  HRESULT Init() override;
  HRESULT get_CouplingMode(Tqm17CouplingMode* mode) override;
  HRESULT put_CouplingMode(Tqm17CouplingMode mode) override;
  HRESULT get_FilterType(Tqm17FilterType* type) override;
  HRESULT put_FilterType(Tqm17FilterType type) override;
  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT VqxSetOptions(LONG handle) override;
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 private:
  std::atomic<LONG> coupling_{wcmDC};
  std::atomic<LONG> filter_{wftBypass};
};

class Tqm17ChannelCounter final
    : public Tqm17ChannelOf<ITqm17ChannelCounter, wctCounter, CLSID_Tqm17ChannelCounter> {
 public:
  // The counter's settings by index (Tqm17 counter field table, tqm17.cpp).
  enum Field : std::size_t {
    kDebounceTime, kDebounceEdge, kEdge, kCounterType, kMappedChannel, kChannelMode, kGating, kTickSize,
    kClearOnRead, kLatchSignal, kDecrement, kCounterInput, kTimingInterval, kEncoderMode, kClearOnZ, kRollover,
    kFieldCount
  };

  HRESULT Init() override;
  HRESULT get_Level(FLOAT* volts) override;
  HRESULT put_Level(FLOAT volts) override;
  HRESULT get_DetectionSetpoints(IDetectionSetpoints** setpoints) override;
#define QUENDO_TQM17_FIELD(Name, Type, field)                                       \
  HRESULT get_##Name(Type* value) override { return GetField(field, value); }      \
  HRESULT put_##Name(Type value) override { return PutField(field, static_cast<LONG>(value)); }
  QUENDO_TQM17_FIELD(DebounceTime, Tqm17DebounceTime, kDebounceTime)
  QUENDO_TQM17_FIELD(DebounceEdgeDetection, DebounceEdgeDetection, kDebounceEdge)
  QUENDO_TQM17_FIELD(EdgeDetection, Tqm17EdgeDetection, kEdge)
  QUENDO_TQM17_FIELD(CounterType, DeviceCounterType, kCounterType)
  QUENDO_TQM17_FIELD(MappedChannel, Tqm17MappedChannel, kMappedChannel)
  QUENDO_TQM17_FIELD(ChannelMode, Tqm17ChannelMode, kChannelMode)
  QUENDO_TQM17_FIELD(MappedChannelGatingEnabled, VARIANT_BOOL, kGating)
  QUENDO_TQM17_FIELD(TickSize, Tqm17TickSize, kTickSize)
  QUENDO_TQM17_FIELD(ClearOnRead, VARIANT_BOOL, kClearOnRead)
  QUENDO_TQM17_FIELD(LatchSignal, CounterLatchSignal, kLatchSignal)
  QUENDO_TQM17_FIELD(MappedChannelDecrementOn, VARIANT_BOOL, kDecrement)
  QUENDO_TQM17_FIELD(CounterInput, Tqm17CounterInput, kCounterInput)
  QUENDO_TQM17_FIELD(TimingInterval, Tqm17TimingInterval, kTimingInterval)
  QUENDO_TQM17_FIELD(EncoderMode, Tqm17EncoderMode, kEncoderMode)
  QUENDO_TQM17_FIELD(ClearOnZ, VARIANT_BOOL, kClearOnZ)
  QUENDO_TQM17_FIELD(Rollover, VARIANT_BOOL, kRollover)
#undef QUENDO_TQM17_FIELD

  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT ConvertToOutputUnits(FLOAT value, FLOAT* result) override;
  HRESULT ConvertFromOutputUnits(FLOAT value, FLOAT* result) override;
  HRESULT VqxSetOptions(LONG handle) override;
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

  bool Is32Bit() const noexcept { return fields_[kCounterType] == dctExpansion32bit; }

 protected:
  void FinalRelease() noexcept override;

 private:
  template <class T>
  HRESULT GetField(std::size_t field, T* value) const {
    return Deliver(value, static_cast<T>(fields_[field].load()));
  }
  HRESULT PutField(std::size_t field, LONG value);
  // The measurement-mode word of option 6; refused for a stored value it cannot carry.
  HRESULT MeasurementWord(LONG* word) const;

  std::atomic<FLOAT> level_{1.5f};
  std::array<std::atomic<LONG>, kFieldCount> fields_{};
  CComPtr<DetectionSetpoints> setpoints_;
};

class Tqm17ChannelDetector final
    : public Tqm17ChannelOf<ITqm17ChannelDetector, wctDetectionByte, CLSID_Tqm17ChannelDetector> {
 public:
  HRESULT Init() override;
};

class Tqm17ChannelDigitalOut final
    : public Tqm17ChannelOf<ITqm17ChannelDigitalOut, wctDigitalOut, CLSID_Tqm17ChannelDigitalOut> {
 public:
  HRESULT Init() override;
  HRESULT Write(BYTE value) override;
  HRESULT Update() override { return Write(static_cast<BYTE>(writeValue_.load())); }
  HRESULT get_WriteValue(BYTE* value) override;
  HRESULT put_WriteValue(BYTE value) override;
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 private:
  std::atomic<LONG> writeValue_{0};
};

// Items 2p - 1 and 2p: the voltage and counter channels of position p; 17
// the detection byte, 18 the digital output.
class Tqm17Channels final : public InputChannelCollection<ITqm17Channels> {
 public:
  HRESULT Init() override;
#define QUENDO_TQM17_NAMED(Type, name, item) \
  HRESULT get_##name(Type** out) override { return Named(item, out); }
  QUENDO_TQM17_NAMED(ITqm17ChannelCounter, Channel1_Counter, 2)
  QUENDO_TQM17_NAMED(ITqm17ChannelCounter, Channel2_Counter, 4)
  QUENDO_TQM17_NAMED(ITqm17ChannelCounter, Channel3_Counter, 6)
  QUENDO_TQM17_NAMED(ITqm17ChannelCounter, Channel4_Counter, 8)
  QUENDO_TQM17_NAMED(ITqm17ChannelCounter, Channel5_Counter, 10)
  QUENDO_TQM17_NAMED(ITqm17ChannelCounter, Channel6_Counter, 12)
  QUENDO_TQM17_NAMED(ITqm17ChannelCounter, Channel7_Counter, 14)
  QUENDO_TQM17_NAMED(ITqm17ChannelCounter, Channel8_Counter, 16)
  QUENDO_TQM17_NAMED(ITqm17ChannelVoltage, Channel1_Voltage, 1)
  QUENDO_TQM17_NAMED(ITqm17ChannelVoltage, Channel2_Voltage, 3)
  QUENDO_TQM17_NAMED(ITqm17ChannelVoltage, Channel3_Voltage, 5)
  QUENDO_TQM17_NAMED(ITqm17ChannelVoltage, Channel4_Voltage, 7)
  QUENDO_TQM17_NAMED(ITqm17ChannelVoltage, Channel5_Voltage, 9)
  QUENDO_TQM17_NAMED(ITqm17ChannelVoltage, Channel6_Voltage, 11)
  QUENDO_TQM17_NAMED(ITqm17ChannelVoltage, Channel7_Voltage, 13)
  QUENDO_TQM17_NAMED(ITqm17ChannelVoltage, Channel8_Voltage, 15)
  QUENDO_TQM17_NAMED(ITqm17ChannelDetector, Channel_DetectionByte, 17)
  QUENDO_TQM17_NAMED(ITqm17ChannelDigitalOut, Channel_DigitalOutput, 18)
#undef QUENDO_TQM17_NAMED

 private:
  template <class I>
  HRESULT Named(LONG item, I** out) {
    if (!out) return VYX_E_NULL_POINTER;
    return this->LookupItem(item, I::iid, reinterpret_cast<void**>(out));
  }
};

// ---- the module ----

class Tqm17 final : public AnalogInput<ITqm17, ITqm17Channels, CLSID_Tqm17> {
 public:
  using AnalogInput::AnalogInput;
  HRESULT ResetAllChannels() override { return S_OK; }
  // One entry per listed channel, a second one right after a 32-bit
  // counter's; the listed channels send their options when the handle is valid.
  HRESULT BuildScanArrays(LONG handle, bool run, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                          std::vector<DWORD>& flags) override;
  HRESULT ConvertScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) override;
  // The module's words do not convert as raw x a + b.
  HRESULT FetchLinearColumns(const ConversionBlock&, LONG*, LONG*, std::vector<LinearColumn>&) override {
    return S_FALSE;
  }

 private:
  // The raw columns of each listed channel in the run's entries.
  std::mutex widthsMutex_;
  std::vector<LONG> runWidths_;
};

}  // namespace quendo
