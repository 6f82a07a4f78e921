// The digital I/O port pages. A port with a direction list shows "Write
// Value" (editable) when it is an output and a fresh "Read Value" when it is
// an input. A typed write value is written only from a cell the user could
// edit: a port switched to output keeps its stored write value rather than
// taking the last reading, and the model's range check refuses what the
// port cannot hold before anything is driven.
#include <algorithm>

#include "display_names.h"
#include "grid/spreadsheet.h"
#include "grid_rows.h"
#include "model_access.h"
#include "number_parse.h"
#include "page_run.h"
#include "pages.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"

namespace lumetra::properties {

namespace {

constexpr Choice kDirections[] = {{"Input", pcInput}, {"Output", pcOutput}};
constexpr int kModeRow = 1;
constexpr int kValueRow = 2;

constexpr Access kConfiguration = Property<IPort, &IPort::get_Configuration, &IPort::put_Configuration>();
constexpr Access kJumper =
    Property<IPxm208Port, &IPxm208Port::get_ConfigurationJumper, &IPxm208Port::put_ConfigurationJumper>();
constexpr Access kWriteValue = Property<IPort, &IPort::get_WriteValue, &IPort::put_WriteValue>();
constexpr Access kReadValue = Property<IPort, &IPort::get_ReadValue>();

IUnknown* Port(PageRun& run) { return run.Objects().object.Get(); }
void Update(PageRun& run) { Call<IPort, &IPort::Update>(Port(run)); }

bool OnPciBoard(PageRun& run) {
  using Device = IDeviceNoExpansion;
  return IsPciBoard(static_cast<LONG>(ReadNumber<Device, &Device::get_DeviceType>(run.Objects().device.Get())));
}

// Rows 1 and 2 of a port with a direction list; an input port is read
// (`reads` times: the P3 and Pxm208 pages read it twice).
void LoadDirection(PageRun& run, const Access& direction, int reads) {
  Spreadsheet& grid = run.Grid(kChannelTab);
  SetLabel(grid, kModeRow, QStringLiteral("Mode"));
  const bool output = static_cast<LONG>(direction.read(Port(run))) == pcOutput;
  SetList(grid, kModeRow, {QStringLiteral("Input"), QStringLiteral("Output")}, output ? 1 : 0);
  run.Loaded().Remember(kChannelTab, kModeRow, LoadedCell{.selected = output ? 1 : 0, .matched = true, .text = {}});
  if (output) {
    SetLabel(grid, kValueRow, QStringLiteral("Write Value"));
    const QString text = NumberText(kWriteValue.read(Port(run)));
    SetEditable(grid, kValueRow, text, true, false);
    run.Loaded().Remember(kChannelTab, kValueRow, LoadedCell{.selected = -1, .matched = true, .text = text});
  } else {
    for (int i = 0; i < reads; ++i) Update(run);
    SetLabel(grid, kValueRow, QStringLiteral("Read Value"));
    SetReadOnly(grid, kValueRow, NumberText(kReadValue.read(Port(run))));
  }
}

// The write value the user typed; none when the cell showed a reading.
std::optional<LONG> TypedValue(PageRun& run) {
  if (!Editable(run.Grid(kChannelTab), kValueRow)) return std::nullopt;
  return WholeNumber(LeadingNumber(ValueText(run.Grid(kChannelTab), kValueRow)));
}

// Writes the chosen direction and, for an output, the typed value.
// Answers the direction written, or none when no item is chosen.
std::optional<LONG> ApplyDirection(PageRun& run, const Access& direction) {
  const int selected = Selected(run.Grid(kChannelTab), kModeRow);
  if (selected != 0 && selected != 1) return std::nullopt;
  const LONG chosen = kDirections[selected].value;
  direction.write(Port(run), chosen);
  if (chosen == pcOutput) {
    if (const auto value = TypedValue(run)) kWriteValue.write(Port(run), *value);
  }
  return chosen;
}

void HelpFor(PageRun& run, const char* mode, const char* value) {
  run.Surface().Help().Add(QString::fromLatin1(mode), kModeRow, kChannelTab);
  if (value) run.Surface().Help().Add(QString::fromLatin1(value), kValueRow, kChannelTab);
}

// ---- ports with a direction list: local P2, Pxm20, Pxm21 ----

template <const char* ModeHelp, const char* ValueHelp>
void LoadListPort(PageRun& run) {
  LoadDirection(run, kConfiguration, 1);
  HelpFor(run, ModeHelp, ValueHelp);
  ClearRows(run.Grid(kChannelTab), 3);
}

void ApplyListPort(PageRun& run) {
  ApplyDirection(run, kConfiguration);
  // Drives the write value onto an output port, reads an input port.
  Update(run);
}

constexpr char kSelectMode[] = "Select mode";
constexpr char kPortValue[] = "Port value";
constexpr char kInputOrOutput[] = "Select port as input or output";
constexpr const char* kNoHelp = nullptr;

// ---- device-dependent direction: local P3, Pxm208 ----

void LoadInputOnly(PageRun& run) {
  Spreadsheet& grid = run.Grid(kChannelTab);
  SetLabel(grid, kModeRow, QStringLiteral("Mode"));
  SetReadOnly(grid, kModeRow, QStringLiteral("Input"));
  SetLabel(grid, kValueRow, QStringLiteral("Read Value"));
  Update(run);
  SetReadOnly(grid, kValueRow, NumberText(kReadValue.read(Port(run))));
}

void LoadP3Port(PageRun& run) {
  if (OnPciBoard(run)) {
    LoadDirection(run, kConfiguration, 2);
  } else {
    LoadInputOnly(run);
  }
  HelpFor(run, kSelectMode, kPortValue);
  ClearRows(run.Grid(kChannelTab), 3);
}

// Stores the direction and value; the port changes at its next update.
void ApplyP3Port(PageRun& run) {
  if (OnPciBoard(run)) ApplyDirection(run, kConfiguration);
}

void LoadPxm208Port(PageRun& run) {
  if (OnPciBoard(run)) {
    LoadDirection(run, kJumper, 2);
  } else {
    LoadInputOnly(run);
  }
  HelpFor(run, kInputOrOutput, nullptr);
  ClearRows(run.Grid(kChannelTab), 3);
}

// Off the PCI boards the page showed no list, and nothing of the port is written.
void ApplyPxm208Port(PageRun& run) {
  if (!OnPciBoard(run)) return;
  const int selected = Selected(run.Grid(kChannelTab), kModeRow);
  if (selected == 0) {
    Update(run);
    kJumper.write(Port(run), pcInput);
  } else if (selected == 1) {
    ApplyDirection(run, kJumper);
    Update(run);
  }
}

// ---- fixed direction: Pxm23, Pxm24, Pxm25 ----

QString OutputText(const PageObjects&) { return QStringLiteral("Output"); }
QString InputText(const PageObjects&) { return QStringLiteral("Input"); }

constexpr Row kUpdateStep{.row = kValueRow, .cell = Cell::Step, .step = &Call<IPort, &IPort::Update>};

constexpr Row kWriteValueRow{.row = kValueRow, .label = "Write Value", .cell = Cell::Numeric, .access = kWriteValue};

constexpr Row kPxm24Rows[] = {{.label = "Mode", .help = "Output only port", .text = &OutputText}, kWriteValueRow,
                              kUpdateStep};
constexpr Row kPxm25Rows[] = {{.label = "Mode", .help = "Write value to set relays", .text = &OutputText},
                              kWriteValueRow, kUpdateStep};

void LoadPxm23Port(PageRun& run) {
  Update(run);
  Spreadsheet& grid = run.Grid(kChannelTab);
  SetLabel(grid, kValueRow, QStringLiteral("Read Value"));
  SetReadOnly(grid, kValueRow, NumberText(kReadValue.read(Port(run))));
  ClearRows(grid, 2);
}

constexpr Row kPxm23Rows[] = {{.label = "Mode", .help = "Input only port", .text = &InputText}};

constexpr IdentRows kDigitalIdent{.kind = Ident::DigitalIO};

const Page kDirectP2PortPage{.name = "DirectP2Port", .titleText = " Port", .ident = kDigitalIdent,
                             .applyAllNoun = " ports", .stepping = true, .clearExpansionFrom = 4,
                             .load = Failure::Raise, .apply = Failure::Propagate,
                             .loadHook = &LoadListPort<kSelectMode, kPortValue>, .applyHook = &ApplyListPort};
const Page kPxm20PortPage{.name = "Pxm20Port", .titleText = " Port", .ident = kDigitalIdent,
                          .applyAllNoun = " ports", .stepping = true, .clearExpansionFrom = 4,
                          .apply = Failure::Propagate, .loadHook = &LoadListPort<kInputOrOutput, kNoHelp>,
                          .applyHook = &ApplyListPort};
const Page kPxm21PortPage{.name = "Pxm21Port", .titleText = " Port", .ident = kDigitalIdent,
                          .applyAllNoun = " ports", .stepping = true, .clearExpansionFrom = 4,
                          .apply = Failure::Propagate, .loadHook = &LoadListPort<kInputOrOutput, kNoHelp>,
                          .applyHook = &ApplyListPort};
const Page kDirectP3PortPage{.name = "DirectP3Port", .titleText = " Port", .ident = kDigitalIdent,
                             .clearExpansionFrom = 4, .apply = Failure::Propagate, .loadHook = &LoadP3Port,
                             .applyHook = &ApplyP3Port};
const Page kPxm208PortPage{.name = "Pxm208Port", .titleText = " Port", .ident = kDigitalIdent,
                           .applyAllNoun = " ports", .stepping = true, .clearExpansionFrom = 4,
                           .apply = Failure::Propagate, .loadHook = &LoadPxm208Port, .applyHook = &ApplyPxm208Port};
const Page kPxm23PortPage{.name = "Pxm23Port", .titleText = " Port", .ident = kDigitalIdent, .rows = kPxm23Rows,
                          .clearExpansionFrom = 4, .apply = Failure::Propagate, .loadHook = &LoadPxm23Port};
const Page kPxm24PortPage{.name = "Pxm24Port", .titleText = " Port", .ident = kDigitalIdent, .rows = kPxm24Rows,
                          .clearChannelFrom = 3, .clearExpansionFrom = 4, .apply = Failure::Propagate};
const Page kPxm25PortPage{.name = "Pxm25Port", .titleText = " Port", .ident = kDigitalIdent, .rows = kPxm25Rows,
                          .clearChannelFrom = 3, .clearExpansionFrom = 4, .apply = Failure::Propagate};
const Page kTrxDirectPortPage{.name = "TrxDirectPort",
                              .tabs = {TabRule::NotSelectable, TabRule::Leave, TabRule::Leave},
                              .ident = {.kind = Ident::DigitalIO, .help = false},
                              .clearExpansionFrom = 4,
                              .clearsHelp = false,
                              .apply = Failure::Propagate};

struct PortPageOf {
  LONG type;
  const Page* page;
};

const PortPageOf kPortPages[] = {
    {diotDirectP2, &kDirectP2PortPage}, {diotDirectP3, &kDirectP3PortPage}, {diotPxm20, &kPxm20PortPage},
    {diotPxm21, &kPxm21PortPage},       {diotPxm23, &kPxm23PortPage},       {diotPxm24, &kPxm24PortPage},
    {diotPxm25, &kPxm25PortPage},       {diotPxm208, &kPxm208PortPage},     {diotTrxDirect, &kTrxDirectPortPage},
};

}  // namespace

const Page* PortPage(LONG digitalIOType) {
  const auto found = std::ranges::find(kPortPages, digitalIOType, &PortPageOf::type);
  return found == std::end(kPortPages) ? nullptr : found->page;
}

}  // namespace lumetra::properties
