// The input channel pages with settings of their own: a direct analog input
// channel (its input mode, on the PCI boards only), the Pxm4 (coupling,
// current source, filter, and the card's current level), the Pxm7
// (debounce, edge, frequency limits) and the Pxm8 (attenuation).
#include "display_names.h"
#include "grid_rows.h"
#include "model_access.h"
#include "page_run.h"
#include "pages.h"
#include "quendo/cards_pxm.h"
#include "quendo/devices.h"
#include "quendo/direct_inputs.h"

namespace lumetra::properties {

namespace {

constexpr Choice kOnOff[] = {{"ON", 1}, {"OFF", 0}};
constexpr Choice kInputModes[] = {{"Differential", 1}, {"Single", 0}};

// ---- direct analog input ----

constexpr Row kDirectAIRows[] = {
    {.label = "Input Modes", .cell = Cell::List,
     .access = Property<IDirectAIChannel, &IDirectAIChannel::get_DifferentialMode,
                        &IDirectAIChannel::put_DifferentialMode>(),
     .choices = kInputModes, .unmatched = 0, .noItem = 0, .help = "Select input style"},
};

// Asks the device anew on each call. Load and apply use the same test, so the input mode is
// written only on a board for which the page also shows it.
bool OnPciBoard(const PageRun& run) {
  using Device = IDeviceNoExpansion;
  return IsPciBoard(static_cast<LONG>(ReadNumber<Device, &Device::get_DeviceType>(run.Objects().device.Get())));
}

// Only the PCI boards let a direct channel choose its input mode.
void LoadDirectAI(PageRun& run) {
  const bool pci = OnPciBoard(run);
  run.Surface().SetTabSelectable(kChannelTab, pci);
  if (pci) {
    run.LoadRows(kDirectAIRows);
    // The mode is the tab's only row, so clearing starts at 2. The page sets no channel limit of
    // its own, as the tab is filled only here.
    ClearRows(run.Grid(kChannelTab), 2);
  }
  // Help is registered on every board, even when the row itself was not loaded.
  run.RegisterHelp(kDirectAIRows);
}

// On other boards the apply writes nothing, because the input mode row was never filled.
void ApplyDirectAI(PageRun& run) {
  if (OnPciBoard(run)) run.ApplyRows(kDirectAIRows, Failure::Propagate);
}

// ---- Pxm4 ----

using Pxm4 = IPxm4Channel;
constexpr Choice kCoupling[] = {{"100mHz", dcj100mHzHPF}, {"10Hz", dcj10HzHPF}, {"DC", dcjDCCoupling}};
constexpr Choice kCutoff[] = {{"281Hz", dcf281Hz},   {"563Hz", dcf563Hz},   {"1125Hz", dcf1125Hz},
                              {"2250Hz", dcf2250Hz}, {"4500Hz", dcf4500Hz}, {"9000Hz", dcf9000Hz},
                              {"18000Hz", dcf18000Hz}};
constexpr Choice kCurrentLevel[] = {{"2mA", dcl2mA}, {"4mA", dcl4mA}};

// Rows 3 and 4 share the label "Low Pass Filter": the first selects the cutoff, the second
// switches the filter on or off. "Current Source" also appears twice: on the channel tab it
// enables the channel's current, on the Expansion tab it sets the level, which belongs to the card
// and is therefore written to the parent.
constexpr Row kPxm4Rows[] = {
    {.label = "Coupling", .cell = Cell::List,
     .access = Property<Pxm4, &Pxm4::get_CouplingJumper, &Pxm4::put_CouplingJumper>(), .choices = kCoupling,
     .unmatched = 0, .noItem = dcj100mHzHPF, .help = "Select signal coupling method"},
    {.row = 2, .label = "Current Source", .cell = Cell::List,
     .access = Property<Pxm4, &Pxm4::get_CurrentSourceJumperEnabled, &Pxm4::put_CurrentSourceJumperEnabled>(),
     .choices = kOnOff, .unmatched = 1, .noItem = 0, .help = "Enable ICP current?"},
    {.row = 3, .label = "Low Pass Filter", .cell = Cell::List,
     .access = Property<Pxm4, &Pxm4::get_CutoffFrequency, &Pxm4::put_CutoffFrequency>(), .choices = kCutoff,
     .noItem = dcf281Hz, .help = "Select cutoff frequency"},
    {.row = 4, .label = "Low Pass Filter", .cell = Cell::List,
     .access = Property<Pxm4, &Pxm4::get_LPFJumperEnabled, &Pxm4::put_LPFJumperEnabled>(), .choices = kOnOff,
     .unmatched = 1, .noItem = 0, .help = "Enable Low Pass Filter"},
    {.tab = kExpansionTab, .row = 2, .label = "Current Source", .cell = Cell::List, .subject = Subject::Parent,
     .access = Property<IPxm4, &IPxm4::get_CurrentLevelJumper, &IPxm4::put_CurrentLevelJumper>(),
     .choices = kCurrentLevel, .unmatched = 1, .noItem = dcl4mA, .help = "Select current source level"},
};

// ---- Pxm7 ----

using Pxm7 = IPxm7Channel;
constexpr Choice kDebounce[] = {{"0.0mS", dtNone}, {"0.6mS", dt600us}, {"2.5mS", dt2500us}, {"10.0mS", dt10ms}};
constexpr Choice kEdges[] = {{"Rising", 1}, {"Falling", 0}};

// The rows are 1, 3, 5 and 6; numbers 2 and 4 are not used, and the page clears only from 7.
constexpr Row kPxm7Rows[] = {
    {.label = "Debounce", .cell = Cell::List, .access = Property<Pxm7, &Pxm7::get_Debounce, &Pxm7::put_Debounce>(),
     .choices = kDebounce, .unmatched = 0, .noItem = dtNone, .help = "Select a debounce time"},
    {.row = 3, .label = "Edge", .cell = Cell::List,
     .access = Property<Pxm7, &Pxm7::get_RisingEdge, &Pxm7::put_RisingEdge>(), .choices = kEdges, .unmatched = 1,
     .noItem = 0, .help = "Start on rising edge or falling edge"},
    {.row = 5, .label = "Minimum Freq.", .cell = Cell::Numeric,
     .access = Property<Pxm7, &Pxm7::get_MinFreq, &Pxm7::put_MinFreq>(), .help = "Enter minimum frequency to resolve"},
    {.row = 6, .label = "Maximum Freq.", .cell = Cell::Numeric,
     .access = Property<Pxm7, &Pxm7::get_MaxFreq, &Pxm7::put_MaxFreq>(), .help = "Enter maximum frequency to resolve"},
};

// ---- Pxm8 ----

constexpr Choice kAttenuation[] = {{"10 volts", das10V}, {"50 volts", das50V}, {"100 volts", das100V}};

// The list stores the jumper's model value, not the voltage in the label.
constexpr Row kPxm8Rows[] = {
    {.label = "Attn. Jumper", .cell = Cell::List,
     .access = Property<IPxm8Channel, &IPxm8Channel::get_AttenuationJumper, &IPxm8Channel::put_AttenuationJumper>(),
     .choices = kAttenuation, .unmatched = 0, .noItem = das10V, .help = "Attenuation jumper setting"},
};

// ---- a Tremolux unit's direct channel ----

using Option = ITremoOptionChannel;
constexpr Choice kFilterOn[] = {{"Enable", 1}, {"Disable", 0}};
constexpr Choice kFilterTypes[] = {{"Elliptic", oftElliptic}, {"Linear", oftLinear}};
constexpr Choice kPreFilterOn[] = {{"Enabled", 1}, {"Disabled", 0}};

// The filter settings of the unit's option card, in the order they are written.
constexpr Row kTrxDirectRows[] = {
    {.label = "Filter Enable", .cell = Cell::List,
     .access = Property<Option, &Option::get_FilterEnabled, &Option::put_FilterEnabled>(), .choices = kFilterOn,
     .unmatched = 0, .noItem = 0},
    {.row = 2, .label = "Cutoff Freq.", .cell = Cell::Float,
     .access = Property<Option, &Option::get_PortFilterCutoff, &Option::put_PortFilterCutoff>(), .unreadable = "na"},
    {.row = 3, .label = "Type", .cell = Cell::List,
     .access = Property<Option, &Option::get_PortFilterType, &Option::put_PortFilterType>(), .choices = kFilterTypes,
     .unmatched = 1, .noItem = oftLinear},
    {.row = 4, .label = "PreFilter", .cell = Cell::List,
     .access = Property<Option, &Option::get_PreFilterEnabled, &Option::put_PreFilterEnabled>(),
     .choices = kPreFilterOn, .unmatched = 1, .noItem = 0},
};

// The unit's eight channels by name; any other base channel leaves the cell blank.
QString TremoluxChannel(const PageObjects& objects) {
  // The base channel belongs to the input object above the channel, hence the parent.
  const LONG base = static_cast<LONG>(
      ReadNumber<IAnalogInputVirtual, &IAnalogInputVirtual::get_BaseChannel>(objects.parent.Get()));
  // The range is tested before the name is looked up because BaseChannelName also names other
  // channels: a plain 3 would read "Channel 3" and look like one of the unit's own.
  return base >= dbcTremoluxChannel1 && base <= dbcTremoluxChannel8 ? BaseChannelName(base) : QString();
}
QString NotApplicable(const PageObjects&) { return QStringLiteral("n/a"); }
QString InputType(const PageObjects& objects) {
  return AnalogInputTypeName(static_cast<LONG>(
      ReadNumber<IAnalogInputVirtual, &IAnalogInputVirtual::get_AnalogInputType>(objects.parent.Get())));
}

// The page sets no ident, so these rows supply the same three labels, with a filtered base address
// and a fixed "n/a" for the secondary one.
constexpr Row kTrxDirectIdentRows[] = {
    {.tab = kExpansionTab, .label = "Type", .text = &InputType},
    {.tab = kExpansionTab, .row = 2, .label = "Base Address", .text = &TremoluxChannel},
    {.tab = kExpansionTab, .row = 3, .label = "Secondary Address", .text = &NotApplicable},
};

// Every step runs with failures suspended: the filter settings exist only
// with a Tqm12 or Tqm13 filter card, and the tab is selectable only then.
void LoadTrxDirectAI(PageRun& run) {
  run.Run(Failure::Skip, [&] {
    const LONG option = static_cast<LONG>(
        ReadNumber<ITremolux, &ITremolux::get_Option>(run.Objects().device.Get()));
    // The test names the options without filter settings, so any other option value, including one
    // added later, makes the tab selectable.
    run.Surface().SetTabSelectable(kChannelTab, option != trxoNone && option != trxoPGA && option != trxoTqm11);
  });
  // Each row gets its own Run with a span of one, so a setting the unit refuses affects its own
  // row and the following rows are still loaded. Passing the whole table to one Run would lose
  // that separation.
  for (const Row& row : kTrxDirectRows) run.Run(Failure::Skip, [&] { run.LoadRows(std::span(&row, 1)); });
  // The filter settings fill rows 1 to 4.
  ClearRows(run.Grid(kChannelTab), 5);
  for (const Row& row : kTrxDirectIdentRows) run.Run(Failure::Skip, [&] { run.LoadRows(std::span(&row, 1)); });
  // This range includes rows 2 and 3, which were filled just above. ClearRows changes only the
  // cell type, so their texts stay.
  ClearRows(run.Grid(kExpansionTab), 2);
}

// Unlike ApplyDirectAI, this does not ask which option is fitted; it relies on Failure::Skip to
// pass over values the unit does not take. The identification rows are not applied, having no
// access.
void ApplyTrxDirectAI(PageRun& run) { run.ApplyRows(kTrxDirectRows, Failure::Skip); }

}  // namespace

// The hooks do all the loading, clearing and writing, so the page lists no rows and no clear
// limits. None of its rows has a help text.
const Page kTrxDirectAIPage{
    .name = "TrxDirectAIChannel",
    .title = Title::Fixed,
    .titleText = "Tremolux Direct Channel",
    .clearsHelp = false,
    .load = Failure::Skip,
    .apply = Failure::Skip,
    .loadHook = &LoadTrxDirectAI,
    .applyHook = &ApplyTrxDirectAI,
};

// Only the identification rows are left to the page itself, and they end at row 3, so the
// Expansion tab is cleared from 4. The channel tab is the hooks' task because it depends on the
// board.
const Page kDirectAIPage{
    .name = "DirectAIChannel",
    .title = Title::Fixed,
    .titleText = "Channel Properties",
    .ident = {.kind = Ident::AnalogInput},
    .clearExpansionFrom = 4,
    .load = Failure::Raise,
    .loadHook = &LoadDirectAI,
    .applyHook = &ApplyDirectAI,
};

// The identification rows are placed at 1, 3 and 4 to leave row 2 of the Expansion tab for the
// card's current level in kPxm4Rows. Moving either one without the other would put two rows in the
// same place. Both tabs then end at row 4, so clearing starts at 5.
const Page kPxm4Page{
    .name = "Pxm4Channel",
    .ident = {.kind = Ident::AnalogInput, .type = 1, .base = 3, .secondary = 4},
    .rows = kPxm4Rows,
    .applyAllNoun = " channels",
    .stepping = true,
    .clearChannelFrom = 5,
    .clearExpansionFrom = 5,
};

// The last channel row is 6, the last identification row 3.
const Page kPxm7Page{
    .name = "Pxm7Channel",
    .ident = {.kind = Ident::AnalogInput},
    .rows = kPxm7Rows,
    .applyAllNoun = " channels",
    .stepping = true,
    .clearChannelFrom = 7,
    .clearExpansionFrom = 4,
};

// With a single channel row, clearing starts at 2; a second setting in kPxm8Rows would have to
// raise this limit, or its value cell could be turned back into static text.
const Page kPxm8Page{
    .name = "Pxm8Channel",
    .ident = {.kind = Ident::AnalogInput},
    .rows = kPxm8Rows,
    .applyAllNoun = " channels",
    .stepping = true,
    .clearChannelFrom = 2,
    .clearExpansionFrom = 4,
};

}  // namespace lumetra::properties
