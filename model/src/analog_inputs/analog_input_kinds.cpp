/*
 * Describes each analog-input expansion class as a constant ExpansionKind row and creates the
 * object that matches a requested type. Small constexpr builders fill the rows, so cards differ
 * mostly in data, and only those with a setting or an extra interface need more than the plain
 * class template. Two tables then pair a selector, either a card type or a device-family test,
 * with a Make function bound to one class and one row. CreateExpansion picks from those tables,
 * and Make constructs the object, finishes its construction and hands out its IAnalogInput. The
 * rows must outlive the objects, because each object's core keeps a reference to its row.
 */
#include "analog_inputs/analog_input_kinds.h"

#include <new>
#include <type_traits>

#include "analog_inputs/analog_input.h"
#include "analog_inputs/input_channels.h"
#include "base/create.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/persist_keys.h"
#include "quendo/cards_pxm.h"
#include "quendo/direct_inputs.h"
#include "quendo/kelthorn.h"
#include "modules/module_classes.h"

namespace quendo {
namespace {

// Instantiated once per collection type and stored in a row as a plain function pointer, so the
// shared core can create its channels without knowing their class.
template <class Collection>
HRESULT CreateChannels(IUnknown* expansion, std::u16string_view name, IInputChannels** channels) noexcept {
  // The choice is made at compile time from the collection's constructors. A collection that takes
  // no name simply ignores the row's channelsName, and adding or removing such a constructor
  // silently switches the branch.
  if constexpr (std::is_constructible_v<Collection, std::u16string_view>) {
    return CreateChild<Collection>(expansion, channels, name);
  } else {
    return CreateChild<Collection>(expansion, channels);
  }
}

// The counterpart of CreateChannels for single channels. Both pointers in a row must be
// instantiated for the same Collection, which the Kind and Card builders guarantee by taking it
// once.
template <class Collection>
HRESULT AddChannel(IInputChannels* channels, LONG number, AnalogInputType type, DeviceType device) noexcept {
  // AddChannel returns the new channel through an out pointer that is not needed here; the smart
  // pointer drops that extra reference when the function returns.
  CComPtr<IInputChannel> channel;
  // The downcast is unchecked: `channels` has to be the collection made by the same row's
  // createChannels, or the behaviour is undefined.
  return static_cast<Collection*>(channels)->AddChannel(number, type, device, &channel);
}

// The minimal row, used by the direct inputs: everything after the two function pointers keeps its
// default, so there is no bank, no settings, and the default scan and conversion forms.
template <class Collection>
constexpr ExpansionKind Kind(AnalogInputType type, LONG moduleLimit, LONG channels) {
  // The values are matched by position to the members of ExpansionKind, so reordering that
  // struct's leading members means changing this list and the one in Card as well.
  return {type, moduleLimit, channels, CreateChannels<Collection>, AddChannel<Collection>};
}

// A card's row: its collection's name, then how it differs from the defaults.
template <class Collection>
constexpr ExpansionKind Card(AnalogInputType type, LONG moduleLimit, LONG channels, std::u16string_view name,
                             ScanForm scans = ScanForm::Default, ConversionForm conversion = ConversionForm::Default,
                             std::span<const CardField> fields = {}, LONG bank = -1, const char* bankFailure = nullptr) {
  // The order here is the struct's, not the parameter list's: bank and bankFailure come before
  // scans, conversion and fields. The members after fields keep their defaults and are set by the
  // builders that wrap this one.
  return {type,  moduleLimit, channels, CreateChannels<Collection>, AddChannel<Collection>, name, bank, bankFailure,
          scans, conversion,  fields};
}

// ---- the cards' own settings ----

constexpr CardField kCurrentLevel[] = {{pkCurrentLevelJumper, false, dcl2mA, 0, 0, nullptr}};
// Starts at 100 ohms and accepts the values from drt100ohms to drt1000ohms, both ends included.
// Anything outside that range is refused with the text and leaves the setting as it was.
constexpr CardField kRtdType[] = {
    {pkRTDType, false, drt100ohms, drt100ohms, drt1000ohms,
     "Invalid RTD type -- must be 100ohmx, 500ohms, or 1000ohms."}};
// Shared by both input-mode tables below, which differ only in the mode a new card starts with.
constexpr const char* kInputModeRefusal =
    "Invalid value of InputModeJumper property: must be SingleEnded or Differential.";
constexpr CardField kInputModeSingle[] = {
    {pkInputModeJumper, false, simSingleEnded, simSingleEnded, simDifferential, kInputModeRefusal}};
// The second value is the initial mode and the next two are the accepted limits, so this card
// starts differential yet can be set to single-ended.
constexpr CardField kInputModeDifferential[] = {
    {pkInputModeJumper, false, simDifferential, simSingleEnded, simDifferential, kInputModeRefusal}};
// The first true marks a 16-bit boolean. With no refusal text there is no range check, so the two
// zero limits have no effect.
constexpr CardField kCalNorm[] = {{pkCalNormSwitch, true, 0, 0, 0, nullptr}};
// Starts with the shorted-channel reference on. ctCalFile is the notImplemented value: it is
// answered E_NOTIMPL ahead of the range check, without text and without being stored.
constexpr CardField kCompensation[] = {{pkCompensationType, false, ctShortedChannel, ctNone, ctShortedChannel,
                                        "Invalid value of Compensation property", ctCalFile}};

// The Kelthorn blocks' compensation starts off; the single-ended block
// keeps it without saving it (it changes nothing there).
constexpr CardField kKelthornCompensation[] = {{pkCompensationType, false, ctNone, ctNone, ctShortedChannel,
                                                "Invalid value of Compensation property", ctCalFile}};
constexpr CardField kKelthornCompensationKept[] = {{pkCompensationType, false, ctNone, ctNone, ctShortedChannel,
                                                    "Invalid value of Compensation property", ctCalFile, false}};

// ---- the thermocouple cards' sensors ----

// channel numbers per cold-junction list, each list's sensor from the first
// hardware channel, zero reference, a listed sensor channel reads itself
constexpr LONG kOneSensor[] = {0};
// Used with a list span of 8. Channel 11, for example, falls in list 11 / 8 = 1 and so reads the
// sensor 8 hardware channels after the card's first, while channel 5 is in list 0 and reads the
// one at offset 0.
constexpr LONG kTwoSensors[] = {0, 8};
// each of the Pxm90's four blocks of sixteen has its own sensor at its first position
constexpr LONG kPxm90Sensors[] = {0, 16, 32, 48};
// A scheme whose zeroReference is true takes card field 0 as the Compensation, so a row using it
// must also be given a compensation table as its fields.
constexpr ThermocoupleScheme kPxm19Scheme{16, kOneSensor, true, true};
// With both booleans false there is no shorted reference, and a listed cold-junction channel forms
// a group of its own. Rows with such a scheme need no card fields.
constexpr ThermocoupleScheme kPxm81Scheme{16, kOneSensor, false, false};
constexpr ThermocoupleScheme kPxm82Scheme{8, kTwoSensors, false, false};
// Channel 35 falls in list 35 / 16 = 2 and reads the sensor at offset 32. The offset array needs
// an entry for every list the row's channel count can reach: 64 / 16 = 4 here.
constexpr ThermocoupleScheme kPxm90Scheme{16, kPxm90Sensors, false, false};
// The Kelthorn's sensor is hardware channel 16 and its shorted input 17,
// whatever the block; the sensor channel of the block reads the sensor.
constexpr ThermocoupleScheme kKelthornScheme{16, kOneSensor, true, true, 0x50A, 0xA, true, 16};

// A thermocouple card's row: one per module position, the library's conversion.
template <class Collection>
constexpr ExpansionKind Thermocouple(AnalogInputType type, LONG channels, std::u16string_view name,
                                     const ThermocoupleScheme& scheme, std::span<const CardField> fields = {},
                                     LONG missingNumber = -1) {
  // The scan form and the conversion form are set together because they depend on each other: the
  // conversion expects columns grouped by type behind a cold-junction reading, which only that
  // scan form lays out.
  ExpansionKind kind = Card<Collection>(type, 1, channels, name, ScanForm::Thermocouple, ConversionForm::Thermocouple,
                                        fields);
  // Only the address is kept, so the scheme must have static storage. The constexpr schemes above
  // do; a temporary passed here would not compile in a constexpr row.
  kind.thermocouple = &scheme;
  // The number stays inside the channel count but is skipped, so the other channels keep their own
  // numbers. At the default of -1 nothing is skipped.
  kind.missingNumber = missingNumber;
  return kind;
}

using Pxm4Channels = CardChannels<IPxm4Channels, Channels0To1>;
using Pxm7Channels = CardChannels<IPxm7Channels, Channels0To3>;
using Pxm8Channels = CardChannels<IPxm8Channels, Channels0To7>;
using Pxm9Channels = CardChannels<IPxm9Channels, Channels0To7>;
using Pxm12Channels = CardChannels<IPxm12Channels, Channels00To15>;
using Pxm13Channels = CardChannels<IPxm13Channels, Channels00To15>;
using Pxm15Channels = CardChannels<IPxm15Channels, Channels00To15>;
using Pxm16Channels = CardChannels<IPxm16Channels, Channels0To1>;
using Pxm17Channels = CardChannels<IPxm17Channels, Channels0To3>;
using Pxm18Channels = CardChannels<IPxm18Channels, Channels0To3>;
using Pxm42Channels = CardChannels<IPxm42Channels, Channels00To15>;
using Pxm43Channels = CardChannels<IPxm43Channels, Channels0To7>;
using Pxm44Channels = CardChannels<IPxm44Channels, Channels0To1>;
using Pxm45Channels = CardChannels<IPxm45Channels, Channels0To3>;
using Pxm50Channels = CardChannels<IPxm50Channels, Channels0To7>;
using Pxm51Channels = CardChannels<IPxm51Channels, Channels0To7>;
using Pxm53Channels = CardChannels<IPxm53Channels, Channels00To15>;
using Pxm54Channels = CardChannels<IPxm54Channels, Channels00To15>;
using Pxm70Channels = CardChannels<IPxm70Channels, Channels00To15>;
using Pxm80Channels = CardChannels<IPxm80Channels, Channels00To15>;
using Pxm207Channels = CardChannels<IPxm207Channels, Channels00To15>;
using Pxm19Channels = CardChannels<IPxm19Channels, ChannelsCjc02To15>;
using Pxm52Channels = CardChannels<IPxm52Channels, ChannelsCjc02To15>;
using Pxm81Channels = CardChannels<IPxm81Channels, ChannelsCjc01To07>;
using Pxm82Channels = CardChannels<IPxm82Channels, ChannelsTwoCjc>;
using Pxm83Channels = CardChannels<IPxm83Channels, ChannelsTwoCjc>;
using Pxm84Channels = CardChannels<IPxm84Channels, ChannelsTwoCjc>;
using Pxm90Channels = CardChannels<IPxm90Channels, ChannelsPxm90>;
using KthAnalogSEChannels = CardChannels<IKthAnalogSEChannels, Channels00To15Cjc>;
using KthAnalogDEChannels = CardChannels<IKthAnalogDEChannels, Channels0To7Cjc>;

// The direct rows share aitDirect and differ in their channel collection; which one applies is
// decided by the device, not by the type.
constexpr ExpansionKind kVyx2000Direct = Kind<Vyx2000DirectAIChannels>(aitDirect, 1, 1);
constexpr ExpansionKind kVyx100Direct = Kind<Vyx100DirectAIChannels>(aitDirect, 1, 1);
constexpr ExpansionKind kVyx200Direct = Kind<Vyx200DirectAIChannels>(aitDirect, 1, 1);
constexpr ExpansionKind kPxm80 = Card<Pxm80Channels>(aitPxm80, 1, 16, u"Pxm80 Channels Collection");
// The leading entry takes a raw column of its own when this card starts the scan list, so its
// listed channels then begin one column later. The bank 4 is selected at arm time.
constexpr ExpansionKind kPxm4 = Card<Pxm4Channels>(aitPxm4, 8, 2, u"Pxm4 Channels Collection", ScanForm::LeadingAlways,
                                                   ConversionForm::Default, kCurrentLevel, 4,
                                                   "Failed to set bank of of Pxm4.");
constexpr ExpansionKind kPxm7 = Card<Pxm7Channels>(aitPxm7, 4, 4, u"Pxm7 Channels Collection", ScanForm::Default,
                                                   ConversionForm::Frequency, {}, 5, "Failed to set bank of Pxm7.");
// Module limit times channel count is 16, so the positions share one base channel's sixteen
// hardware channels. At position value 1 and base value 0 the first is 1 x 8 + 0 x 16 + 16 = 24.
constexpr ExpansionKind kPxm8 = Card<Pxm8Channels>(aitPxm8, 2, 8, u"Pxm8 Channels Collection");
// FourGains and Rtd belong together: each listed channel produces four raw columns and the
// conversion turns those four into one temperature. Two listed channels therefore fill eight raw
// columns but two output columns.
constexpr ExpansionKind kPxm9 = Card<Pxm9Channels>(aitPxm9, 2, 8, u"Pxm9 Channels Collection", ScanForm::FourGains,
                                                   ConversionForm::Rtd, kRtdType);
constexpr ExpansionKind kPxm12 = Card<Pxm12Channels>(aitPxm12, 1, 16, u"Pxm12 Channels Collection", ScanForm::Default,
                                                     ConversionForm::Default, kInputModeSingle);
constexpr ExpansionKind kPxm13 = Card<Pxm13Channels>(aitPxm13, 1, 16, u"Pxm13 Channels Collection", ScanForm::Default,
                                                     ConversionForm::Default, kInputModeSingle);
// Scans like a default card; only the offset differs, being chosen by the gain code's range kind
// and not by the scan flags.
constexpr ExpansionKind kPxm15 = Card<Pxm15Channels>(aitPxm15, 1, 16, u"Pxm15 Channels Collection", ScanForm::Default,
                                                     ConversionForm::UnipolarByCode);
constexpr ExpansionKind kPxm16 = Card<Pxm16Channels>(aitPxm16, 8, 2, u"Pxm16 Channels Collection");
// The leading entry appears only if the card starts the list and its first channel samples and
// holds. Unlike with LeadingAlways, the channels send no options.
constexpr ExpansionKind kPxm17 = Card<Pxm17Channels>(aitPxm17, 4, 4, u"Pxm17 Channels Collection", ScanForm::LeadingOnSsh);
constexpr ExpansionKind kPxm18 = Card<Pxm18Channels>(aitPxm18, 4, 4, u"Pxm18 Channels Collection");
// FiveB converts with the offset and scale of the 5B module selected on a channel, so the class
// paired with such a row also offers IAnalogInput5B.
constexpr ExpansionKind kPxm42 = Card<Pxm42Channels>(aitPxm42, 1, 16, u"Pxm42 Input Channel Collection",
                                                     ScanForm::Default, ConversionForm::FiveB);
constexpr ExpansionKind kPxm43 = Card<Pxm43Channels>(aitPxm43, 2, 8, u"Pxm43 Channels Collection", ScanForm::Default,
                                                     ConversionForm::Default, kCalNorm);
constexpr ExpansionKind kPxm44 = Card<Pxm44Channels>(aitPxm44, 8, 2, u"Pxm44 Input Channel Collection",
                                                     ScanForm::Default, ConversionForm::FiveB);
constexpr ExpansionKind kPxm45 = Card<Pxm45Channels>(aitPxm45, 4, 4, u"Pxm45 Channels Collection", ScanForm::LeadingOnSsh);
// The empty braces hold the place of the fields, so that bank 1 and its refusal text can follow.
// This row sends no channel options.
constexpr ExpansionKind kPxm50 = Card<Pxm50Channels>(aitPxm50, 2, 8, u"Pxm50 Channels Collection", ScanForm::NoOptions,
                                                     ConversionForm::Default, {}, 1, "Failed to set bank of Pxm50.");
constexpr ExpansionKind kPxm51 = Card<Pxm51Channels>(aitPxm51, 2, 8, u"Pxm51 Channels Collection", ScanForm::NoOptions,
                                                     ConversionForm::Default, {}, 1, "Failed to set bank of Pxm51.");
constexpr ExpansionKind kPxm53 = Card<Pxm53Channels>(aitPxm53, 1, 16, u"Pxm53 Channels Collection");
constexpr ExpansionKind kPxm54 = Card<Pxm54Channels>(aitPxm54, 1, 16, u"Pxm54 Channels Collection", ScanForm::Default,
                                                     ConversionForm::Default, kInputModeDifferential);
constexpr ExpansionKind kPxm70 = Card<Pxm70Channels>(aitPxm70, 1, 16, u"Pxm70 Channels Collection");
constexpr ExpansionKind kPxm207 = Card<Pxm207Channels>(aitPxm207, 1, 16, u"Pxm207 Input Channel Collection",
                                                       ScanForm::Default, ConversionForm::FiveB);
// Pxm19 and Pxm52 have no channel number 1: their shorted input.
constexpr ExpansionKind kPxm19 =
    Thermocouple<Pxm19Channels>(aitPxm19, 16, u"Pxm19 Channels Collection", kPxm19Scheme, kCompensation, 1);
// Shares the scheme and the compensation table with the Pxm19, so a change to either affects both
// cards. Numbers 0 and 2 to 15 are offered.
constexpr ExpansionKind kPxm52 =
    Thermocouple<Pxm52Channels>(aitPxm52, 16, u"Pxm52 Channels Collection", kPxm19Scheme, kCompensation, 1);
// Eight channels with a list span of 16 make a single list, so one sensor serves the whole card.
constexpr ExpansionKind kPxm81 = Thermocouple<Pxm81Channels>(aitPxm81, 8, u"Pxm81 Channels Collection", kPxm81Scheme);
constexpr ExpansionKind kPxm82 = Thermocouple<Pxm82Channels>(aitPxm82, 16, u"Pxm82 Channels Collection", kPxm82Scheme);
constexpr ExpansionKind kPxm83 = Thermocouple<Pxm83Channels>(aitPxm83, 16, u"Pxm83 Channels Collection", kPxm82Scheme);
constexpr ExpansionKind kPxm84 = Thermocouple<Pxm84Channels>(aitPxm84, 16, u"Pxm84 Channels Collection", kPxm82Scheme);
constexpr ExpansionKind kPxm90 = Thermocouple<Pxm90Channels>(aitPxm90, 64, u"Pxm90 Channels Collection", kPxm90Scheme);
// Takes a finished row by value and returns the copy with its own name, which the expansion
// carries after Init in place of its type's name.
constexpr ExpansionKind KelthornBlockKind(ExpansionKind kind, std::u16string_view name) {
  kind.ownName = name;
  return kind;
}
// Seventeen channels, numbers 0 to 16. The row comes from Card and not from Thermocouple, so no
// scheme is attached and the compensation value has nothing to act on in the scan or the
// conversion.
constexpr ExpansionKind kKthAnalogSE = KelthornBlockKind(
    Card<KthAnalogSEChannels>(aitKthAnalogSE, 1, 17, u"AnalogSE Channels Collection", ScanForm::Default,
                              ConversionForm::Default, kKelthornCompensationKept),
    u"AnalogSingleEndedMode");
// Nine channels, numbers 0 to 8, fit in one list of 16. The fixed base makes the sensor's hardware
// channel independent of the base channel and module position, unlike on the other thermocouple
// cards.
constexpr ExpansionKind kKthAnalogDE = KelthornBlockKind(
    Thermocouple<KthAnalogDEChannels>(aitKthAnalogDE, 9, u"AnalogDE Channels Collection", kKelthornScheme,
                                      kKelthornCompensation),
    u"AnalogDifferentialMode");

using Vyx2000DirectAI = AnalogInput<IVyx2000DirectAI, IVyx2000DirectAIChannels, CLSID_Vyx2000DirectAI>;
using Vyx100DirectAI = AnalogInput<IVyx100DirectAI, IVyx100DirectAIChannels, CLSID_Vyx100DirectAI>;
using Vyx200DirectAI = AnalogInput<IVyx200DirectAI, IVyx200DirectAIChannels, CLSID_Vyx200DirectAI>;
// The trailing pack names further interfaces a card offers besides its own, such as the one for 5B
// modules.
template <class Own, class OwnChannels, const CLSID& Identity, class... More>
using CardClassOf = AnalogInput<Own, OwnChannels, Identity, More...>;
using Pxm7 = CardClassOf<IPxm7, IPxm7Channels, CLSID_Pxm7>;
using Pxm8 = CardClassOf<IPxm8, IPxm8Channels, CLSID_Pxm8>;
using Pxm15 = CardClassOf<IPxm15, IPxm15Channels, CLSID_Pxm15>;
using Pxm16 = CardClassOf<IPxm16, IPxm16Channels, CLSID_Pxm16>;
using Pxm17 = CardClassOf<IPxm17, IPxm17Channels, CLSID_Pxm17>;
using Pxm18 = CardClassOf<IPxm18, IPxm18Channels, CLSID_Pxm18>;
using Pxm42 = CardClassOf<IPxm42, IPxm42Channels, CLSID_Pxm42, IAnalogInput5B>;
using Pxm44 = CardClassOf<IPxm44, IPxm44Channels, CLSID_Pxm44, IAnalogInput5B>;
using Pxm45 = CardClassOf<IPxm45, IPxm45Channels, CLSID_Pxm45>;
using Pxm50 = CardClassOf<IPxm50, IPxm50Channels, CLSID_Pxm50>;
using Pxm51 = CardClassOf<IPxm51, IPxm51Channels, CLSID_Pxm51>;
using Pxm53 = CardClassOf<IPxm53, IPxm53Channels, CLSID_Pxm53>;
using Pxm70 = CardClassOf<IPxm70, IPxm70Channels, CLSID_Pxm70>;
using Pxm80 = CardClassOf<IPxm80, IPxm80Channels, CLSID_Pxm80>;
using Pxm207 = CardClassOf<IPxm207, IPxm207Channels, CLSID_Pxm207, IAnalogInput5B>;
using Pxm81 = CardClassOf<IPxm81, IPxm81Channels, CLSID_Pxm81>;
using Pxm82 = CardClassOf<IPxm82, IPxm82Channels, CLSID_Pxm82, IAnalogInput82Series>;
using Pxm83 = CardClassOf<IPxm83, IPxm83Channels, CLSID_Pxm83, IAnalogInput82Series>;
using Pxm84 = CardClassOf<IPxm84, IPxm84Channels, CLSID_Pxm84, IAnalogInput82Series>;
using Pxm90 = CardClassOf<IPxm90, IPxm90Channels, CLSID_Pxm90, IAnalogInput90Series>;

// The cards with a setting of their own: the card's field 0.
class Pxm4 final : public AnalogInput<IPxm4, IPxm4Channels, CLSID_Pxm4> {
 public:
  using AnalogInput::AnalogInput;
  // The index 0 refers to the position in the row's field table, here kCurrentLevel. Adding a
  // setting ahead of an existing one would shift the indexes used by these accessors.
  HRESULT get_CurrentLevelJumper(Pxm4CurrentLevel* level) override { return GetField(0, level); }
  // The table entry has no refusal text, so any value is stored.
  HRESULT put_CurrentLevelJumper(Pxm4CurrentLevel level) override { return PutField(0, level); }
};
class Pxm9 final : public AnalogInput<IPxm9, IPxm9Channels, CLSID_Pxm9> {
 public:
  using AnalogInput::AnalogInput;
  HRESULT get_RTDTypeJumpers(Pxm9RTDType* type) override { return GetField(0, type); }
  // A value outside the limits in kRtdType is refused with that table's text; the accessor itself
  // checks nothing.
  HRESULT put_RTDTypeJumpers(Pxm9RTDType type) override { return PutField(0, type); }
};
// One template serves the cards whose only setting is the input mode; the mode each starts in
// comes from its row, not from the class.
template <class Own, class OwnChannels, const CLSID& Identity>
class InputModeCard final : public AnalogInput<Own, OwnChannels, Identity> {
 public:
  using AnalogInput<Own, OwnChannels, Identity>::AnalogInput;
  // The explicit this-> is required: the base class depends on the template parameters, so an
  // unqualified GetField would not be looked up there.
  HRESULT get_InputModeJumper(SignalInputMode* mode) override { return this->GetField(0, mode); }
  HRESULT put_InputModeJumper(SignalInputMode mode) override { return this->PutField(0, mode); }
};
using Pxm12 = InputModeCard<IPxm12, IPxm12Channels, CLSID_Pxm12>;
using Pxm13 = InputModeCard<IPxm13, IPxm13Channels, CLSID_Pxm13>;
using Pxm54 = InputModeCard<IPxm54, IPxm54Channels, CLSID_Pxm54>;
// The thermocouple cards with zero compensation against their shorted input.
template <class Own, class OwnChannels, const CLSID& Identity>
class CompensatedCard final : public AnalogInput<Own, OwnChannels, Identity> {
 public:
  using AnalogInput<Own, OwnChannels, Identity>::AnalogInput;
  HRESULT get_Compensation(CompensationType* type) override { return this->GetField(0, type); }
  // The stored value decides whether the shorted input is read as a zero reference. The layout
  // kept for a run was fixed when its entries were built, so a change made later does not regroup
  // that run's columns.
  HRESULT put_Compensation(CompensationType type) override { return this->PutField(0, type); }
};
using Pxm19 = CompensatedCard<IPxm19, IPxm19Channels, CLSID_Pxm19>;
using Pxm52 = CompensatedCard<IPxm52, IPxm52Channels, CLSID_Pxm52>;
// The Kelthorn's two blocks: typed channels and the compensation, also
// through IKthAnalog for clients that do not know which block they hold.
template <class Own, class OwnChannels, const CLSID& Identity>
class KelthornBlock final : public AnalogInput<Own, OwnChannels, Identity, IKthAnalog> {
 public:
  using AnalogInput<Own, OwnChannels, Identity, IKthAnalog>::AnalogInput;
  HRESULT get_Compensation(CompensationType* type) override { return this->GetField(0, type); }
  // The outcome depends on the block's row: both refuse the same values, but only the differential
  // block's setting is persisted.
  HRESULT put_Compensation(CompensationType type) override { return this->PutField(0, type); }
};
using KthAnalogSE = KelthornBlock<IKthAnalogSE, IKthAnalogSEChannels, CLSID_KthAnalogSE>;
using KthAnalogDE = KelthornBlock<IKthAnalogDE, IKthAnalogDEChannels, CLSID_KthAnalogDE>;
class Pxm43 final : public AnalogInput<IPxm43, IPxm43Channels, CLSID_Pxm43> {
 public:
  using AnalogInput::AnalogInput;
  HRESULT get_CalNormSwitch(VARIANT_BOOL* cal) override { return GetField(0, cal); }
  // The table marks this field as a boolean, so VARIANT_TRUE, which is -1, is kept as 1 and
  // VARIANT_FALSE as 0.
  HRESULT put_CalNormSwitch(VARIANT_BOOL cal) override { return PutField(0, cal); }
};

// ---- the Tremolux unit's direct input and modules: channels from 1, a module checked at arm ----

constexpr ExpansionKind TremoluxModule(ExpansionKind kind, DWORD moduleCode) {
  // Moves the numbering without changing the count: a module with eight channels offers numbers 1
  // to 8.
  kind.firstNumber = 1;
  kind.moduleCode = moduleCode;
  return kind;
}
using TrxDirectAIChannels = DirectAIChannels<ITrxDirectAIChannels>;
using Tqm10Channels = CardChannels<ITqm10Channels, Channels1To8>;
using Tqm10HChannels = CardChannels<ITqm10HChannels, Channels1To8>;
using Tqm10AChannels = CardChannels<ITqm10AChannels, Channels1To8>;
using Tqm15Channels = CardChannels<ITqm15Channels, Channels1To8>;
using Tqm14Channels = CardChannels<ITqm14Channels, Channels1To8>;
using Tqm16Channels = CardChannels<ITqm16Channels, Channels1To8>;
using Tqm18Channels = CardChannels<ITqm18Channels, Channels1To8>;
// The module code 0 turns the arm-time check off, since the direct input is not a module at a
// position.
constexpr ExpansionKind kTrxDirect = TremoluxModule(Kind<TrxDirectAIChannels>(aitDirect, 1, 1), 0);
// The final argument is the code the unit must report at the module's position; another code there
// fails the arm with VYX_E_HARDWARE_NOT_FOUND.
constexpr ExpansionKind kTqm10 = TremoluxModule(Card<Tqm10Channels>(aitTqm10, 8, 8, u"Tqm10 Input Channel Collection"), 10);
constexpr ExpansionKind kTqm10H =
    TremoluxModule(Card<Tqm10HChannels>(aitTqm10H, 8, 8, u"Tqm10H Input Channel Collection"), 20);
constexpr ExpansionKind kTqm10A =
    TremoluxModule(Card<Tqm10AChannels>(aitTqm10A, 8, 8, u"Tqm10A Input Channel Collection"), 22);
constexpr ExpansionKind kTqm15 = TremoluxModule(
    Card<Tqm15Channels>(aitTqm15, 8, 8, u"Tqm15 Input Channel Collection", ScanForm::Default, ConversionForm::FiveB), 12);
constexpr ExpansionKind kTqm14 = TremoluxModule(Card<Tqm14Channels>(aitTqm14, 8, 8, u"Tqm14 Input Channel Collection"), 11);
// The full scale is 5 V whatever the device, so at gain 1 a sample of 16384 becomes 16384 x 5 /
// 32767, about 2.5 V.
constexpr ExpansionKind kTqm16 = TremoluxModule(
    Card<Tqm16Channels>(aitTqm16, 8, 8, u"Tqm16 Input Channel Collection", ScanForm::Default, ConversionForm::FiveVolt), 14);
constexpr ExpansionKind kTqm18 = TremoluxModule(Card<Tqm18Channels>(aitTqm18, 8, 8, u"Tqm18 Input Channel Collection"), 28);
using TrxDirectAI = AnalogInput<ITrxDirectAI, ITrxDirectAIChannels, CLSID_TrxDirectAI>;
using Tqm15 = CardClassOf<ITqm15, ITqm15Channels, CLSID_Tqm15, IAnalogInput5B>;

using MakeExpansion = HRESULT (*)(IAnalogInput** expansion);

// The row is a template argument, so each class and row pair gets its own function with the plain
// MakeExpansion signature that the tables can hold.
template <class T, const ExpansionKind& kind>
HRESULT Make(IAnalogInput** expansion) {
  // Holding the object in a smart pointer from the start means a failed FinalConstruct or
  // QueryInterface releases it on the way out. The new expression may throw, which CreateExpansion
  // turns into E_OUTOFMEMORY.
  CComPtr<T> object(new T(kind));
  // Construction has to be completed before any interface is handed out; on failure the caller's
  // pointer is left untouched.
  RETURN_IF_FAILED(object->FinalConstruct());
  // QueryInterface adds the reference the caller will own; the local one is dropped on return,
  // leaving the caller's as the one that keeps the object alive.
  return object->QueryInterface(IAnalogInput::iid, reinterpret_cast<void**>(expansion));
}

// The direct-input class by device family, tested in this order.
struct DirectFamily {
  // Takes the device type as a LONG, which the DeviceType enum converts to implicitly at the call.
  bool (*matches)(LONG) noexcept;
  MakeExpansion make;
};
// The first match wins, so the order matters wherever two tests could accept the same device. The
// PC cards come last and reuse the 2000 series class and row.
const DirectFamily kDirectFamilies[] = {
    {IsTremoluxDevice, Make<TrxDirectAI, kTrxDirect>},
    {IsSeries2000Device, Make<Vyx2000DirectAI, kVyx2000Direct>},
    {IsSeries100Device, Make<Vyx100DirectAI, kVyx100Direct>},
    {IsSeries200Device, Make<Vyx200DirectAI, kVyx200Direct>},
    {IsVyxPcCard, Make<Vyx2000DirectAI, kVyx2000Direct>},
};

// Unlike a DirectFamily, a card is found by its type alone; the device plays no part in the
// choice.
struct CardClass {
  AnalogInputType type;
  MakeExpansion make;
};
// One row per card type.
const CardClass kCardClasses[] = {
    {aitPxm4, Make<Pxm4, kPxm4>},       {aitPxm7, Make<Pxm7, kPxm7>},       {aitPxm8, Make<Pxm8, kPxm8>},
    {aitPxm9, Make<Pxm9, kPxm9>},       {aitPxm12, Make<Pxm12, kPxm12>},    {aitPxm13, Make<Pxm13, kPxm13>},
    {aitPxm15, Make<Pxm15, kPxm15>},    {aitPxm16, Make<Pxm16, kPxm16>},    {aitPxm17, Make<Pxm17, kPxm17>},
    {aitPxm18, Make<Pxm18, kPxm18>},    {aitPxm42, Make<Pxm42, kPxm42>},    {aitPxm43, Make<Pxm43, kPxm43>},
    {aitPxm44, Make<Pxm44, kPxm44>},    {aitPxm45, Make<Pxm45, kPxm45>},    {aitPxm50, Make<Pxm50, kPxm50>},
    {aitPxm51, Make<Pxm51, kPxm51>},    {aitPxm53, Make<Pxm53, kPxm53>},    {aitPxm54, Make<Pxm54, kPxm54>},
    {aitPxm70, Make<Pxm70, kPxm70>},    {aitPxm80, Make<Pxm80, kPxm80>},    {aitPxm207, Make<Pxm207, kPxm207>},
    {aitPxm19, Make<Pxm19, kPxm19>},    {aitPxm52, Make<Pxm52, kPxm52>},    {aitPxm81, Make<Pxm81, kPxm81>},
    {aitPxm82, Make<Pxm82, kPxm82>},    {aitPxm83, Make<Pxm83, kPxm83>},    {aitPxm84, Make<Pxm84, kPxm84>},
    {aitPxm90, Make<Pxm90, kPxm90>},    {aitKthAnalogSE, Make<KthAnalogSE, kKthAnalogSE>},
    {aitKthAnalogDE, Make<KthAnalogDE, kKthAnalogDE>},
    {aitTqm10, Make<Tqm10, kTqm10>},    {aitTqm10H, Make<Tqm10H, kTqm10H>}, {aitTqm10A, Make<Tqm10A, kTqm10A>},
    {aitTqm15, Make<Tqm15, kTqm15>},    {aitTqm14, Make<Tqm14, kTqm14>},    {aitTqm16, Make<Tqm16, kTqm16>},
    {aitTqm18, Make<Tqm18, kTqm18>},
};

}  // namespace

// Creates the expansion for `type` and gives the caller one reference to it. The device matters
// only for aitDirect. The result pointer is cleared before the lookup, so it stays null when no
// class fits or memory runs out.
HRESULT CreateExpansion(AnalogInputType type, DeviceType device, IAnalogInput** expansion) noexcept {
  if (!expansion) return VYX_E_NULL_POINTER;
  *expansion = nullptr;
  MakeExpansion make = nullptr;
  // aitDirect names no single class, so it is resolved through the device family and has no row in
  // the card table.
  if (type == aitDirect) {
    for (const DirectFamily& family : kDirectFamilies) {
      if (!family.matches(device)) continue;
      make = family.make;
      break;
    }
    // A device outside every family gets the bare error code, whereas an unsupported card type
    // below is also reported with a text.
    if (!make) return VYX_E_INVALID_VALUE;
  } else {
    // The loop runs on after a match, so a duplicated type would resolve to its last row; each
    // type has one row at present.
    for (const CardClass& card : kCardClasses)
      if (card.type == type) make = card.make;
    if (!make)
      return ReportModelError(VYX_E_INVALID_VALUE, CLSID_AnalogInputs, IAnalogInputs::iid,
                              "AnalogInput type not supported.");
  }
  // The function is noexcept, so an exception leaving it would end the process. Only
  // std::bad_alloc is translated, so code reached from Make must not let any other exception
  // escape.
  try {
    return make(expansion);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quendo
