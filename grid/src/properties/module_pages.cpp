// The channel pages of the Tremolux unit's 8-channel expansion modules: on
// the Tqm10, Tqm10A and Tqm10H the filter settings of the module's option
// card for the channel (selectable only with a Tqm12 or Tqm13 filter card)
// and the module's identification and option card; on the Tqm16 the
// channel's bridge, excitation, offset and filter settings; on the Tqm15,
// which has no channel settings, the identification alone. Every step runs with
// failures suspended: the model refuses the filter settings without a
// filter card.
#include <array>

#include "model_access.h"
#include "page_run.h"
#include "pages.h"
#include "quendo/modules_tqm.h"

namespace lumetra::properties {

namespace {

using Option = ITremoOptionChannel;
// For Filter Enable, unmatched = 0 is a position and shows Enable, while noItem = 0 is a model
// value and writes Disable.
constexpr Choice kFilterOn[] = {{"Enable", 1}, {"Disable", 0}};
constexpr Choice kFilterTypes[] = {{"Elliptic", oftElliptic}, {"Linear", oftLinear}};
constexpr Choice kPreFilterOn[] = {{"Enabled", 1}, {"Disabled", 0}};
constexpr Choice kYesNo[] = {{"YES", 1}, {"NO", 0}};
constexpr Choice kOptionCards[] = {{"None", trxoNone}, {"PGA", trxoPGA}, {"Tqm11", trxoTqm11},
                                   {"Tqm12", trxoTqm12}, {"Tqm13", trxoTqm13}};

// The filter rows go to the channel through ITremoOptionChannel whatever the module; only the
// option card, a property of the parent, needs Module. Its row 4 on the Expansion tab follows the
// three identification rows.
template <class Module>
constexpr std::array<Row, 5> kModuleRows = {
    Row{.label = "Filter Enable", .cell = Cell::List,
        .access = Property<Option, &Option::get_FilterEnabled, &Option::put_FilterEnabled>(), .choices = kFilterOn,
        .unmatched = 0, .noItem = 0, .help = "Enable LP filter circuitry"},
    Row{.row = 2, .label = "Cutoff Freq.", .cell = Cell::Float,
        .access = Property<Option, &Option::get_PortFilterCutoff, &Option::put_PortFilterCutoff>(),
        .help = "Enter LPF cutoff frequency", .unreadable = "na"},
    Row{.row = 3, .label = "Type", .cell = Cell::List,
        .access = Property<Option, &Option::get_PortFilterType, &Option::put_PortFilterType>(),
        .choices = kFilterTypes, .unmatched = 1, .noItem = oftLinear, .help = "Select LPF type"},
    Row{.row = 4, .label = "PreFilter", .cell = Cell::List,
        .access = Property<Option, &Option::get_PreFilterEnabled, &Option::put_PreFilterEnabled>(),
        .choices = kPreFilterOn, .unmatched = 1, .noItem = 0, .help = "Enable Prefilter circuitry"},
    Row{.tab = kExpansionTab, .row = 4, .label = "Option Card", .cell = Cell::List, .subject = Subject::Parent,
        .access = Property<Module, &Module::get_Option, &Module::put_Option>(), .choices = kOptionCards,
        .unmatched = 0, .noItem = trxoNone},
};

// ---- Tqm16 (bridge module) ----

using Tqm16 = ITqm16Channel;
constexpr Choice kBridges[] = {{"Full", wbtFullBridge}, {"Half", wbtHalfBridge}, {"Quarter", wbtQuarterBridge}};
constexpr Choice kCouplings[] = {{"AC", wcAC}, {"DC", wcDC}};
// The texts are for display only; what the model gets is the wev constant, not a number of volts.
constexpr Choice kExcitations[] = {{"0.0 volts", wev0V}, {"0.5 volts", wev0_5V}, {"1.0 volts", wev1V},
                                   {"2.0 volts", wev2V}, {"5.0 volts", wev5V},   {"10.0 volts", wev10V}};
constexpr Choice kLowPassModes[] = {{"10Hz", wlm10Hz}, {"1KHz", wlm1Khz}, {"Bypassed", wlmBypassed}};

// All seven rows address the channel itself, the default subject. Offset voltage is the one typed
// value and has no limit function, so the number is not held to a range here.
constexpr Row kTqm16Rows[] = {
    {.label = "Bridge Type", .cell = Cell::List,
     .access = Property<Tqm16, &Tqm16::get_BridgeTypeSetting, &Tqm16::put_BridgeTypeSetting>(), .choices = kBridges,
     .unmatched = 0, .noItem = wbtFullBridge},
    {.row = 2, .label = "Coupling", .cell = Cell::List,
     .access = Property<Tqm16, &Tqm16::get_CouplingSetting, &Tqm16::put_CouplingSetting>(), .choices = kCouplings,
     .unmatched = 0, .noItem = wcDC},
    {.row = 3, .label = "Excitation Voltage", .cell = Cell::List,
     .access = Property<Tqm16, &Tqm16::get_ExcitationVoltageSetting, &Tqm16::put_ExcitationVoltageSetting>(),
     .choices = kExcitations, .unmatched = 1, .noItem = wev0V},
    {.row = 4, .label = "Offset voltage", .cell = Cell::Float,
     .access = Property<Tqm16, &Tqm16::get_OffsetVoltageSetting, &Tqm16::put_OffsetVoltageSetting>()},
    {.row = 5, .label = "Invert Signal", .cell = Cell::List,
     .access = Property<Tqm16, &Tqm16::get_InverterEnabledSetting, &Tqm16::put_InverterEnabledSetting>(),
     .choices = kYesNo, .unmatched = 1, .noItem = 0},
    {.row = 6, .label = "LPF", .cell = Cell::List,
     .access = Property<Tqm16, &Tqm16::get_LPFModeSetting, &Tqm16::put_LPFModeSetting>(), .choices = kLowPassModes,
     .unmatched = 0, .noItem = wlm10Hz},
    {.row = 7, .label = "SSH", .cell = Cell::List,
     .access = Property<Tqm16, &Tqm16::get_SSHEnabledSetting, &Tqm16::put_SSHEnabledSetting>(), .choices = kYesNo,
     .unmatched = 1, .noItem = 0},
};

// The filter rows can be set only with a Tqm12 or Tqm13 filter card.
template <class Module>
void ChannelTabByOption(PageRun& run) {
  // The hook runs after the rows. If the option cannot be read, the step ends before
  // SetTabSelectable and the tab keeps the state it had.
  run.Run(Failure::Skip, [&] {
    const LONG option = static_cast<LONG>(ReadNumber<Module, &Module::get_Option>(run.Objects().parent.Get()));
    // Tests by exclusion: trxoPGA turns the tab off, trxoTqm12 and trxoTqm13 leave it on, and so
    // would a card value outside the list.
    run.Surface().SetTabSelectable(kChannelTab, option != trxoNone && option != trxoPGA && option != trxoTqm11);
  });
}

// Module has to be an interface the parent answers, because both the option card row and the tab
// rule read through it.
template <class Module>
constexpr Page ModulePage(const char* name) {
  // The clear starts follow the rows: the channel rows end at 4 and the option card is row 4 of
  // the Expansion tab, so both clear from 5. A row added to kModuleRows has to move them. With
  // clearsHelp off, help texts already registered are not emptied first.
  return Page{.name = name,
              .ident = {.kind = Ident::TremoluxModule},
              .rows = kModuleRows<Module>,
              .applyAllNoun = " channels",
              .stepping = true,
              .clearChannelFrom = 5,
              .clearExpansionFrom = 5,
              .clearsHelp = false,
              .load = Failure::Skip,
              .apply = Failure::Skip,
              .loadHook = &ChannelTabByOption<Module>};
}

}  // namespace

const Page kTqm10Page = ModulePage<ITqm10>("Tqm10Channel");
const Page kTqm10APage = ModulePage<ITqm10A>("Tqm10AChannel");
const Page kTqm10HPage = ModulePage<ITqm10H>("Tqm10HChannel");

// There is no option card row here, and so no load hook that reads one. Seven channel rows put the
// first clear at 8; the Expansion tab is cleared from 4, right after its three identification
// rows.
const Page kTqm16Page{
    .name = "Tqm16Channel",
    .ident = {.kind = Ident::TremoluxModule, .help = false},
    .rows = kTqm16Rows,
    .applyAllNoun = " channels",
    .stepping = true,
    .clearChannelFrom = 8,
    .clearExpansionFrom = 4,
    .clearsHelp = false,
    .load = Failure::Skip,
    .apply = Failure::Skip,
};

// Without rows, clearChannelFrom stays 0, so the Channel tab is neither filled nor cleared, only
// made not selectable. Apply to all and stepping stay off, while the Main Unit tab still follows
// by default.
const Page kTqm15Page{
    .name = "Tqm15Channel",
    .tabs = {TabRule::NotSelectable, TabRule::Leave, TabRule::Leave},
    .ident = {.kind = Ident::TremoluxModule},
    .clearExpansionFrom = 4,
    .load = Failure::Skip,
    .apply = Failure::Skip,
};

}  // namespace lumetra::properties
