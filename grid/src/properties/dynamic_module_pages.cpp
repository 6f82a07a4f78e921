// The channel pages of the Tremolux unit's dynamic-signal modules. The
// Tqm14: the channel's low-pass filter (mode and cutoff), high-pass filter
// and ICP current, and the module's excitation output (waveform, amplitude,
// offset, frequency), sent to the unit by the module's Update. The Tqm18:
// the channel's filters and ICP current, and the module's excitation output,
// a sine of one frequency or a sweep between two. A failed load shows a
// message box and stops; an apply goes on past each refused value, which the
// reloaded page then shows as the model kept it.
#include "grid_rows.h"
#include "model_access.h"
#include "page_run.h"
#include "pages.h"
#include "quendo/modules_tqm.h"

namespace lumetra::properties {

namespace {

// ---- Tqm14 ----

using Tqm14Channel = ITqm14Channel;
constexpr Choice kTqm14LowPass[] = {{"Bypass", wfmBypass}, {"External", wfmExternal}, {"On", wfmOn}};
constexpr Choice kTqm14HighPass[] = {{"0.1Hz", wfc100mHz}, {"10Hz", wfc10Hz}};
// Off is itself a level here, so a single property both selects the current and switches it off.
// The Tqm18 needs two properties for this, see WriteIcpCurrent.
constexpr Choice kTqm14Current[] = {{"2mA", wsl2mA}, {"4mA", wsl4mA}, {"OFF", wslOff}};
// The waveform decides the amplitude range given in the help: 10 volts for Sine, 1.7 for Random.
// Going from Random at 1.5 volts to Sine at 8 volts therefore needs the waveform written first, as
// 8 lies outside the range of Random.
constexpr Choice kTqm14Waveforms[] = {{"Random", wewRandom}, {"Sine", wewSine}};

// In the order they are written: the waveform before the amplitude it
// limits, the module's Update after its values.
constexpr Row kTqm14Rows[] = {
    {.label = "LPF", .cell = Cell::List,
     .access = Property<Tqm14Channel, &Tqm14Channel::get_FilterLP, &Tqm14Channel::put_FilterLP>(),
     .choices = kTqm14LowPass, .unmatched = 0, .noItem = wfmBypass, .help = "Select Low Pass Filter Mode"},
    {.row = 2, .label = "Low Pass Filter", .cell = Cell::Float,
     .access = Property<Tqm14Channel, &Tqm14Channel::get_FilterLPCutoff, &Tqm14Channel::put_FilterLPCutoff>(),
     .help = "Enter value between 20Hz and 100KHz"},
    {.row = 3, .label = "High Pass Filter", .cell = Cell::List,
     .access = Property<Tqm14Channel, &Tqm14Channel::get_FilterHPCutoff, &Tqm14Channel::put_FilterHPCutoff>(),
     .choices = kTqm14HighPass, .help = "Select cutoff"},
    {.row = 4, .label = "Excitation Level", .cell = Cell::List,
     .access = Property<Tqm14Channel, &Tqm14Channel::get_SourceLevel, &Tqm14Channel::put_SourceLevel>(),
     .choices = kTqm14Current, .unmatched = 0, .noItem = wslOff, .help = "Select ICP execitation current"},
    {.tab = kExpansionTab, .row = 4, .label = "Exc Waveform", .cell = Cell::List, .subject = Subject::Parent,
     .access = Property<ITqm14, &ITqm14::get_ExcitationWaveform, &ITqm14::put_ExcitationWaveform>(),
     .choices = kTqm14Waveforms, .unmatched = 0, .noItem = wewSine, .help = "Analog Output waveform mode"},
    {.tab = kExpansionTab, .row = 5, .label = "Exc. Amplitude", .cell = Cell::Float, .subject = Subject::Parent,
     .access = Property<ITqm14, &ITqm14::get_ExcitationAmplitude, &ITqm14::put_ExcitationAmplitude>(),
     .help = "Sine (0 - 10volts) Random (0 - 1.7 volts)"},
    {.tab = kExpansionTab, .row = 6, .label = "Exc Offset", .cell = Cell::Float, .subject = Subject::Parent,
     .access = Property<ITqm14, &ITqm14::get_ExcitationOffset, &ITqm14::put_ExcitationOffset>(),
     .help = "Offset voltage (0 - 5 volts)"},
    {.tab = kExpansionTab, .row = 7, .label = "Exc Freq(100KHz max)", .cell = Cell::Float, .subject = Subject::Parent,
     .access = Property<ITqm14, &ITqm14::get_ExcitationFreq, &ITqm14::put_ExcitationFreq>(),
     .help = "Frequency (0 - 100KHz)"},
    {.tab = kExpansionTab, .row = 7, .cell = Cell::Step, .subject = Subject::Parent,
     .step = &Call<ITqm14, &ITqm14::Update>},
};

// ---- Tqm18 ----

using Tqm18Channel = ITqm18Channel;
constexpr Choice kTqm18LowPassModes[] = {
    {"Bypass", tqm18fmBypass}, {"2 Pole", tqm18fm2Pole}, {"8 Pole", tqm18fm8Pole}};
constexpr Choice kTqm18HighPass[] = {{"DC", tqm18fcDC}, {"0.1Hz", tqm18fc100mHz}, {"10Hz", tqm18fc10Hz}};
// The cutoff is one of these fixed model values, so the row is a list, while the Tqm14 takes its
// cutoff as a typed number.
constexpr Choice kTqm18LowPassCutoffs[] = {
    {"10Hz", tqm18_10Hz},       {"20Hz", tqm18_20Hz},       {"50Hz", tqm18_50Hz},     {"100Hz", tqm18_100Hz},
    {"200Hz", tqm18_200Hz},     {"500Hz", tqm18_500Hz},     {"1000Hz", tqm18_1000Hz}, {"2000Hz", tqm18_2000Hz},
    {"5000Hz", tqm18_5000Hz},   {"10000Hz", tqm18_10000Hz}, {"20000Hz", tqm18_20000Hz},
    {"50000Hz", tqm18_50000Hz}};
// There is one current to choose, so "ON" stands for the 4mA level, and the list's value is a
// level, not a flag. WriteIcpCurrent compares against that same value.
constexpr Choice kTqm18Current[] = {{"OFF", tqm18ICPOff}, {"ON", tqm18ICP4mA}};
constexpr Choice kTqm18Modes[] = {{"Sine", tqm18esSine}, {"Swept", tqm18esSwept}};
constexpr Choice kTqm18Amplitudes[] = {
    {"10 volts", tqm18amp10v},   {"5 volts", tqm18amp5v},     {"2 volts", tqm18amp2v},
    {"1 volts", tqm18amp1v},     {"0.5 volts", tqm18amp0_5v}, {"0.2 volts", tqm18amp0_2v},
    {"0.1 volts", tqm18amp0_1v}, {"0.0 volts", tqm18amp0_0v}};

// The ICP current is switched by its level and by its source together.
void WriteIcpCurrent(IUnknown* channel, double level) {
  // Any level other than 4mA is treated as off, so an unexpected number is never passed on to the
  // module.
  const bool on = static_cast<LONG>(level) == tqm18ICP4mA;
  // Both properties are written from the same flag, so the level and the source are asked for the
  // same state. Writing only one of them would leave the other at its earlier setting.
  WriteNumber<Tqm18Channel, &Tqm18Channel::put_SourceLevel, Tqm18ICPCurrent>(channel, on ? tqm18ICP4mA : tqm18ICPOff);
  WriteNumber<Tqm18Channel, &Tqm18Channel::put_ICPcurrentSource, LONG>(channel, on ? 1 : 0);
}

// Rows without a subject address the channel; those with Subject::Parent address the module, so a
// change there is not limited to the channel shown. Excitation Current reads the level directly
// but writes through WriteIcpCurrent. The frequency rows are left out because their number and
// labels depend on the mode; the page's two hooks handle them.
constexpr Row kTqm18Rows[] = {
    {.label = "LPF", .cell = Cell::List,
     .access = Property<Tqm18Channel, &Tqm18Channel::get_FilterLP, &Tqm18Channel::put_FilterLP>(),
     .choices = kTqm18LowPassModes, .unmatched = 0, .noItem = tqm18fmBypass, .help = "Select Low Pass Filter Mode"},
    {.row = 2, .label = "High Pass Cutoff", .cell = Cell::List,
     .access = Property<Tqm18Channel, &Tqm18Channel::get_FilterHPCutoff, &Tqm18Channel::put_FilterHPCutoff>(),
     .choices = kTqm18HighPass, .noItem = tqm18fcDC, .help = "Select High Pass cutoff frequency"},
    {.row = 3, .label = "Low Pass Cutoff", .cell = Cell::List,
     .access = Property<Tqm18Channel, &Tqm18Channel::get_FilterLPCutoff, &Tqm18Channel::put_FilterLPCutoff>(),
     .choices = kTqm18LowPassCutoffs, .noItem = tqm18_2000Hz, .help = "Select Low Pass Cutoff frequency"},
    {.row = 4, .label = "Excitation Current", .cell = Cell::List,
     .access = Access{&ReadNumber<Tqm18Channel, &Tqm18Channel::get_SourceLevel>, &WriteIcpCurrent},
     .choices = kTqm18Current, .unmatched = 0, .noItem = tqm18ICPOff, .help = "Select ICP execitation current"},
    {.tab = kExpansionTab, .row = 4, .label = "Excitation Mode", .cell = Cell::List, .subject = Subject::Parent,
     .access = Property<ITqm18, &ITqm18::get_ExcitationMode, &ITqm18::put_ExcitationMode>(),
     .choices = kTqm18Modes, .unmatched = 0, .noItem = tqm18esSine, .help = "Analog Output mode"},
    {.tab = kExpansionTab, .row = 5, .label = "Exc. Amplitude", .cell = Cell::List, .subject = Subject::Parent,
     .access = Property<ITqm18, &ITqm18::get_ExcitationAmplitude, &ITqm18::put_ExcitationAmplitude>(),
     .choices = kTqm18Amplitudes, .unmatched = 0, .noItem = tqm18amp10v, .help = "Analog Output amplitude"},
};

// Both excitation layouts begin at this row. The row after it exists only in the swept layout, and
// ApplyTqm18Excitation uses that to tell the two apart.
constexpr int kFrequencyRow = 6;
// One model property serves both layouts: it is the single frequency of a sine and the start of a
// sweep, so only the label and help differ.
constexpr Access kStartFrequency = Property<ITqm18, &ITqm18::get_ExcitationFreq, &ITqm18::put_ExcitationFreq>();

// The excitation rows follow the mode the module held when the page was loaded.
constexpr Row kTqm18SineRows[] = {
    {.tab = kExpansionTab, .row = kFrequencyRow, .label = "Frequency", .cell = Cell::Float, .subject = Subject::Parent,
     .access = kStartFrequency, .help = "Excitation Frequency (1 - 5000 Hz)"},
};
// These rows take 6, 7 and 8. The sine branch of LoadTqm18Excitation blanks exactly 7 and 8, so a
// further sweep row would need that loop extended, or its text could remain under a sine.
constexpr Row kTqm18SweptRows[] = {
    {.tab = kExpansionTab, .row = kFrequencyRow, .label = "Start Frequency", .cell = Cell::Float,
     .subject = Subject::Parent, .access = kStartFrequency, .help = "Start sweep frequency (1 - 5000 Hz)"},
    {.tab = kExpansionTab, .row = 7, .label = "End Frequency", .cell = Cell::Float, .subject = Subject::Parent,
     .access = Property<ITqm18, &ITqm18::get_ExcitationEndFreq, &ITqm18::put_ExcitationEndFreq>(),
     .help = "End sweep frequency (1 - 5000 Hz)"},
    {.tab = kExpansionTab, .row = 8, .label = "Sweep time", .cell = Cell::Float, .subject = Subject::Parent,
     .access = Property<ITqm18, &ITqm18::get_ExcitationSweepTime, &ITqm18::put_ExcitationSweepTime>(),
     .help = "Sweep frequencies in seconds (1 - 85 seconds)"},
};

// Picks the layout from the mode read from the module, not from the mode cell. When the user picks
// another mode, the rows stay as they are until the page is loaded again. Help is registered for
// the chosen layout only, so the sine layout offers none for the sweep rows.
void LoadTqm18Excitation(PageRun& run) {
  const LONG mode = static_cast<LONG>(ReadNumber<ITqm18, &ITqm18::get_ExcitationMode>(run.Objects().parent.Get()));
  // Every mode other than sine gets the swept layout.
  if (mode == tqm18esSine) {
    run.LoadRows(kTqm18SineRows);
    run.RegisterHelp(kTqm18SineRows);
    Spreadsheet& grid = run.Grid(kExpansionTab);
    // Covers rows 7 and 8, which the sine layout does not use. The page clears the Expansion tab
    // only from row 12, so a label or value left there by a swept module would otherwise remain
    // visible.
    for (int row = kFrequencyRow + 1; row <= kFrequencyRow + 2; ++row) {
      SetLabel(grid, row, QString());
      // Besides emptying the cell, this makes it static text, so nothing can be typed into a row
      // that has no property behind it.
      SetReadOnly(grid, row, QString());
    }
  } else {
    run.LoadRows(kTqm18SweptRows);
    run.RegisterHelp(kTqm18SweptRows);
  }
}

// Only the rows the page showed are written: the blank rows of the sine
// layout hold no value.
void ApplyTqm18Excitation(PageRun& run) {
  // The choice rests on what was loaded, because the mode may have been changed since. If the page
  // was loaded as a sine and the user picks Swept, row 7 was never remembered, Find gives null and
  // only row 6 is written. This needs LoadRows to remember the rows it fills.
  const bool swept = run.Loaded().Find(kExpansionTab, kFrequencyRow + 1) != nullptr;
  // The two tables are arrays of different lengths and so of different types; the conditional
  // needs both arms converted to the same span type.
  run.ApplyRows(swept ? std::span<const Row>(kTqm18SweptRows) : std::span<const Row>(kTqm18SineRows),
                Failure::Skip);
}

}  // namespace

// The channel tab uses rows 1 to 4 and the Expansion tab ends at row 7, hence the limits 5 and 8.
// The Step entry that calls Update has no label and reuses the number 7, so it does not move the
// second limit. It has to stay last in the table, since the values written after it would not be
// sent.
const Page kTqm14Page{
    .name = "Tqm14Channel",
    .ident = {.kind = Ident::TremoluxModule, .typeHelp = "8-Channel Dynamic Signal Conditioning Module"},
    .rows = kTqm14Rows,
    .applyAllNoun = " channels",
    .stepping = true,
    .clearChannelFrom = 5,
    .clearExpansionFrom = 8,
    .load = Failure::MessageBox,
    .apply = Failure::Skip,
};

// The two hooks belong together: the apply hook selects its table by what the load hook left
// remembered, so replacing one means checking the other. The rows common to both modes are in
// kTqm18Rows.
const Page kTqm18Page{
    .name = "Tqm18Channel",
    .ident = {.kind = Ident::TremoluxModule, .typeHelp = "8-Channel Dynamic Signal Conditioning Module"},
    .rows = kTqm18Rows,
    .applyAllNoun = " channels",
    .stepping = true,
    .clearChannelFrom = 5,
    .clearExpansionFrom = 12,
    .load = Failure::MessageBox,
    .apply = Failure::Skip,
    .loadHook = &LoadTqm18Excitation,
    .applyHook = &ApplyTqm18Excitation,
};

}  // namespace lumetra::properties
