/*
 * Builds two module pages from tables of fields: the choice of option card for the types 112 to
 * 114, and the excitation of a Tqm14. The first is picked by type code from kModules and only
 * reads and writes its one field. The second wraps its writes in two steps, checking the amplitude
 * beforehand and sending the settings with an update afterwards.
 */
#include "sheets/module_pages.h"

#include "com/model_call.h"
#include "quendo/modules_tqm.h"
#include "sheets/tqm14_update.h"
#include "ui/services/message_box.h"

namespace explorer::sheets {

namespace {

constexpr const char* kNotes = "For more information regarding this interface press the Help Button.";

// ---- the option card of a Tqm10 module ----

constexpr FieldEntry kOptionCards[] = {{"None", 0},
                                       {"Programmable Gate Array (PGA) card", 1},
                                       {"Tqm11 SSH card", 2},
                                       {"Tqm12 LPF card", 3},
                                       {"Tqm13 LPF with SSH card", 4}};

// Each module interface has its own get_Option and put_Option, so the row is generated per
// interface while label and choices stay common.
template <class I>
constexpr Field OptionCardField() {
  using P = Property<I, &I::get_Option, &I::put_Option>;
  return {.kind = FieldKind::kRadios, .label = "Installed Option Card", .entries = kOptionCards, .read = P::Read,
          .write = P::Write};
}

// The field is an array of one because FieldTablePage takes a table of fields.
struct ModuleKind {
  int type;
  Field field[1];
  const char* help;
};
const ModuleKind kModules[] = {
    {112, {OptionCardField<ITqm10>()}, "/Reference/Objects/Specific_Devices/Tqm10.htm"},
    {113, {OptionCardField<ITqm10A>()}, "/Reference/Objects/Specific_Devices/Tqm10A.htm"},
    {114, {OptionCardField<ITqm10H>()}, "/Reference/Objects/Specific_Devices/Tqm10H.htm"},
};

// ---- the Tqm14's excitation ----

using T14 = ITqm14;
constexpr LONG kRandom = 0;
constexpr LONG kSine = 1;
constexpr FieldEntry kWaveforms[] = {{"Sine", kSine}, {"Random", kRandom}};
// Both constants are positions in kExcitation, which BeforeWrites uses to find the fields;
// reordering that table means changing them too.
constexpr std::size_t kWaveformField = 0;
constexpr std::size_t kAmplitudeField = 1;
constexpr const char* kExcitationGroup = "Excitation Settings";
const Field kExcitation[] = {
    {.kind = FieldKind::kList, .label = "Waveform", .entries = kWaveforms,
     .read = Property<T14, &T14::get_ExcitationWaveform, &T14::put_ExcitationWaveform>::Read,
     .write = Property<T14, &T14::get_ExcitationWaveform, &T14::put_ExcitationWaveform>::Write,
     .group = kExcitationGroup},
    {.kind = FieldKind::kNumber, .label = "Amplitude",
     .readNumber = NumberProperty<T14, &T14::get_ExcitationAmplitude, &T14::put_ExcitationAmplitude>::Read,
     .writeNumber = NumberProperty<T14, &T14::get_ExcitationAmplitude, &T14::put_ExcitationAmplitude>::Write,
     .group = kExcitationGroup},
    {.kind = FieldKind::kNumber, .label = "Frequency",
     .readNumber = NumberProperty<T14, &T14::get_ExcitationFreq, &T14::put_ExcitationFreq>::Read,
     .writeNumber = NumberProperty<T14, &T14::get_ExcitationFreq, &T14::put_ExcitationFreq>::Write,
     .group = kExcitationGroup},
    {.kind = FieldKind::kNumber, .label = "Offset",
     .readNumber = NumberProperty<T14, &T14::get_ExcitationOffset, &T14::put_ExcitationOffset>::Read,
     .writeNumber = NumberProperty<T14, &T14::get_ExcitationOffset, &T14::put_ExcitationOffset>::Write,
     .group = kExcitationGroup},
};

// The amplitude is checked against the waveform that will be written before
// anything is written: a refusal leaves the module as it was.
class Tqm14ExcitationPageImpl final : public FieldTablePage {
 public:
  Tqm14ExcitationPageImpl()
      : FieldTablePage("Excitation", kNotes, kExcitation,
                       "/Reference/Objects/Specific_Channels/Tqm_Channels/Tqm14Channels.htm") {}

 protected:
  void BeforeWrites() override {
    LONG waveform = kSine;
    // With no waveform chosen on the page, the module's present one decides the limit, so it is
    // read from the module.
    if (const std::optional<LONG> chosen = ChosenValue(kWaveformField)) {
      waveform = *chosen;
    } else {
      Tqm14ExcitationWaveform current = wewSine;
      MODEL_CALL(com::Query<ITqm14>(Object()), get_ExcitationWaveform(&current));
      waveform = current;
    }
    const float amplitude = Number(kAmplitudeField);
    const bool sine = waveform != kRandom;
    // The limits lie just above the nominal 10 and 1.7 so that float rounding does not refuse the
    // nominal values themselves. An amplitude of 5 passes with Sine and is refused with Random.
    // Every waveform other than kRandom gets the sine limit.
    if (amplitude > (sine ? 10.0001f : 1.70001f)) {
      ui::AfxMessageBox(sine ? "Excitation Amplitude can not exceed 10 volts!"
                             : "Excitation Amplitude can not exceed 1.7 volts!",
                        ui::MB_OK);
      // The message box has already told the user why; ModelPage::OnApply catches this and keeps
      // the page open without another message.
      throw PageRefusal{};
    }
  }
  // The object is the module itself, so no step to a parent is needed before the update.
  void AfterWrites() override { LockAndUpdate(com::Query<ITqm14>(Object())); }
};

}  // namespace

// Returns null for a type that is not in kModules, such as 115, so the caller has to check the
// result.
std::unique_ptr<FieldTablePage> ModuleOptionCardPage(int type) {
  for (const ModuleKind& kind : kModules) {
    if (kind.type != type) continue;
    auto page = std::make_unique<FieldTablePage>("Options", kNotes, kind.field, kind.help);
    page->SetType(type);
    return page;
  }
  return nullptr;
}

std::unique_ptr<FieldTablePage> Tqm14ExcitationPage() { return std::make_unique<Tqm14ExcitationPageImpl>(); }

}  // namespace explorer::sheets
