// The card channel pages whose rows are all lists or numbers of the channel:
// Pxm15 (load resistors), Pxm16 and Pxm43 (bridge jumpers and calibration
// mode), Pxm17, Pxm18 and Pxm45 (gain, input termination, sample-and-hold),
// Pxm50 and Pxm51 (filter) and Pxm53 (input mode).
#include "com/com_error.h"
#include "com/report_error.h"
#include "model_access.h"
#include "pages.h"
#include "quendo/cards_pxm.h"
#include "quendo/errors.h"

namespace lumetra::properties {

namespace {

// Position and value run opposite ways: Disabled is position 1 with value 0. The rows using this
// list set .unmatched to 1 and .noItem to 0, which name the same entry when the first is read as a
// position and the second as a value, so check both before reordering.
constexpr Choice kEnabled[] = {{"Enabled", 1}, {"Disabled", 0}};
constexpr Choice kYesNo[] = {{"YES", 1}, {"NO", 0}};
constexpr IdentRows kCardIdent{.kind = Ident::AnalogInput};

// clearChannelFrom is one past the last channel row a page fills, so it has to grow with the row
// table. clearExpansionFrom follows from the ident rows instead: with secondary at 4 it is 5. The
// span owns nothing; the tables passed to it are constants with static storage.
constexpr Page ChannelPage(const char* name, std::span<const Row> rows, int clearChannelFrom,
                           IdentRows ident = kCardIdent) {
  return Page{.name = name,
              .ident = ident,
              .rows = rows,
              .applyAllNoun = " channels",
              .stepping = true,
              .clearChannelFrom = clearChannelFrom,
              .clearExpansionFrom = ident.secondary + 1};
}

// ---- Pxm15 ----

using Pxm15 = IPxm15Channel;
// An unfitted RA is a short, an unfitted RB an open connection. The Value entry of each list is
// also the constant its ohms row passes to FittedOhms, so the two have to stay in step.
constexpr Choice kResistorA[] = {{"Short", raltShort}, {"Value", raltResistor}};
constexpr Choice kResistorB[] = {{"Open", rbltOpen}, {"Value", rbltResistor}};

// The card's ranges are worked out from a fitted resistor's value, which
// must be above 0 ohms; a short or an open connection takes any value.
template <auto GetType, LONG Fitted>
double FittedOhms(IUnknown* channel, double ohms) {
  // The type is read only for a value of 0 or less, so a positive one passes without a call to the
  // channel. With RA set to Short, 0 is returned unchanged; with RA set to Value, the same 0
  // raises the error.
  if (ohms <= 0 && static_cast<LONG>(ReadNumber<Pxm15, GetType>(channel)) == Fitted) {
    com::ThrowComError(com::ReportError(VYX_E_OUT_OF_RANGE, GUID{}, GUID{}, "Resistor value must be above 0 ohms."));
  }
  return ohms;
}

// Each type is written before its value, so the value is checked against the type just written.
constexpr Row kPxm15Rows[] = {
    {.label = "RA type", .cell = Cell::List,
     .access = Property<Pxm15, &Pxm15::get_ResistorALoadType, &Pxm15::put_ResistorALoadType>(),
     .choices = kResistorA, .unmatched = 0, .noItem = raltShort, .help = "Select RA style"},
    {.row = 2, .label = "RA value", .cell = Cell::Numeric,
     .access = Property<Pxm15, &Pxm15::get_ResistorAOhms, &Pxm15::put_ResistorAOhms>(),
     .help = "Enter value installed on board", .limit = &FittedOhms<&Pxm15::get_ResistorALoadType, raltResistor>},
    {.row = 4, .label = "RB type", .cell = Cell::List,
     .access = Property<Pxm15, &Pxm15::get_ResistorBLoadType, &Pxm15::put_ResistorBLoadType>(),
     .choices = kResistorB, .unmatched = 0, .noItem = rbltOpen, .help = "Select RB style"},
    {.row = 5, .label = "RB value", .cell = Cell::Numeric,
     .access = Property<Pxm15, &Pxm15::get_ResistorBOhms, &Pxm15::put_ResistorBOhms>(),
     .help = "Enter value installed on board", .limit = &FittedOhms<&Pxm15::get_ResistorBLoadType, rbltResistor>},
};

// ---- Pxm16, Pxm43 ----

constexpr Choice kCalibrationModes[] = {{"Read Bridge", cmReadBridge},
                                        {"Set Input Gain", cmSetInputGain},
                                        {"Set offset", cmSetOffset},
                                        {"Set scaling gain", cmSetScalingGain}};
// These values belong to the card: the row using them reaches the parent object through IPxm43,
// not the channel.
constexpr Choice kCalibrationSwitch[] = {{"Calibrate", 1}, {"Normal", 0}};

template <class Channel>
constexpr Row DcCouplingRow(const char* help) {
  return Row{.label = "DC Coupling", .cell = Cell::List,
             .access = Property<Channel, &Channel::get_DCCouplingJumperEnabled,
                                &Channel::put_DCCouplingJumperEnabled>(),
             .choices = kEnabled, .unmatched = 1, .noItem = 0, .help = help};
}
template <class Channel>
constexpr Row LowPassRow() {
  return Row{.row = 2, .label = "Low Pass", .cell = Cell::List,
             .access = Property<Channel, &Channel::get_LPFJumperEnabled, &Channel::put_LPFJumperEnabled>(),
             .choices = kEnabled, .unmatched = 1, .noItem = 0, .help = "Enable Low Pass Filtering?"};
}
// Both cards offer the same four modes; only the label and help differ, Cal. Mode on Pxm16 and
// Input Mode on Pxm43.
template <class Channel>
constexpr Row CalibrationRow(const char* label, const char* help) {
  return Row{.row = 3, .label = label, .cell = Cell::List,
             .access = Property<Channel, &Channel::get_CalibrationMode, &Channel::put_CalibrationMode>(),
             .choices = kCalibrationModes, .unmatched = 0, .noItem = cmReadBridge, .help = help};
}

constexpr Row kPxm16Rows[] = {DcCouplingRow<IPxm16Channel>("Enable DC Coupling"), LowPassRow<IPxm16Channel>(),
                              CalibrationRow<IPxm16Channel>("Cal. Mode", "Select calibration mode")};
// The card's calibration switch is written only when the user moves it.
constexpr Row kPxm43Rows[] = {
    DcCouplingRow<IPxm43Channel>("Enable DC Coupling?"), LowPassRow<IPxm43Channel>(),
    CalibrationRow<IPxm43Channel>("Input Mode", "Select Input Mode"),
    {.tab = kExpansionTab, .row = 2, .label = "Calibration switch", .cell = Cell::List, .subject = Subject::Parent,
     .access = Property<IPxm43, &IPxm43::get_CalNormSwitch, &IPxm43::put_CalNormSwitch>(),
     .choices = kCalibrationSwitch, .unmatched = 0, .help = "Calibration switch position", .write = Write::WhenChanged},
};

// ---- Pxm17, Pxm18, Pxm45 ----

constexpr Choice kGains[] = {{"1x", 0}, {"10x", 1}, {"100x", 2}, {"200x", 3}, {"500x", 4}};
// All three terminations, each named: none of them is shown as another.
constexpr Choice kTerminations[] = {{"Balanced", itmBalanced}, {"External", itmExternal}, {"Unbalanced", itmUnbalanced}};

// The property holds a code, not the factor: 100x is stored as 2 and 500x as 4.
template <class Channel>
constexpr Row GainRow(const char* help) {
  return Row{.label = "Gain", .cell = Cell::List,
             .access = Property<Channel, &Channel::get_GainSetting, &Channel::put_GainSetting>(), .choices = kGains,
             .unmatched = 0, .noItem = 0, .help = help};
}
// The row is a parameter because the pages space their rows differently: 3 on Pxm17 and Pxm18, 2
// on Pxm45. Neither .unmatched nor .noItem is set, so the defaults of Row apply.
template <class Channel>
constexpr Row TerminationRow(int row) {
  return Row{.row = row, .label = "Input Termination", .cell = Cell::List,
             .access = Property<Channel, &Channel::get_InputTerminationSwitch, &Channel::put_InputTerminationSwitch>(),
             .choices = kTerminations, .help = "Select input termination"};
}
// The last row of both pages that have it: row 5 on Pxm17 and row 3 on Pxm45, so they clear from 6
// and 4.
template <class Channel>
constexpr Row SampleHoldRow(int row) {
  return Row{.row = row, .label = "SSH", .cell = Cell::List,
             .access = Property<Channel, &Channel::get_SSHJumperEnabled, &Channel::put_SSHJumperEnabled>(),
             .choices = kEnabled, .unmatched = 1, .noItem = 0, .help = "Enable Simultaneous Sample Hold?"};
}

constexpr Row kPxm17Rows[] = {GainRow<IPxm17Channel>("Select a amplification factor"), TerminationRow<IPxm17Channel>(3),
                              SampleHoldRow<IPxm17Channel>(5)};
// Without an SSH row the page ends at the termination in row 3 and clears from 4.
constexpr Row kPxm18Rows[] = {GainRow<IPxm18Channel>("Select a amplification factor"), TerminationRow<IPxm18Channel>(3)};
constexpr Row kPxm45Rows[] = {GainRow<IPxm45Channel>("Select input gain"), TerminationRow<IPxm45Channel>(2),
                              SampleHoldRow<IPxm45Channel>(3)};

// ---- Pxm50, Pxm51, Pxm53 ----

template <class Channel>
constexpr Row FilterRow() {
  // Binds a property named like the one in LowPassRow, but shows it as YES and NO and leaves the
  // row number at its default.
  return Row{.label = "LPF Enabled", .cell = Cell::List,
             .access = Property<Channel, &Channel::get_LPFJumperEnabled, &Channel::put_LPFJumperEnabled>(),
             .choices = kYesNo, .unmatched = 1, .noItem = 0, .help = "Enable Low Pass Filtering?"};
}

constexpr Row kPxm50Rows[] = {FilterRow<IPxm50Channel>()};
constexpr Row kPxm51Rows[] = {FilterRow<IPxm51Channel>()};
// Single is position 1, so .unmatched = 1 and .noItem = simSingleEnded below name the same entry;
// swapping the entries would part them.
constexpr Choice kInputModes[] = {{"Differential", simDifferential}, {"Single", simSingleEnded}};
constexpr Row kPxm53Rows[] = {
    {.label = "Input Mode", .cell = Cell::List,
     .access = Property<IPxm53Channel, &IPxm53Channel::get_InputModeSwitch, &IPxm53Channel::put_InputModeSwitch>(),
     .choices = kInputModes, .unmatched = 1, .noItem = simSingleEnded, .help = "Select input style"}};

}  // namespace

const Page kPxm15Page = ChannelPage("Pxm15Channel", kPxm15Rows, 6);
const Page kPxm16Page = ChannelPage("Pxm16Channel", kPxm16Rows, 4);
// The ident rows go to 1, 3 and 4, which leaves row 2 of the expansion tab to the calibration
// switch. Only the three channel rows count towards the 4 passed here.
const Page kPxm43Page =
    ChannelPage("Pxm43Channel", kPxm43Rows, 4, IdentRows{.kind = Ident::AnalogInput, .type = 1, .base = 3, .secondary = 4});
const Page kPxm17Page = ChannelPage("Pxm17Channel", kPxm17Rows, 6);
const Page kPxm18Page = ChannelPage("Pxm18Channel", kPxm18Rows, 4);
const Page kPxm45Page = ChannelPage("Pxm45Channel", kPxm45Rows, 4);
// This page and the next two have a single row, so they clear from 2.
const Page kPxm50Page = ChannelPage("Pxm50Channel", kPxm50Rows, 2);
const Page kPxm51Page = ChannelPage("Pxm51Channel", kPxm51Rows, 2);
const Page kPxm53Page = ChannelPage("Pxm53Channel", kPxm53Rows, 2);

}  // namespace lumetra::properties
