// The channel classes of the expansion cards (not the thermocouple cards).
// Each is a CardChannel with its settings table, ranges, gain codes and
// factors; cards whose channels share a behaviour share a class template.
#pragma once

#include "cards/card_channel.h"
#include "cards/sample_hold.h"
#include "quendo/cards_pxm.h"

namespace quendo {

// Settings accessors of a channel class: the interface's get and put of a
// field of the class's table.
#define QUENDO_CARD_FIELD(Name, Type, field)                                     \
  HRESULT get_##Name(Type* value) override { return this->GetField(field, value); } \
  HRESULT put_##Name(Type value) override { return this->Put(field, static_cast<LONG>(value)); }

// Six settings live in slots 0 to 5 of the class's table. The number given to each
// QUENDO_CARD_FIELD is an index into what Fields() returns, so the rows there have to stand in the
// same order as the accessors here. Moving a row without its number would make a property read and
// write another setting.
class Pxm4Channel final : public CardChannel<IPxm4Channel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Pxm4Channel; }
  HRESULT Init() override;
  // BuildCardEntries writes this code into the gain list of the scan, while FetchGain returns the
  // factor as a number. The two have to agree for the same selected range.
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  // BuildCardEntries calls this for each listed channel, but only with a handle of 0 or above and
  // a card whose scan form is Default or LeadingAlways. A failure ends the building of further
  // entries and is passed on to the caller.
  HRESULT VqxSetOptions(LONG handle) override;
  QUENDO_CARD_FIELD(Excitation, VARIANT_BOOL, 0)
  QUENDO_CARD_FIELD(LPFJumperEnabled, VARIANT_BOOL, 1)
  QUENDO_CARD_FIELD(BaselineSetting, Pxm4BaselineSetting, 2)
  QUENDO_CARD_FIELD(CouplingJumper, Pxm4CouplingJumper, 3)
  QUENDO_CARD_FIELD(CutoffFrequency, Pxm4CutoffFrequency, 4)
  QUENDO_CARD_FIELD(CurrentSourceJumperEnabled, VARIANT_BOOL, 5)

 protected:
  std::span<const ChannelField> Fields() const override;
  FlagRule Flags() const override { return FlagRule::Bipolar; }
  HRESULT PutCustom(std::size_t field, LONG value) override;
  HRESULT AfterRead(const SavedElement& saved) override;

 private:
  HRESULT BuildRanges();
};

// Slots 2 and 3 hold the frequency limits as floats and the other five slots hold whole values.
// Converting a frequency rests on the span between the two limits: with MinFreq 100 and MaxFreq
// 1100, 350 Hz is the fraction (350 - 100) / (1100 - 100) = 0.25.
class Pxm7Channel final : public CardChannel<IPxm7Channel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Pxm7Channel; }
  HRESULT Init() override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT VqxSetOptions(LONG handle) override;
  HRESULT ConvertToOutputUnits(FLOAT value, FLOAT* result) override;
  HRESULT ConvertFromOutputUnits(FLOAT value, FLOAT* result) override;
  // ConvertToOutputUnits and ConvertFromOutputUnits take only a value; this conversion also takes
  // a parameter from the caller.
  HRESULT ConvertFromHardwareSettings(FLOAT value, LONG parameter, FLOAT* result) override;
  QUENDO_CARD_FIELD(RisingEdge, VARIANT_BOOL, 0)
  QUENDO_CARD_FIELD(Debounce, DebounceTime, 1)
  QUENDO_CARD_FIELD(AttenuationJumperEnabled, VARIANT_BOOL, 4)
  QUENDO_CARD_FIELD(LPFCutoffJumper, Pxm7LPFCutoff, 5)
  QUENDO_CARD_FIELD(InputCircuitJumper, Pxm7InputCircuit, 6)
  HRESULT get_MinFreq(FLOAT* hertz) override { return GetField(2, hertz); }
  // Written out by hand because QUENDO_CARD_FIELD casts the value to LONG, which would drop the
  // fraction: 0.5 Hz would be stored as 0.
  HRESULT put_MinFreq(FLOAT hertz) override { return PutFrequency(2, hertz); }
  HRESULT get_MaxFreq(FLOAT* hertz) override { return GetField(3, hertz); }
  HRESULT put_MaxFreq(FLOAT hertz) override { return PutFrequency(3, hertz); }

 protected:
  std::span<const ChannelField> Fields() const override;
  FlagRule Flags() const override { return FlagRule::Bipolar; }
  // A float handed over here takes the same route as put_MinFreq and put_MaxFreq, so PutFrequency
  // is the one place to change how a limit is accepted.
  HRESULT PutSavedFloat(std::size_t field, FLOAT value) override { return PutFrequency(field, value); }

 private:
  HRESULT PutFrequency(std::size_t field, FLOAT hertz);
  // (f - MinFreq) / (MaxFreq - MinFreq); refused when the span is empty.
  HRESULT SpanFraction(FLOAT hertz, FLOAT* fraction) const;
};

// The single setting is the attenuation in slot 0. PutCustom is overridden, so a change to how
// that setting is stored may belong there and not in the accessor.
class Pxm8Channel final : public CardChannel<IPxm8Channel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Pxm8Channel; }
  HRESULT Init() override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT ConvertFromHardwareSettings(FLOAT value, LONG parameter, FLOAT* result) override;
  QUENDO_CARD_FIELD(AttenuationJumper, Pxm8AttenuationSetting, 0)

 protected:
  std::span<const ChannelField> Fields() const override;
  FlagRule Flags() const override { return FlagRule::Bipolar; }
  HRESULT PutCustom(std::size_t field, LONG value) override;
};

// The ranges of a card whose gain code follows the selected range, with its
// code on the two device classes and its factor.
struct CodedRange {
  RangeType type;
  // In each of the tables this code is four above the five-volt one, as with 4 and 0 for
  // rtBipolar5. The factors are indexed by the code actually chosen, so they must reach the higher
  // ten-volt codes too.
  LONG tenVoltCode;
  LONG fiveVoltCode;
  bool series2000Only;  // offered on the /2000 series only
};
// Describes one card completely, so that CodedRangeChannel needs no code per card. The spans and
// the identity pointer own nothing: what they refer to must live as long as the program, which is
// why the tables point at arrays of static storage.
struct CodedRanges {
  std::span<const CodedRange> ranges;  // in offering order, the first selected
  // A code without a factor here makes FetchGain fail with VYX_E_INVALID_VALUE, so a new range
  // needs its factor as well as its codes.
  std::span<const FLOAT> factors;      // by gain code
  // With 0.5, a range whose code has the factor 1 gives 1 on a ten-volt device and 0.5 on a
  // five-volt one. Tables whose factors already differ between the two sets of codes use 1.
  FLOAT fiveVoltFactor;                // what every factor is multiplied by on a five-volt device
  FlagRule flags;
  // Handed to InitCardChannel when the channel is initialised; in the tables it equals the number
  // in the card's name.
  LONG word;
  const CLSID* identity;
  bool codeOnAnyDevice;  // a device of neither class keeps the five-volt code (else 0)
};

// Channels whose only behaviour is their coded ranges (Pxm12, Pxm13, Pxm50,
// Pxm51, Pxm54, Pxm70), and those with plain settings besides (Pxm50 and
// Pxm51's low-pass jumper, Pxm53's input mode switch).
template <class Identity, const CodedRanges& table>
class CodedRangeChannel : public CardChannel<Identity> {
 public:
  const CLSID& ClassId() const noexcept override { return *table.identity; }
  HRESULT Init() override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;

 protected:
  std::span<const ChannelField> Fields() const override { return {}; }
  FlagRule Flags() const override { return table.flags; }
};

// Adds one flag in slot 0 to a coded-range channel. The ranges, gain code and factor come
// unchanged from the base, so the jumper has no influence on the gain.
template <class Identity, const CodedRanges& table>
class LowPassChannel final : public CodedRangeChannel<Identity, table> {
 public:
  QUENDO_CARD_FIELD(LPFJumperEnabled, VARIANT_BOOL, 0)

 protected:
  std::span<const ChannelField> Fields() const override;
};

// The identity is fixed to IPxm53Channel and only the table is a parameter. The switch is stored
// as a setting and does not enter the inherited gain code or factor.
template <const CodedRanges& table>
class Pxm53ChannelOf final : public CodedRangeChannel<IPxm53Channel, table> {
 public:
  QUENDO_CARD_FIELD(InputModeSwitch, SignalInputMode, 0)

 protected:
  std::span<const ChannelField> Fields() const override;
};

// The channel has no settings of its own. The RTD type comes from slot 0 of the card, and
// AnalogInputCore::ConvertRtdColumns turns four raw columns of each channel into one temperature.
class Pxm9Channel final : public CardChannel<IPxm9Channel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Pxm9Channel; }
  HRESULT Init() override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;

 protected:
  std::span<const ChannelField> Fields() const override { return {}; }
  FlagRule Flags() const override { return FlagRule::Rtd; }
};

// Both the resistor values and the load types are settings, in slots 0 to 3, and the factor of the
// resistors is worked out from them as stored. A new value therefore has to be in its slot before
// ResistorRatio is called.
class Pxm15Channel final : public CardChannel<IPxm15Channel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Pxm15Channel; }
  HRESULT Init() override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  QUENDO_CARD_FIELD(ResistorAOhms, LONG, 0)
  QUENDO_CARD_FIELD(ResistorBOhms, LONG, 1)
  QUENDO_CARD_FIELD(ResistorALoadType, ResistorALoadType, 2)
  QUENDO_CARD_FIELD(ResistorBLoadType, ResistorBLoadType, 3)

 protected:
  std::span<const ChannelField> Fields() const override;
  // Overrides the order of the fields, which otherwise is left to the base class; Pxm17Channel
  // does the same.
  std::span<const std::size_t> ReadOrder() const override;
  FlagRule Flags() const override { return FlagRule::Bipolar; }
  HRESULT PutCustom(std::size_t field, LONG value) override;
  HRESULT BeforeInputRead(const SavedElement& saved) override;

 private:
  // The factor of the resistors for the settings as stored.
  FLOAT ResistorRatio() const;
  HRESULT UpdateRangesAndUnits();
};

template <class Identity>
class BridgeChannel final : public CardChannel<Identity> {
 public:
  // Declared without a body because the class identifier differs between the IPxm16Channel and
  // IPxm43Channel instances, and the template has no parameter that carries it.
  const CLSID& ClassId() const noexcept override;
  HRESULT Init() override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  QUENDO_CARD_FIELD(DCCouplingJumperEnabled, VARIANT_BOOL, 0)
  QUENDO_CARD_FIELD(LPFJumperEnabled, VARIANT_BOOL, 1)
  QUENDO_CARD_FIELD(CalibrationMode, CalibrationMode, 2)

 protected:
  std::span<const ChannelField> Fields() const override;
  FlagRule Flags() const override { return FlagRule::Range; }
};

// The gain-switch channels: eight ranges built from GainSetting (field
// `gainField` of the class's table).
template <class Identity, class... More>
class GainSwitchChannel : public CardChannel<Identity, More...> {
 public:
  HRESULT Init() override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT ConvertFromHardwareSettings(FLOAT value, LONG parameter, FLOAT* result) override;

 protected:
  FlagRule Flags() const override { return FlagRule::Range; }
  HRESULT PutCustom(std::size_t field, LONG value) override;
  // Has to name the same slot as the GainSetting accessor of the derived class: 1 in Pxm17Channel
  // and Pxm18Channel, 2 in Pxm45Channel. With a wrong number the ranges would be built from
  // another setting.
  virtual std::size_t GainField() const = 0;
};

// Implements _IIntSampleHoldChannel besides its own interface. The scan builder queries for that
// interface on a card's first channel and uses FetchSampleHold, which reads the SSH jumper in slot
// 0, to decide on a leading scan entry.
class Pxm17Channel final : public GainSwitchChannel<IPxm17Channel, _IIntSampleHoldChannel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Pxm17Channel; }
  QUENDO_CARD_FIELD(SSHJumperEnabled, VARIANT_BOOL, 0)
  QUENDO_CARD_FIELD(GainSetting, Pxm17GainSetting, 1)
  QUENDO_CARD_FIELD(InputTerminationSwitch, InputTerminationMode, 2)
  HRESULT FetchSampleHold(VARIANT_BOOL* enabled) override { return GetField(0, enabled); }

 protected:
  std::span<const ChannelField> Fields() const override;
  std::span<const std::size_t> ReadOrder() const override;
  std::size_t GainField() const override { return 1; }
};

// Does not list _IIntSampleHoldChannel, so it suits only cards whose scan form does not ask the
// first channel for sample and hold.
class Pxm18Channel final : public GainSwitchChannel<IPxm18Channel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Pxm18Channel; }
  QUENDO_CARD_FIELD(LPFJumperEnabled, VARIANT_BOOL, 0)
  QUENDO_CARD_FIELD(GainSetting, Pxm18GainSetting, 1)
  QUENDO_CARD_FIELD(InputTerminationSwitch, InputTerminationMode, 2)

 protected:
  std::span<const ChannelField> Fields() const override;
  std::size_t GainField() const override { return 1; }
};

// Has both the low-pass and the SSH jumper, which moves SSH to slot 1 and the gain to slot 2.
// FetchSampleHold and GainField have to follow these numbers, not those of Pxm17Channel.
class Pxm45Channel final : public GainSwitchChannel<IPxm45Channel, _IIntSampleHoldChannel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Pxm45Channel; }
  QUENDO_CARD_FIELD(LPFJumperEnabled, VARIANT_BOOL, 0)
  QUENDO_CARD_FIELD(SSHJumperEnabled, VARIANT_BOOL, 1)
  QUENDO_CARD_FIELD(GainSetting, Pxm45GainSetting, 2)
  QUENDO_CARD_FIELD(InputTerminationSwitch, InputTerminationMode, 3)
  HRESULT FetchSampleHold(VARIANT_BOOL* enabled) override { return GetField(1, enabled); }

 protected:
  std::span<const ChannelField> Fields() const override;
  std::size_t GainField() const override { return 2; }
};

// The channels of the 5B carriers: the selected range names the module,
// its units and its scaling. `gains` are the factors by gain code.
template <class Identity, LONG word, const CLSID& identity, bool powerOfTwo>
class FiveBChannel final : public CardChannel<Identity, _IIntInputChannel5B> {
 public:
  const CLSID& ClassId() const noexcept override { return identity; }
  HRESULT Init() override;
  // Overridden because choosing a range here also chooses the module, so units and scaling change
  // along with it.
  HRESULT put_SelectedRange(IRange* range) override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT GetScalingParameters(FLOAT* scale, FLOAT* offset) override;

 protected:
  std::span<const ChannelField> Fields() const override { return {}; }
  FlagRule Flags() const override { return FlagRule::Bipolar; }
};

}  // namespace quendo

namespace quendo {

// The coded-range tables of the cards (coded_range_channels.cpp).
extern const CodedRanges kPxm12Ranges;
// Without extern a const object at namespace scope has internal linkage, and each source file
// would then name a different template instance for the same card.
extern const CodedRanges kPxm13Ranges;
extern const CodedRanges kPxm50Ranges;
extern const CodedRanges kPxm51Ranges;
extern const CodedRanges kPxm53Ranges;
extern const CodedRanges kPxm54Ranges;
extern const CodedRanges kPxm70Ranges;

using Pxm12Channel = CodedRangeChannel<IPxm12Channel, kPxm12Ranges>;
using Pxm13Channel = CodedRangeChannel<IPxm13Channel, kPxm13Ranges>;
using Pxm54Channel = CodedRangeChannel<IPxm54Channel, kPxm54Ranges>;
using Pxm70Channel = CodedRangeChannel<IPxm70Channel, kPxm70Ranges>;
using Pxm50Channel = LowPassChannel<IPxm50Channel, kPxm50Ranges>;
using Pxm51Channel = LowPassChannel<IPxm51Channel, kPxm51Ranges>;
using Pxm53Channel = Pxm53ChannelOf<kPxm53Ranges>;
using Pxm16Channel = BridgeChannel<IPxm16Channel>;
using Pxm43Channel = BridgeChannel<IPxm43Channel>;
using Pxm42Channel = FiveBChannel<IPxm42Channel, 42, CLSID_Pxm42Channel, true>;
using Pxm44Channel = FiveBChannel<IPxm44Channel, 44, CLSID_Pxm44Channel, true>;
using Pxm207Channel = FiveBChannel<IPxm207Channel, 207, CLSID_Pxm207Channel, false>;

// The member bodies are in source files, so each instance needs a line here and a matching
// template line there. The arguments must be identical to those of the alias; a new card without
// its instantiation fails at link time.
extern template class CodedRangeChannel<IPxm12Channel, kPxm12Ranges>;
extern template class CodedRangeChannel<IPxm13Channel, kPxm13Ranges>;
extern template class CodedRangeChannel<IPxm54Channel, kPxm54Ranges>;
extern template class CodedRangeChannel<IPxm70Channel, kPxm70Ranges>;
// Explicitly instantiating LowPassChannel does not do the same for its base class, so the base
// instances of Pxm50, Pxm51 and Pxm53 are listed separately.
extern template class CodedRangeChannel<IPxm50Channel, kPxm50Ranges>;
extern template class CodedRangeChannel<IPxm51Channel, kPxm51Ranges>;
extern template class CodedRangeChannel<IPxm53Channel, kPxm53Ranges>;
extern template class LowPassChannel<IPxm50Channel, kPxm50Ranges>;
extern template class LowPassChannel<IPxm51Channel, kPxm51Ranges>;
extern template class Pxm53ChannelOf<kPxm53Ranges>;
extern template class BridgeChannel<IPxm16Channel>;
extern template class BridgeChannel<IPxm43Channel>;
extern template class GainSwitchChannel<IPxm17Channel, _IIntSampleHoldChannel>;
extern template class GainSwitchChannel<IPxm18Channel>;
extern template class GainSwitchChannel<IPxm45Channel, _IIntSampleHoldChannel>;
extern template class FiveBChannel<IPxm42Channel, 42, CLSID_Pxm42Channel, true>;
extern template class FiveBChannel<IPxm44Channel, 44, CLSID_Pxm44Channel, true>;
extern template class FiveBChannel<IPxm207Channel, 207, CLSID_Pxm207Channel, false>;

}  // namespace quendo
