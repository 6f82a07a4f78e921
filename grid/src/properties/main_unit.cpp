/*
 * Loads and writes the device-wide settings from two tables: seven fixed rows, and a set of option
 * rows picked by asking the device which interfaces it answers. Load and apply walk the same
 * tables through PageRun and look the option set up afresh, keeping no state between calls. The
 * fixed rows come first both ways, and the load ends by clearing the grid below the last row used.
 */
#include "main_unit.h"

#include <array>

#include "display_names.h"
#include "grid_rows.h"
#include "page_run.h"
#include "quendo/devices.h"

namespace lumetra::properties {

namespace {

using Device = IDeviceNoExpansion;

// In the rows that use these lists, unmatched is a position counted from 0 and noItem is a model
// value. For the lock, a model value of 2 fits no item and shows position 0, YES, while an empty
// selection writes 0, which is NO. Reordering a list therefore changes what unmatched shows.
constexpr Choice kYesNo[] = {{"YES", 1}, {"NO", 0}};
constexpr Choice kClock[] = {{"Internal", dcsInternal}, {"External", dcsExternal}};

QString DeviceType(const PageObjects& objects) {
  return DeviceTypeName(static_cast<LONG>(ReadNumber<Device, &Device::get_DeviceType>(objects.device.Get())));
}

// The lock and the sizing switch end the apply on a refusal; a refused
// buffer size or clock source is reported, left as it was, and the rest of
// the tab is still written.
constexpr Row kDeviceRows[] = {
    {.tab = kMainUnitTab, .row = 1, .label = "Type", .subject = Subject::Device, .help = "Main hardware",
     .text = &DeviceType},
    {.tab = kMainUnitTab, .row = 2, .label = "Lock Device", .cell = Cell::List, .subject = Subject::Device,
     .access = Property<Device, &Device::get_ManualLock, &Device::put_ManualLock>(), .choices = kYesNo,
     .unmatched = 0, .noItem = 0, .help = "Lock device to prevent sharing"},
    {.tab = kMainUnitTab, .row = 3, .label = "Auto Size Buffers", .cell = Cell::List, .subject = Subject::Device,
     .access = Property<Device, &Device::get_AutoSizeBuffers, &Device::put_AutoSizeBuffers>(), .choices = kYesNo,
     .unmatched = 0, .noItem = 0, .help = "Set NO to change buffer size"},
    {.tab = kMainUnitTab, .row = 4, .label = "Buffer", .cell = Cell::Numeric, .subject = Subject::Device,
     .access = Property<Device, &Device::get_BufferSize, &Device::put_BufferSize>(), .help = "PC buffer size",
     .failure = Failure::RaiseGoOn},
    {.tab = kMainUnitTab, .row = 5, .label = "Device Buffer", .cell = Cell::Numeric, .subject = Subject::Device,
     .access = Property<Device, &Device::get_DeviceBufferSize>(), .help = "Device buffer size", .write = Write::Never,
     .unreadable = "na"},
    {.tab = kMainUnitTab, .row = 6, .label = "Driver Buffer", .cell = Cell::Numeric, .subject = Subject::Device,
     .access = Property<Device, &Device::get_DriverBufferSize, &Device::put_DriverBufferSize>(),
     .help = "Driver buffer size", .failure = Failure::RaiseGoOn},
    {.tab = kMainUnitTab, .row = 7, .label = "Clock Source", .cell = Cell::List, .subject = Subject::Device,
     .access = Property<Device, &Device::get_ClockSource, &Device::put_ClockSource>(), .choices = kClock,
     .unmatched = 1, .noItem = dcsExternal, .help = "Clock Source ", .failure = Failure::RaiseGoOn},
};

// ---- unit option rows ----

constexpr Choice kBipolar[] = {{"Bipolar", 1}, {"Unipolar", 0}};
constexpr Choice kDifferential[] = {{"Differential", 1}, {"Single", 0}};
constexpr Choice kOptionCards[] = {{"None", trxoNone}, {"PGA", trxoPGA}, {"Tqm11", trxoTqm11},
                                   {"Tqm12", trxoTqm12}, {"Tqm13", trxoTqm13}};

// One table for each unit interface, because the bipolar jumper is reached through Unit. The
// tables have static storage, which the spans in kOptionRows rely on.
template <class Unit>
constexpr std::array<Row, 2> kPelmoraRows = {
    Row{.tab = kMainUnitTab, .row = 8, .label = "Bipolar Mode", .cell = Cell::List, .subject = Subject::Device,
        .access = Property<Unit, &Unit::get_BipolarJumperSetting, &Unit::put_BipolarJumperSetting>(),
        .choices = kBipolar, .unmatched = 1, .noItem = 0},
    Row{.tab = kMainUnitTab, .row = 9, .label = "Differential Mode", .cell = Cell::List, .subject = Subject::Device,
        .access = Property<IPelmora, &IPelmora::get_DifferentialMode, &IPelmora::put_DifferentialMode>(),
        .choices = kDifferential, .unmatched = 1, .noItem = 0},
};

constexpr Row kOptionCardRow{.tab = kMainUnitTab, .row = 8, .label = "Option Card", .cell = Cell::List,
                             .subject = Subject::Device,
                             .access = Property<ITremolux, &ITremolux::get_Option, &ITremolux::put_Option>(),
                             .choices = kOptionCards, .unmatched = 0, .noItem = trxoNone,
                             .help = "Internal Option card"};
// Has no property to read or write. It has to stay last in its tables, because LoadDevice takes
// the start of the cleared range from the last row it visits.
constexpr Row kCalFileRow{.tab = kMainUnitTab, .row = 10, .cell = Cell::Button, .subject = Subject::Device,
                          .help = "Required for Tqm16 modules", .caption = "Read Cal. File", .grey = true};

template <class Unit>
constexpr std::array<Row, 3> kTremoluxRows = {
    kOptionCardRow,
    Row{.tab = kMainUnitTab, .row = 9, .label = "Ext.Clock Divisor", .cell = Cell::Numeric, .subject = Subject::Device,
        .access = Property<Unit, &Unit::get_ExternalClockDivisor, &Unit::put_ExternalClockDivisor>(),
        .help = "External clock divisor"},
    kCalFileRow,
};

QString NotApplicable(const PageObjects&) { return QStringLiteral("N/A"); }

// The units without a divisor show the row as not applicable.
constexpr std::array<Row, 3> kTremoluxNoDivisorRows = {
    kOptionCardRow,
    Row{.tab = kMainUnitTab, .row = 9, .label = "Ext.Clock Divisor", .subject = Subject::Device,
        .help = "External clock divisor", .text = &NotApplicable},
    kCalFileRow,
};

template <class I>
bool Answers(IUnknown* device) {
  return com::Query<I>(CComPtr<IUnknown>(device)) != nullptr;
}

// Chosen by the interfaces the device answers, the first that fits: a type
// value two models share can never pick rows the device cannot serve.
struct OptionRows {
  bool (*fits)(IUnknown* device);
  std::span<const Row> rows;
  Failure failure;  // the Pelmora rows pass failures on, the Tremolux rows raise them
};

// Order matters: the option card row is reached through ITremolux, so units with a divisor are
// expected to answer that interface too. Were its entry tried first, such a unit would get the N/A
// text in place of its divisor.
const OptionRows kOptionRows[] = {
    {&Answers<IPelmora100>, kPelmoraRows<IPelmora100>, Failure::Propagate},
    {&Answers<IPelmora112>, kPelmoraRows<IPelmora112>, Failure::Propagate},
    {&Answers<IPelmora120>, kPelmoraRows<IPelmora120>, Failure::Propagate},
    {&Answers<ITremolux516>, kTremoluxRows<ITremolux516>, Failure::Raise},
    {&Answers<ITremolux512A>, kTremoluxRows<ITremolux512A>, Failure::Raise},
    {&Answers<ITremolux516A>, kTremoluxRows<ITremolux516A>, Failure::Raise},
    {&Answers<ITremolux>, kTremoluxNoDivisorRows, Failure::Raise},
};

// The result points into the static table, so the caller frees nothing; null means the device has
// no option rows.
const OptionRows* OptionRowsOf(IUnknown* device) {
  for (const OptionRows& options : kOptionRows) {
    if (options.fits(device)) return &options;
  }
  return nullptr;
}

// One past the last fixed row, 7. A row added to kDeviceRows has to move this and the row numbers
// in the option tables.
constexpr int kFirstOptionRow = 8;

}  // namespace

void LoadDevice(PageRun& run) {
  run.Run(Failure::Raise, [&] {
    run.LoadRows(kDeviceRows);
    run.RegisterHelp(kDeviceRows);
    // Kept outside the inner run because the clearing after it needs the value. For a device
    // without option rows it stays 8, and everything below Clock Source is cleared.
    int next = kFirstOptionRow;
    if (const OptionRows* options = OptionRowsOf(run.Objects().device.Get())) {
      run.Run(options->failure, [&] {
        for (const Row& row : options->rows) {
          // Loaded one row at a time, so next moves on only after a row is done. The Pelmora rows
          // 8 and 9 leave it at 10; the Tremolux rows end with the button in row 10 and leave it
          // at 10 as well.
          run.LoadRows(std::span(&row, 1));
          // The button's row is left to the read-only sweep, as a filled row is.
          next = row.cell == Cell::Button ? row.row : row.row + 1;
        }
        run.RegisterHelp(options->rows);
      });
    }
    ClearRows(run.Grid(kMainUnitTab), next);
  });
}

// Rows are written in table order, so Auto Size Buffers is set before the buffer size, which can
// be changed only when it is NO. Failures of rows without a rule of their own propagate to the
// outer run, which raises them, and the option rows are then not written.
void ApplyDevice(PageRun& run) {
  run.Run(Failure::Raise, [&] {
    run.ApplyRows(kDeviceRows, Failure::Propagate);
    if (const OptionRows* options = OptionRowsOf(run.Objects().device.Get())) {
      // A failing Pelmora write ends its rows without a message.
      run.Run(options->failure == Failure::Propagate ? Failure::Skip : options->failure,
              [&] { run.ApplyRows(options->rows, Failure::Propagate); });
    }
  });
}

}  // namespace lumetra::properties
