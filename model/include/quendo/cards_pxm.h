// The analog-input expansion cards (Pxm4 .. Pxm207): per card its interface
// (derived from IAnalogInputVirtual; the object also answers IAnalogInput),
// its channel collection's typed interface with one getter per channel,
// and its channel interface. Settings that the hardware never reads are
// stored and persisted only; the validating puts answer VYX_E_INVALID_VALUE.
#pragma once

#include "com/guid.h"
#include "quendo/analog_io.h"
#include "quendo/channels.h"
#include "quendo/enums.h"
#include "quendo/interface_macros.h"

// ---- channels ----

struct IPxm4Channel : IInputChannel {
  static constexpr IID iid = com::Guid("9036CA59-D5C3-4318-8360-E137C83D6790");
  using Base = IInputChannel;

  virtual HRESULT get_CutoffFrequency(Pxm4CutoffFrequency* frequency) = 0;
  virtual HRESULT put_CutoffFrequency(Pxm4CutoffFrequency frequency) = 0;
  virtual HRESULT get_BaselineSetting(Pxm4BaselineSetting* setting) = 0;
  virtual HRESULT put_BaselineSetting(Pxm4BaselineSetting setting) = 0;
  virtual HRESULT get_CouplingJumper(Pxm4CouplingJumper* jumper) = 0;
  virtual HRESULT put_CouplingJumper(Pxm4CouplingJumper jumper) = 0;
  // Rebuilds the channel's ranges.
  virtual HRESULT get_LPFJumperEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_LPFJumperEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_Excitation(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_Excitation(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_CurrentSourceJumperEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_CurrentSourceJumperEnabled(VARIANT_BOOL enabled) = 0;

 protected:
  ~IPxm4Channel() = default;
};

// A frequency input: MinFreq and MaxFreq (whole hertz, 0 .. 1,000,000) span
// the selected range.
struct IPxm7Channel : IInputChannel {
  static constexpr IID iid = com::Guid("DE0C9D54-453F-4BE0-A294-69E5471000DD");
  using Base = IInputChannel;

  virtual HRESULT get_RisingEdge(VARIANT_BOOL* rising) = 0;
  virtual HRESULT put_RisingEdge(VARIANT_BOOL rising) = 0;
  virtual HRESULT get_Debounce(DebounceTime* time) = 0;
  virtual HRESULT put_Debounce(DebounceTime time) = 0;
  virtual HRESULT get_MinFreq(FLOAT* hertz) = 0;
  virtual HRESULT put_MinFreq(FLOAT hertz) = 0;
  virtual HRESULT get_MaxFreq(FLOAT* hertz) = 0;
  virtual HRESULT put_MaxFreq(FLOAT hertz) = 0;
  virtual HRESULT get_InputCircuitJumper(Pxm7InputCircuit* circuit) = 0;
  virtual HRESULT put_InputCircuitJumper(Pxm7InputCircuit circuit) = 0;
  virtual HRESULT get_LPFCutoffJumper(Pxm7LPFCutoff* cutoff) = 0;
  virtual HRESULT put_LPFCutoffJumper(Pxm7LPFCutoff cutoff) = 0;
  virtual HRESULT get_AttenuationJumperEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_AttenuationJumperEnabled(VARIANT_BOOL enabled) = 0;

 protected:
  ~IPxm7Channel() = default;
};

struct IPxm8Channel : IInputChannel {
  static constexpr IID iid = com::Guid("EC0FE318-97F3-4304-8F6C-21C0D9CFD74B");
  using Base = IInputChannel;

  virtual HRESULT get_AttenuationJumper(Pxm8AttenuationSetting* setting) = 0;
  // Replaces the ranges by the one range of that attenuation.
  virtual HRESULT put_AttenuationJumper(Pxm8AttenuationSetting setting) = 0;

 protected:
  ~IPxm8Channel() = default;
};

struct IPxm15Channel : IInputChannel {
  static constexpr IID iid = com::Guid("AD53E85E-D7B9-4E08-95D6-EC66106318C5");
  using Base = IInputChannel;

  // Each put recomputes the channel's ranges and units.
  virtual HRESULT get_ResistorALoadType(ResistorALoadType* type) = 0;
  virtual HRESULT put_ResistorALoadType(ResistorALoadType type) = 0;
  virtual HRESULT get_ResistorAOhms(LONG* ohms) = 0;
  virtual HRESULT put_ResistorAOhms(LONG ohms) = 0;
  virtual HRESULT get_ResistorBLoadType(ResistorBLoadType* type) = 0;
  virtual HRESULT put_ResistorBLoadType(ResistorBLoadType type) = 0;
  virtual HRESULT get_ResistorBOhms(LONG* ohms) = 0;
  virtual HRESULT put_ResistorBOhms(LONG ohms) = 0;

 protected:
  ~IPxm15Channel() = default;
};

// Strain-gauge channels (Pxm16, Pxm43).
namespace quendo::card_members {
template <class B>
struct Bridge : B {
  virtual HRESULT get_CalibrationMode(CalibrationMode* mode) = 0;
  virtual HRESULT put_CalibrationMode(CalibrationMode mode) = 0;
  virtual HRESULT get_LPFJumperEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_LPFJumperEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_DCCouplingJumperEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_DCCouplingJumperEnabled(VARIANT_BOOL enabled) = 0;

 protected:
  ~Bridge() = default;
};
}  // namespace quendo::card_members

struct IPxm16Channel : quendo::card_members::Bridge<IInputChannel> {
  static constexpr IID iid = com::Guid("052CDA90-7583-4555-A743-A759A64F07AE");
  using Base = IInputChannel;

 protected:
  ~IPxm16Channel() = default;
};

struct IPxm43Channel : quendo::card_members::Bridge<IInputChannel> {
  static constexpr IID iid = com::Guid("66CDE108-EB73-45AE-AE5E-8912FC50863B");
  using Base = IInputChannel;

 protected:
  ~IPxm43Channel() = default;
};

// Gain-switch channels: a new GainSetting rebuilds the ranges.
struct IPxm17Channel : IInputChannel {
  static constexpr IID iid = com::Guid("113057E9-FE2F-4EF5-87EE-05BEE8048F49");
  using Base = IInputChannel;

  virtual HRESULT get_GainSetting(Pxm17GainSetting* gain) = 0;
  virtual HRESULT put_GainSetting(Pxm17GainSetting gain) = 0;
  virtual HRESULT get_SSHJumperEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_SSHJumperEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_InputTerminationSwitch(InputTerminationMode* mode) = 0;
  virtual HRESULT put_InputTerminationSwitch(InputTerminationMode mode) = 0;

 protected:
  ~IPxm17Channel() = default;
};

struct IPxm18Channel : IInputChannel {
  static constexpr IID iid = com::Guid("13B1E146-7EB6-4E21-8F87-6DF623EDC6AB");
  using Base = IInputChannel;

  virtual HRESULT get_GainSetting(Pxm18GainSetting* gain) = 0;
  virtual HRESULT put_GainSetting(Pxm18GainSetting gain) = 0;
  virtual HRESULT get_LPFJumperEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_LPFJumperEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_InputTerminationSwitch(InputTerminationMode* mode) = 0;
  virtual HRESULT put_InputTerminationSwitch(InputTerminationMode mode) = 0;

 protected:
  ~IPxm18Channel() = default;
};

struct IPxm45Channel : IInputChannel {
  static constexpr IID iid = com::Guid("9CB0C0BA-245E-4B30-A519-721CF5B616F7");
  using Base = IInputChannel;

  virtual HRESULT get_GainSetting(Pxm45GainSetting* gain) = 0;
  virtual HRESULT put_GainSetting(Pxm45GainSetting gain) = 0;
  virtual HRESULT get_SSHJumperEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_SSHJumperEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_LPFJumperEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_LPFJumperEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_InputTerminationSwitch(InputTerminationMode* mode) = 0;
  virtual HRESULT put_InputTerminationSwitch(InputTerminationMode mode) = 0;

 protected:
  ~IPxm45Channel() = default;
};

// Attenuating cards with a low-pass filter jumper (Pxm50, Pxm51).
namespace quendo::card_members {
template <class B>
struct LowPassJumper : B {
  virtual HRESULT get_LPFJumperEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_LPFJumperEnabled(VARIANT_BOOL enabled) = 0;

 protected:
  ~LowPassJumper() = default;
};
}  // namespace quendo::card_members

struct IPxm50Channel : quendo::card_members::LowPassJumper<IInputChannel> {
  static constexpr IID iid = com::Guid("4F9EB201-03B2-435A-9973-A3001F9C59BA");
  using Base = IInputChannel;

 protected:
  ~IPxm50Channel() = default;
};

struct IPxm51Channel : quendo::card_members::LowPassJumper<IInputChannel> {
  static constexpr IID iid = com::Guid("8D94538B-4555-4307-9100-C3D7AF5EF87E");
  using Base = IInputChannel;

 protected:
  ~IPxm51Channel() = default;
};

struct IPxm53Channel : IInputChannel {
  static constexpr IID iid = com::Guid("24B3B3B2-7880-4FBA-8FB2-046D846FC88C");
  using Base = IInputChannel;

  virtual HRESULT get_InputModeSwitch(SignalInputMode* mode) = 0;
  virtual HRESULT put_InputModeSwitch(SignalInputMode mode) = 0;

 protected:
  ~IPxm53Channel() = default;
};

// Channels without settings of their own.
QUENDO_EMPTY_INTERFACE(IPxm9Channel, IChannelTemperature, "805247DE-8017-4510-B4F5-6ADF87BA9E2D");
QUENDO_EMPTY_INTERFACE(IPxm12Channel, IInputChannel, "BC493FC8-A197-42D2-BFE6-EBAFC3B0D70C");
QUENDO_EMPTY_INTERFACE(IPxm13Channel, IInputChannel, "6EB2F5C7-FB6E-4680-A635-D6F65FDFD456");
QUENDO_EMPTY_INTERFACE(IPxm19Channel, IChannelTemperature, "6E1957F1-58A6-485C-AC7F-51DCFFFBE214");
QUENDO_EMPTY_INTERFACE(IPxm42Channel, IInputChannel5B, "47CA3785-DCA2-44B0-A550-1AE22A845304");
QUENDO_EMPTY_INTERFACE(IPxm44Channel, IInputChannel5B, "027B7CB0-E945-4D34-A088-DE0DE9C1EFA2");
QUENDO_EMPTY_INTERFACE(IPxm52Channel, IChannelTemperature, "2E1BC7E8-8E5F-4200-8C08-1BA0B506A509");
QUENDO_EMPTY_INTERFACE(IPxm54Channel, IInputChannel, "0402C889-F2DF-4863-AED2-9749C4EF9A25");
QUENDO_EMPTY_INTERFACE(IPxm70Channel, IInputChannel, "E5E4E913-A3F5-4E3E-9761-8DC178F767AF");
QUENDO_EMPTY_INTERFACE(IPxm80Channel, IInputChannel, "4FB4380B-E039-41DD-9129-0A19D2D75734");
QUENDO_EMPTY_INTERFACE(IPxm81Channel, IChannelTemperature, "0FD9E261-84C4-431E-9562-5F8B8F126261");
QUENDO_EMPTY_INTERFACE(IPxm82Channel, IChannelTemperature, "A404A204-F132-4B6F-9AA9-D3DB5B96FE4D");
QUENDO_EMPTY_INTERFACE(IPxm83Channel, IChannelTemperature, "8049D244-59DC-40E5-AE0D-728AEF9B3EFE");
QUENDO_EMPTY_INTERFACE(IPxm84Channel, IChannelTemperature, "DD547CBB-402C-420C-BB11-2892118046E4");
QUENDO_EMPTY_INTERFACE(IPxm90Channel, IChannelTemperature, "3E7145A5-5728-4F91-AB1F-931E6BFE4841");
QUENDO_EMPTY_INTERFACE(IPxm207Channel, IInputChannel5B, "465C1D6F-1B66-48EB-8C19-3FA06A02D3C0");

// ---- channel collections ----

// clang-format off
QUENDO_NAMED_COLLECTION(IPxm4Channels, IPxm4Channel, "C9476E6A-848F-49FB-BEC4-CAB7664BCA13", QUENDO_CHANNELS_0_TO_1(IPxm4Channel));
QUENDO_NAMED_COLLECTION(IPxm7Channels, IPxm7Channel, "AEEDD48D-3AE4-4CE6-8CCF-406B7C02271D", QUENDO_CHANNELS_0_TO_3(IPxm7Channel));
QUENDO_NAMED_COLLECTION(IPxm8Channels, IPxm8Channel, "D3073DCF-AEC1-4AD3-80A9-9D161E13F33F", QUENDO_CHANNELS_0_TO_7(IPxm8Channel));
QUENDO_NAMED_COLLECTION(IPxm9Channels, IPxm9Channel, "B3C1638F-594D-4AC0-AB1B-EB78D7F7A5D8", QUENDO_CHANNELS_0_TO_7(IPxm9Channel));
QUENDO_NAMED_COLLECTION(IPxm12Channels, IPxm12Channel, "7534ED21-F32F-4291-B990-9F7978F93371", QUENDO_CHANNELS_00_TO_15(IPxm12Channel));
QUENDO_NAMED_COLLECTION(IPxm13Channels, IPxm13Channel, "518C0667-194D-4003-95BA-4D1E45D14D60", QUENDO_CHANNELS_00_TO_15(IPxm13Channel));
QUENDO_NAMED_COLLECTION(IPxm15Channels, IPxm15Channel, "14322DD0-34E8-4CF3-BD70-5D90A6005ABD", QUENDO_CHANNELS_00_TO_15(IPxm15Channel));
QUENDO_NAMED_COLLECTION(IPxm16Channels, IPxm16Channel, "C17A43E6-F9EE-49D9-A841-E98CA6477801", QUENDO_CHANNELS_0_TO_1(IPxm16Channel));
QUENDO_NAMED_COLLECTION(IPxm17Channels, IPxm17Channel, "E9A909D3-AFB0-462B-A38D-4743F9B25731", QUENDO_CHANNELS_0_TO_3(IPxm17Channel));
QUENDO_NAMED_COLLECTION(IPxm18Channels, IPxm18Channel, "55EB5CD9-1E35-480E-915D-632D794D8E4A", QUENDO_CHANNELS_0_TO_3(IPxm18Channel));
QUENDO_NAMED_COLLECTION(IPxm19Channels, IPxm19Channel, "7C231B53-A28D-43A4-A0F2-C541616A756C", QUENDO_CJC_02_TO_15(IPxm19Channel));
QUENDO_NAMED_COLLECTION(IPxm42Channels, IPxm42Channel, "1069BE63-9A40-4DEB-BDDA-85716F1A0389", QUENDO_CHANNELS_00_TO_15(IPxm42Channel));
QUENDO_NAMED_COLLECTION(IPxm43Channels, IPxm43Channel, "5EE6481F-6695-424B-B995-734000B8E4B8", QUENDO_CHANNELS_0_TO_7(IPxm43Channel));
QUENDO_NAMED_COLLECTION(IPxm44Channels, IPxm44Channel, "C9225132-390A-4680-8DE2-1D0C9F60EF9B", QUENDO_CHANNELS_0_TO_1(IPxm44Channel));
QUENDO_NAMED_COLLECTION(IPxm45Channels, IPxm45Channel, "E5F8DDF5-9C90-4BB8-A75F-52050F201E56", QUENDO_CHANNELS_0_TO_3(IPxm45Channel));
QUENDO_NAMED_COLLECTION(IPxm50Channels, IPxm50Channel, "AF284748-3835-4823-AB58-9E37997254F1", QUENDO_CHANNELS_0_TO_7(IPxm50Channel));
QUENDO_NAMED_COLLECTION(IPxm51Channels, IPxm51Channel, "48B83EF6-4FD0-43D7-A596-188B36EE7F19", QUENDO_CHANNELS_0_TO_7(IPxm51Channel));
QUENDO_NAMED_COLLECTION(IPxm52Channels, IPxm52Channel, "F0BF2CCB-31FC-4F51-B2D1-2B85D2C05B8D", QUENDO_CJC_02_TO_15(IPxm52Channel));
QUENDO_NAMED_COLLECTION(IPxm53Channels, IPxm53Channel, "DF9B498F-B3AC-4715-BDE0-79BD508D43C1", QUENDO_CHANNELS_00_TO_15(IPxm53Channel));
QUENDO_NAMED_COLLECTION(IPxm54Channels, IPxm54Channel, "0AEC5209-1BF6-43BF-BF34-17303D8DF678", QUENDO_CHANNELS_00_TO_15(IPxm54Channel));
QUENDO_NAMED_COLLECTION(IPxm70Channels, IPxm70Channel, "5C762957-E84B-408D-B363-FAFB2B863120", QUENDO_CHANNELS_00_TO_15(IPxm70Channel));
QUENDO_NAMED_COLLECTION(IPxm80Channels, IPxm80Channel, "4EE37B29-9797-4F95-B784-DD85B8C40411", QUENDO_CHANNELS_00_TO_15(IPxm80Channel));
QUENDO_NAMED_COLLECTION(IPxm81Channels, IPxm81Channel, "E3EBB446-E871-4F35-803A-CE3F99853BE6", QUENDO_CJC_01_TO_07(IPxm81Channel));
QUENDO_NAMED_COLLECTION(IPxm82Channels, IPxm82Channel, "051FE53E-D624-4416-8752-046DC79AC3A9", QUENDO_TWO_CJC_CHANNELS(IPxm82Channel));
QUENDO_NAMED_COLLECTION(IPxm83Channels, IPxm83Channel, "028E7B74-5C77-4FC8-8E98-0222430A1379", QUENDO_TWO_CJC_CHANNELS(IPxm83Channel));
QUENDO_NAMED_COLLECTION(IPxm84Channels, IPxm84Channel, "89DAD5F5-A415-44B7-9805-63D5ABA483B5", QUENDO_TWO_CJC_CHANNELS(IPxm84Channel));
QUENDO_NAMED_COLLECTION(IPxm90Channels, IPxm90Channel, "8C8553AF-B594-4C6C-950B-D62954C73006", QUENDO_PXM90_CHANNELS(IPxm90Channel));
QUENDO_NAMED_COLLECTION(IPxm207Channels, IPxm207Channel, "6685FF34-1E7B-444C-8A7C-ED58A46D4A30", QUENDO_CHANNELS_00_TO_15(IPxm207Channel));
// clang-format on

// ---- cards ----

struct IPxm4 : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("928C0EE2-C6D3-4EB0-B892-77FC66F65D37");
  using Base = IAnalogInputVirtual;

  virtual HRESULT get_Channels(IPxm4Channels** channels) = 0;
  // The current of every source of the card; stored only.
  virtual HRESULT get_CurrentLevelJumper(Pxm4CurrentLevel* level) = 0;
  virtual HRESULT put_CurrentLevelJumper(Pxm4CurrentLevel level) = 0;

 protected:
  ~IPxm4() = default;
};

struct IPxm9 : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("51DF45D9-34BA-4715-A9FB-8BDBBC5062D3");
  using Base = IAnalogInputVirtual;

  virtual HRESULT get_RTDTypeJumpers(Pxm9RTDType* type) = 0;
  virtual HRESULT put_RTDTypeJumpers(Pxm9RTDType type) = 0;
  virtual HRESULT get_Channels(IPxm9Channels** channels) = 0;

 protected:
  ~IPxm9() = default;
};

// Programmable-gain cards with a single-ended/differential jumper.
namespace quendo::card_members {
template <class Channels>
struct InputModeCard : IAnalogInputVirtual {
  virtual HRESULT get_InputModeJumper(SignalInputMode* mode) = 0;
  virtual HRESULT put_InputModeJumper(SignalInputMode mode) = 0;
  virtual HRESULT get_Channels(Channels** channels) = 0;

 protected:
  ~InputModeCard() = default;
};

// Thermocouple cards with cold-junction compensation.
template <class Channels>
struct CompensatedCard : IAnalogInputVirtual {
  virtual HRESULT get_Channels(Channels** channels) = 0;
  virtual HRESULT get_Compensation(CompensationType* type) = 0;
  // ctNone or ctShortedChannel; ctCalFile: E_NOTIMPL.
  virtual HRESULT put_Compensation(CompensationType type) = 0;

 protected:
  ~CompensatedCard() = default;
};
}  // namespace quendo::card_members

// A card interface made of one member group.
#define QUENDO_GROUP_CARD(name, members, guid)  \
  struct name : members {                       \
    static constexpr IID iid = com::Guid(guid); \
    using Base = IAnalogInputVirtual;           \
                                                \
   protected:                                   \
    ~name() = default;                          \
  }
QUENDO_GROUP_CARD(IPxm12, quendo::card_members::InputModeCard<IPxm12Channels>, "A5DD40CC-A3FD-4679-A99F-630F262B9E38");
QUENDO_GROUP_CARD(IPxm13, quendo::card_members::InputModeCard<IPxm13Channels>, "F48C98E9-D8CF-4F0F-BC06-98CD9A5FAB6A");
QUENDO_GROUP_CARD(IPxm54, quendo::card_members::InputModeCard<IPxm54Channels>, "9492829C-2049-4650-AF3B-DF87B804B1E2");
QUENDO_GROUP_CARD(IPxm19, quendo::card_members::CompensatedCard<IPxm19Channels>,
                  "595F60E8-50AD-40A3-9876-E6C2845D87DE");
QUENDO_GROUP_CARD(IPxm52, quendo::card_members::CompensatedCard<IPxm52Channels>,
                  "BEF20F3D-A94B-4C75-958B-F823713DBA37");
#undef QUENDO_GROUP_CARD

struct IPxm43 : IAnalogInputVirtual {
  static constexpr IID iid = com::Guid("367F8213-709B-4D98-A341-500E5F220823");
  using Base = IAnalogInputVirtual;

  // TRUE: the switch is at CAL, FALSE: NORM.
  virtual HRESULT get_CalNormSwitch(VARIANT_BOOL* cal) = 0;
  virtual HRESULT put_CalNormSwitch(VARIANT_BOOL cal) = 0;
  virtual HRESULT get_Channels(IPxm43Channels** channels) = 0;

 protected:
  ~IPxm43() = default;
};

// Cards whose only own member is the typed Channels.
QUENDO_CARD_INTERFACE(IPxm7, IAnalogInputVirtual, Channels, IPxm7Channels, "CED5923C-1EF2-4905-9E51-6D41B6BD1FA8");
QUENDO_CARD_INTERFACE(IPxm8, IAnalogInputVirtual, Channels, IPxm8Channels, "B0745FEE-4793-46F3-BD2B-860B47A06906");
QUENDO_CARD_INTERFACE(IPxm15, IAnalogInputVirtual, Channels, IPxm15Channels, "E66E7B05-4164-418E-89EE-6B0A7E7907D1");
QUENDO_CARD_INTERFACE(IPxm16, IAnalogInputVirtual, Channels, IPxm16Channels, "1FBEABF2-993F-42B3-B14E-8404197AF55E");
QUENDO_CARD_INTERFACE(IPxm17, IAnalogInputVirtual, Channels, IPxm17Channels, "70C6EB9E-5D34-4C9E-9FB3-2777DA80A5ED");
QUENDO_CARD_INTERFACE(IPxm18, IAnalogInputVirtual, Channels, IPxm18Channels, "08BD93F6-E3FD-4CFA-9B0B-C0559FE978E5");
QUENDO_CARD_INTERFACE(IPxm42, IAnalogInputVirtual, Channels, IPxm42Channels, "6BEC7738-399D-4D18-8009-EC5EF66CD862");
QUENDO_CARD_INTERFACE(IPxm44, IAnalogInputVirtual, Channels, IPxm44Channels, "BBA2AA18-2C08-43D0-94CC-0BFF84860494");
QUENDO_CARD_INTERFACE(IPxm45, IAnalogInputVirtual, Channels, IPxm45Channels, "9E88D687-F243-4BA3-ABDF-2DC68643838F");
QUENDO_CARD_INTERFACE(IPxm50, IAnalogInputVirtual, Channels, IPxm50Channels, "010499BF-FCF6-4A21-9751-6CF3EE285DAC");
QUENDO_CARD_INTERFACE(IPxm51, IAnalogInputVirtual, Channels, IPxm51Channels, "2C7B6832-1605-4222-BF61-D1175FA00C1B");
QUENDO_CARD_INTERFACE(IPxm53, IAnalogInputVirtual, Channels, IPxm53Channels, "B3404DE0-E5C0-41C4-8E17-A253652E230E");
QUENDO_CARD_INTERFACE(IPxm70, IAnalogInputVirtual, Channels, IPxm70Channels, "0C0D3B11-075C-453F-9D58-E7A92DA56D5F");
QUENDO_CARD_INTERFACE(IPxm80, IAnalogInputVirtual, Channels, IPxm80Channels, "27B56221-68C8-48D7-B770-12B1881C18BE");
QUENDO_CARD_INTERFACE(IPxm81, IAnalogInputVirtual, Channels, IPxm81Channels, "D34D266F-3DAE-46F7-92E4-C16AF14B6DE1");
QUENDO_CARD_INTERFACE(IPxm82, IAnalogInputVirtual, Channels, IPxm82Channels, "E66ABB0D-A242-4F79-AA83-239304407F8F");
QUENDO_CARD_INTERFACE(IPxm83, IAnalogInputVirtual, Channels, IPxm83Channels, "72368861-0CCB-4C6D-9386-8C033548AE3C");
QUENDO_CARD_INTERFACE(IPxm84, IAnalogInputVirtual, Channels, IPxm84Channels, "1D594B3F-B44C-4C66-A9A6-9E60E44F3B7F");
QUENDO_CARD_INTERFACE(IPxm90, IAnalogInputVirtual, Channels, IPxm90Channels, "768BB0FD-8F4F-443D-8205-BBE5487F7F09");
QUENDO_CARD_INTERFACE(IPxm207, IAnalogInputVirtual, Channels, IPxm207Channels, "331BF439-CCA4-4518-A332-D1A07DC5A93B");

// ---- class identities ----

inline constexpr CLSID CLSID_Pxm4 = com::Guid("78C38A1F-85C4-4544-AE2D-FECA915AEFF3");
inline constexpr CLSID CLSID_Pxm4Channels = com::Guid("02BEE631-82FC-49E2-A78E-0FAC3AAD6AEE");
inline constexpr CLSID CLSID_Pxm4Channel = com::Guid("16342C92-106F-4D34-B72B-A55194B0F18D");
inline constexpr CLSID CLSID_Pxm7 = com::Guid("9E2A85A4-C0ED-4621-BDC4-AB888B489B00");
inline constexpr CLSID CLSID_Pxm7Channels = com::Guid("9D0256FB-C80F-4586-9F97-E71FDF91EA9E");
inline constexpr CLSID CLSID_Pxm7Channel = com::Guid("A87F63FE-0454-42E3-B593-7CBA28970DAD");
inline constexpr CLSID CLSID_Pxm8 = com::Guid("59A47728-D7D4-4310-8D1F-A93AB11A1BE1");
inline constexpr CLSID CLSID_Pxm8Channels = com::Guid("6E51F0C4-B899-45BB-A95D-7290D1BE846A");
inline constexpr CLSID CLSID_Pxm8Channel = com::Guid("A4558A88-E636-48BA-8E29-44A01587E3EB");
inline constexpr CLSID CLSID_Pxm9 = com::Guid("4169AB06-F3BA-415A-85C9-CFEA28791B00");
inline constexpr CLSID CLSID_Pxm9Channels = com::Guid("380F7060-AD92-4D8F-872D-6C7C5DA14563");
inline constexpr CLSID CLSID_Pxm9Channel = com::Guid("2635A057-77C8-422B-B3CA-9742192504CF");
inline constexpr CLSID CLSID_Pxm12 = com::Guid("484A103C-40D8-4081-B900-4CF5848EEC1C");
inline constexpr CLSID CLSID_Pxm12Channels = com::Guid("18252969-18BE-4FB4-9CFF-B7C9689CA56D");
inline constexpr CLSID CLSID_Pxm12Channel = com::Guid("8DD8AC1C-12D3-4805-A01A-505E5D4A6DB5");
inline constexpr CLSID CLSID_Pxm13 = com::Guid("9487FDDA-1C75-477C-87D3-D6389FF4C170");
inline constexpr CLSID CLSID_Pxm13Channels = com::Guid("A9AB2E6D-6520-46D5-A112-53172C4BA350");
inline constexpr CLSID CLSID_Pxm13Channel = com::Guid("D75E40A7-8124-4F22-A99D-33D464F78273");
inline constexpr CLSID CLSID_Pxm15 = com::Guid("D7938E42-71B7-4EAD-B6D6-D53CF801E752");
inline constexpr CLSID CLSID_Pxm15Channels = com::Guid("C6EC8760-FBDA-4B31-85EA-03A004EF41CF");
inline constexpr CLSID CLSID_Pxm15Channel = com::Guid("DEB46557-A2C5-43C8-833A-C5975FF8FD55");
inline constexpr CLSID CLSID_Pxm16 = com::Guid("2335CCCE-C2B9-4F8B-AEA4-951F14278458");
inline constexpr CLSID CLSID_Pxm16Channels = com::Guid("B5EF7BEA-1191-46BB-8B54-F02ECB813ACD");
inline constexpr CLSID CLSID_Pxm16Channel = com::Guid("60DFFAC6-C250-4AB5-870E-DE7870A59982");
inline constexpr CLSID CLSID_Pxm17 = com::Guid("3EFE8D1B-B0FC-4170-9E5E-ED8413DCCD12");
inline constexpr CLSID CLSID_Pxm17Channels = com::Guid("FB182543-2783-4CDF-8034-1244A321732E");
inline constexpr CLSID CLSID_Pxm17Channel = com::Guid("6FBE0D93-C551-4990-97F2-240C3CCDFE43");
inline constexpr CLSID CLSID_Pxm18 = com::Guid("AC715ABA-69CD-4B46-8F9A-C534757A2917");
inline constexpr CLSID CLSID_Pxm18Channels = com::Guid("01257551-91E3-4D6B-983C-9968C1FD8C42");
inline constexpr CLSID CLSID_Pxm18Channel = com::Guid("15D88DFD-A599-4D6C-A820-7637B104B4B0");
inline constexpr CLSID CLSID_Pxm19 = com::Guid("2B941E0F-80CC-4A9A-A8A0-E98493284C93");
inline constexpr CLSID CLSID_Pxm19Channels = com::Guid("3DAEC38E-CD67-4B98-B957-F07E73E3E111");
inline constexpr CLSID CLSID_Pxm19Channel = com::Guid("716F5A70-F7D6-4D73-BF00-518B72BE9262");
inline constexpr CLSID CLSID_Pxm42 = com::Guid("DC243838-A7E3-4B3B-9256-8B5A7F782E2A");
inline constexpr CLSID CLSID_Pxm42Channels = com::Guid("4837181A-46E9-4781-AE98-32C844D4D548");
inline constexpr CLSID CLSID_Pxm42Channel = com::Guid("1DD491B4-D6A1-4421-8D96-5B77EFCBC41C");
inline constexpr CLSID CLSID_Pxm43 = com::Guid("1E08457C-60CB-4826-AD95-5E1397087531");
inline constexpr CLSID CLSID_Pxm43Channels = com::Guid("BB3E9E79-A239-42F6-994F-8E349C7B6757");
inline constexpr CLSID CLSID_Pxm43Channel = com::Guid("6183CCC8-3CCD-4CD1-8B4D-ECA5908970B9");
inline constexpr CLSID CLSID_Pxm44 = com::Guid("EBE950FF-4135-4CDF-B3E2-625F771CA1FD");
inline constexpr CLSID CLSID_Pxm44Channels = com::Guid("7FA04BFD-5F26-4D37-9C15-DF2B332D5972");
inline constexpr CLSID CLSID_Pxm44Channel = com::Guid("4576CC55-58BB-49EC-B682-31C23AF20C14");
inline constexpr CLSID CLSID_Pxm45 = com::Guid("EAB77684-91FB-46A5-95FD-D263D295BF1B");
inline constexpr CLSID CLSID_Pxm45Channels = com::Guid("B5155B2B-3E72-418F-A82F-963033929258");
inline constexpr CLSID CLSID_Pxm45Channel = com::Guid("03E5F254-E819-4311-B0C2-C56F9CB42AEC");
inline constexpr CLSID CLSID_Pxm50 = com::Guid("4E51FD44-A4BD-46F6-BFF1-6FB838D89079");
inline constexpr CLSID CLSID_Pxm50Channels = com::Guid("122A4BCA-3F14-4A11-9790-0B300B6B8F7B");
inline constexpr CLSID CLSID_Pxm50Channel = com::Guid("8E22B9A6-A35E-4977-8600-569B6988139F");
inline constexpr CLSID CLSID_Pxm51 = com::Guid("30EE550B-AB3D-4A3D-9B39-A39B9D6D0959");
inline constexpr CLSID CLSID_Pxm51Channels = com::Guid("BBD41281-C1FD-4D7A-A20D-8AD3A3F1D7D1");
inline constexpr CLSID CLSID_Pxm51Channel = com::Guid("03008BCB-3133-4696-9D01-E85F15259C82");
inline constexpr CLSID CLSID_Pxm52 = com::Guid("BA92A980-403F-4C54-B798-76B5CB90AAC5");
inline constexpr CLSID CLSID_Pxm52Channels = com::Guid("364F7A31-CCFB-436C-B501-DD803AD37997");
inline constexpr CLSID CLSID_Pxm52Channel = com::Guid("410F0035-3DE1-480B-8D21-A4C6ACB9EABF");
inline constexpr CLSID CLSID_Pxm53 = com::Guid("D07B2F09-42F0-4EF3-875F-8B11688146F7");
inline constexpr CLSID CLSID_Pxm53Channels = com::Guid("64F54813-8CA8-47BD-BDA4-4454E4BAEE4E");
inline constexpr CLSID CLSID_Pxm53Channel = com::Guid("A50359C8-4138-4092-8484-68CEF5B478BE");
inline constexpr CLSID CLSID_Pxm54 = com::Guid("6DB81950-974B-49EB-883B-FBFCDFBB0EDA");
inline constexpr CLSID CLSID_Pxm54Channels = com::Guid("E0EC23C3-2E2F-4470-A361-72DE4D270FCE");
inline constexpr CLSID CLSID_Pxm54Channel = com::Guid("0718ADF0-5CB6-465C-B3AF-065FB572AE9D");
inline constexpr CLSID CLSID_Pxm70 = com::Guid("BA122D57-A2AC-4C94-972D-5BC3AD2F1651");
inline constexpr CLSID CLSID_Pxm70Channels = com::Guid("964BBDA3-D042-4235-BE81-BC31E982E1FC");
inline constexpr CLSID CLSID_Pxm70Channel = com::Guid("74DD1321-142D-4EDE-B175-B35534EE9E85");
inline constexpr CLSID CLSID_Pxm80 = com::Guid("21878555-152B-4DA5-8F7C-D2FA3F17BFDF");
inline constexpr CLSID CLSID_Pxm80Channels = com::Guid("3A9E245E-3595-4060-8C3F-FD5FA6B6A219");
inline constexpr CLSID CLSID_Pxm80Channel = com::Guid("B7CF0DA7-AEEA-49F9-B27B-E8EDA24BC924");
inline constexpr CLSID CLSID_Pxm81 = com::Guid("670A797F-D176-41A7-A268-3813B764EEE4");
inline constexpr CLSID CLSID_Pxm81Channels = com::Guid("71AB5F61-9416-465E-8FB9-35AD9C500FBB");
inline constexpr CLSID CLSID_Pxm81Channel = com::Guid("67E92485-DD95-406D-9F57-203825425F6F");
inline constexpr CLSID CLSID_Pxm82 = com::Guid("D6164D25-E413-4B01-A4A9-A09E55CC8DEB");
inline constexpr CLSID CLSID_Pxm82Channels = com::Guid("64027057-BD8E-4119-963C-9CA94A93770D");
inline constexpr CLSID CLSID_Pxm82Channel = com::Guid("3EFB9C09-0D35-4BFD-83DC-6FCE89F824C4");
inline constexpr CLSID CLSID_Pxm83 = com::Guid("431F0843-7B7E-4EBE-BD72-4DD6904A5133");
inline constexpr CLSID CLSID_Pxm83Channels = com::Guid("9B60745E-0C4D-44F2-89A8-BD659383253B");
inline constexpr CLSID CLSID_Pxm83Channel = com::Guid("0C7A7008-FBFF-4532-9B1D-085CEEFACAB3");
inline constexpr CLSID CLSID_Pxm84 = com::Guid("F3BAD2C7-5272-4ED0-8D23-5233C0C65362");
inline constexpr CLSID CLSID_Pxm84Channels = com::Guid("6895715B-CFC7-48F1-B757-29F6F9975704");
inline constexpr CLSID CLSID_Pxm84Channel = com::Guid("A00B87D9-1208-4500-8DEF-F894C6E86633");
inline constexpr CLSID CLSID_Pxm90 = com::Guid("ED04DDFA-3C0C-4776-A0DE-955EA23B8E9C");
inline constexpr CLSID CLSID_Pxm90Channels = com::Guid("4D8D4819-906B-42C0-A947-D95E10B23843");
inline constexpr CLSID CLSID_Pxm90Channel = com::Guid("A4C517F0-A4B8-4754-9CDF-11BE3F4EC8A5");
inline constexpr CLSID CLSID_Pxm207 = com::Guid("DE889C06-7D56-4BB8-905E-3DE5AEF62A5A");
inline constexpr CLSID CLSID_Pxm207Channels = com::Guid("7D229998-9F3F-4CE0-A369-D4AFC8631BF1");
inline constexpr CLSID CLSID_Pxm207Channel = com::Guid("FD760FA9-82E5-4620-9656-308A0593CB16");
