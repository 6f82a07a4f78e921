/*
 * Builds the grid from the device objects, one row per channel. FillGrid picks the devices,
 * FillDeviceRows walks their collections, and for each channel AppendGridRow adds a row before the
 * method for that kind writes its cells. The running counter is both the number of rows and the
 * number of the row being filled, so it has to pass unchanged from one append to the next. Cells
 * are reached through the sheet's designated row and column, which the append and the helpers here
 * keep moving.
 */
#include "rows/row_fill.h"

#include <QStringList>

#include <array>
#include <limits>
#include <stdexcept>

#include "grid/my_columns.h"
#include "grid/number_text.h"
#include "model/model_get.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/ranges_units.h"
#include "quendo/scan_list.h"
#include "rows/cell_kinds.h"
#include "rows/condition_cells.h"
#include "rows/redraw_guard.h"

namespace lumetra {
namespace {

// The index of a text is its column number, starting with column 0 for the row numbers, hence one
// more entry than kColumnCount. A new column needs its text at the same position here, or the
// headers after it shift.
constexpr std::array<const char*, kColumnCount + 1> kHeaders{
    "#",          "Name",        "Active",        "Range",  "Units", "Supported Units", "(Mx+b) M=",
    "(Mx+b) b=",  "Enable Mx+b", "Available Starts", "Use as Start", "Level", "Hyst.", "Available Stops",
    "Use as Stop", "Level",      "Hyst.",         "Channel Type", "Device Type", "Properties"};

// The acquisition of a channel: its third parent.
template <class I>
CComPtr<IAcq> AcquisitionOf(const CComPtr<I>& channel) {
  const CComPtr<IVyxBase> parent = Get<CComPtr<IVyxBase>>(channel, &I::get_Parent);
  const CComPtr<IVyxBase> device = Get<CComPtr<IVyxBase>>(parent, &IVyxBase::get_Parent);
  const CComPtr<IAcq> acq = com::Require<IAcq>(Get<CComPtr<IVyxBase>>(device, &IVyxBase::get_Parent));
  return acq;
}

bool InScanList(const CComPtr<IAcq>& acq, const CComPtr<IScannable>& channel) {
  const CComPtr<IConfig> config = Get<CComPtr<IConfig>>(acq, &IAcq::get_Config);
  const CComPtr<IScanList> scanList = Get<CComPtr<IScanList>>(config, &IConfig::get_ScanList);
  // VARIANT_TRUE is -1 and not 1, so the answer is compared with VARIANT_FALSE.
  return Get<VARIANT_BOOL>(scanList, &IScanList::IsInScanList, channel.Get()) != VARIANT_FALSE;
}

template <class I>
QString ParentName(const CComPtr<I>& object) {
  return NameOf(Get<CComPtr<IVyxBase>>(object, &I::get_Parent));
}

template <class I>
QString GrandparentName(const CComPtr<I>& object) {
  const CComPtr<IVyxBase> parent = Get<CComPtr<IVyxBase>>(object, &I::get_Parent);
  return NameOf(Get<CComPtr<IVyxBase>>(parent, &IVyxBase::get_Parent));
}

void WriteText(Spreadsheet& sheet, MyColumns column, const QString& text) {
  DesignateColumn(sheet, column);
  sheet.SetText(text);
}

void WriteRowStart(Spreadsheet& sheet, int row, const QString& name) {
  Designate(sheet, row, MyColumns::Number);
  sheet.SetText(row);
  WriteText(sheet, MyColumns::Name, name);
}

// Greys both ends and everything between them by column number, so the result depends on the order
// of the columns in MyColumns.
void WriteNotApplicable(Spreadsheet& sheet, MyColumns first, MyColumns last) {
  for (int column = ColumnOf(first); column <= ColumnOf(last); ++column) {
    sheet.SetDesignatedColumn(column);
    DisableTextCell(sheet, true);
  }
}

void WriteButton(Spreadsheet& sheet) {
  DesignateColumn(sheet, MyColumns::More_Button);
  WriteMoreButton(sheet);
}

}  // namespace

void SetColumnHeaders(Spreadsheet& sheet) {
  // Row 0 holds the headers and is not part of the row count, so a count of 0 drops the data rows
  // only.
  sheet.SetRowCount(0);
  if (sheet.ColumnCount() != kColumnCount) sheet.SetColumnCount(kColumnCount);
  sheet.SetDesignatedRow(0);
  for (int column = 0; column <= kColumnCount; ++column) {
    sheet.SetDesignatedColumn(column);
    sheet.SetText(QString::fromLatin1(kHeaders[static_cast<std::size_t>(column)]));
  }
}

// The limit is tested before the increment, so the counter is unchanged when this throws.
void AppendGridRow(Spreadsheet& sheet, std::int32_t& counter) {
  if (counter == std::numeric_limits<std::int32_t>::max()) throw std::overflow_error("Overflow");
  ++counter;
  // Inserting grows this sheet by the row, so the sheet ends with `counter` rows.
  sheet.SetRowCount(counter - 1);
  sheet.SetDesignatedRow(counter);
  sheet.RunAction(SheetAction::InsertRow);
  // Designated again so that the caller's writes land in the new row, wherever the insertion
  // leaves the designation.
  sheet.SetDesignatedRow(counter);
}

RowFill::RowFill(Spreadsheet& sheet, int displayDevice, ErrorReport report)
    : sheet_(sheet), displayDevice_(displayDevice), report_(std::move(report)) {}

// Continues from the counter it is given and does not reset it. A displayDevice_ greater than the
// number of devices matches none and adds no rows.
void RowFill::FillGrid(const CComPtr<IDevices>& devices, std::int32_t& counter) {
  RedrawGuard redraw(sheet_);
  const long count = CountOf(devices);
  for (long i = 1; i <= count; ++i) {
    const CComPtr<IDevice> device = ItemOf(devices, i);
    // Devices count from 1, which leaves 0 free to mean all of them.
    if (displayDevice_ == 0 || displayDevice_ == i) FillDeviceRows(device, counter);
  }
}

// The order of these five blocks decides the row numbers, and the tree numbers its leaves by the
// same walk. Moving a block here alone would make leaves and rows disagree. Timer outputs have no
// channels below them, so they need one loop instead of two.
void RowFill::FillDeviceRows(const CComPtr<IDevice>& device, std::int32_t& counter) {
  const CComPtr<IAnalogInputs> inputs = Get<CComPtr<IAnalogInputs>>(device, &IDevice::get_AnalogInputs);
  for (long i = 1, n = CountOf(inputs); i <= n; ++i) {
    const CComPtr<IInputChannels> channels = Get<CComPtr<IInputChannels>>(ItemOf(inputs, i), &IAnalogInput::get_Channels);
    for (long c = 1, m = CountOf(channels); c <= m; ++c) {
      AppendGridRow(sheet_, counter);
      FillInputChannelRow(ItemOf(channels, c), counter);
    }
  }
  const CComPtr<IAnalogOutputs> outputs = Get<CComPtr<IAnalogOutputs>>(device, &IDevice::get_AnalogOutputs);
  for (long i = 1, n = CountOf(outputs); i <= n; ++i) {
    const CComPtr<IOutputChannels> channels =
        Get<CComPtr<IOutputChannels>>(ItemOf(outputs, i), &IAnalogOutput::get_Channels);
    for (long c = 1, m = CountOf(channels); c <= m; ++c) {
      AppendGridRow(sheet_, counter);
      FillOutputChannelRow(ItemOf(channels, c), counter);
    }
  }
  const CComPtr<IDigitalIOs> digital = Get<CComPtr<IDigitalIOs>>(device, &IDevice::get_DigitalIOs);
  for (long i = 1, n = CountOf(digital); i <= n; ++i) {
    const CComPtr<IPorts> ports = Get<CComPtr<IPorts>>(ItemOf(digital, i), &IDigitalIO::get_Ports);
    for (long c = 1, m = CountOf(ports); c <= m; ++c) {
      AppendGridRow(sheet_, counter);
      FillPortRow(ItemOf(ports, c), counter);
    }
  }
  const CComPtr<ICounters> counters = Get<CComPtr<ICounters>>(device, &IDevice::get_Counters);
  for (long i = 1, n = CountOf(counters); i <= n; ++i) {
    const CComPtr<ICounterChannels> channels =
        Get<CComPtr<ICounterChannels>>(ItemOf(counters, i), &ICounter::get_Channels);
    for (long c = 1, m = CountOf(channels); c <= m; ++c) {
      AppendGridRow(sheet_, counter);
      FillCounterChannelRow(ItemOf(channels, c), counter);
    }
  }
  const CComPtr<ITimerOutputs> timers = Get<CComPtr<ITimerOutputs>>(device, &IDevice::get_TimerOutputs);
  for (long i = 1, n = CountOf(timers); i <= n; ++i) {
    AppendGridRow(sheet_, counter);
    FillTimerRow(ItemOf(timers, i), counter);
  }
}

// Units, supported units, M, b and Enable Mx+b: the same for every scannable kind.
void RowFill::FillScannableCells(const CComPtr<IScannable>& channel) {
  const QString units = ToQString(Get<CComBSTR>(channel, &IScannable::get_UnitsLabel));
  WriteText(sheet_, MyColumns::Units, units);
  const CComPtr<ISupportedUnits> supported = Get<CComPtr<ISupportedUnits>>(channel, &IScannable::get_SupportedUnits);
  QStringList names;
  // Stays 0 when no supported unit has the channel's label, and the combo box then shows the first
  // one.
  int selected = 0;
  for (long i = 1, n = CountOf(supported); i <= n; ++i) {
    names << NameOf(ItemOf(supported, i));
    if (names.back() == units) selected = static_cast<int>(i - 1);
  }
  DesignateColumn(sheet_, MyColumns::Supported_Units);
  WriteComboBox(sheet_, names, selected);
  DesignateColumn(sheet_, MyColumns::UserM_Value);
  sheet_.SetText(Get<FLOAT>(channel, &IScannable::get_UserM));
  DesignateColumn(sheet_, MyColumns::UserB_Value);
  sheet_.SetText(Get<FLOAT>(channel, &IScannable::get_UserB));
  DesignateColumn(sheet_, MyColumns::MXB_Enable);
  WriteCheckBox(sheet_, Get<VARIANT_BOOL>(channel, &IScannable::get_EnableUserScaling) != VARIANT_FALSE);
}

// The row must exist and be the one numbered `row`; FillDeviceRows ensures this by appending
// first. Scan list, scaling and conditions are reached through the channel's IScannable interface,
// while name, ranges and parents come from the channel itself.
void RowFill::FillInputChannelRow(const CComPtr<IInputChannel>& channel, int row) {
  WriteRowStart(sheet_, row, NameOf(channel));
  const CComPtr<IAcq> acq = AcquisitionOf(channel);
  const CComPtr<IScannable> scannable = com::Query<IScannable>(channel);
  DesignateColumn(sheet_, MyColumns::Active);
  WriteCheckBox(sheet_, InScanList(acq, scannable));
  FillRangeCell(channel);
  FillScannableCells(scannable);
  FillConditionCells(sheet_, scannable, acq, CellType::Number);
  WriteText(sheet_, MyColumns::Expansion, ParentName(channel));
  WriteText(sheet_, MyColumns::Main_Device, GrandparentName(channel));
  WriteButton(sheet_);
}

// Sets only the column, so the caller has to designate the row first.
void RowFill::FillRangeCell(const CComPtr<IInputChannel>& channel) {
  const CComPtr<IRanges> ranges = Get<CComPtr<IRanges>>(channel, &IInputChannel::get_Ranges);
  const CComPtr<IRange> selectedRange = Get<CComPtr<IRange>>(channel, &IInputChannel::get_SelectedRange);
  QStringList names;
  int selected = 0;
  for (long i = 1, n = CountOf(ranges); i <= n; ++i) {
    const CComPtr<IRange> range = ItemOf(ranges, i);
    if (range.Get() == selectedRange.Get()) selected = static_cast<int>(i - 1);
    names << NameOf(range);
  }
  DesignateColumn(sheet_, MyColumns::Range);
  WriteComboBox(sheet_, names, selected);
}

// An output that fails costs only the rest of its own row: the error is reported and
// FillDeviceRows goes on to the next channel. The other row methods have no such catch, so an
// exception from them ends the whole fill.
void RowFill::FillOutputChannelRow(const CComPtr<IOutputChannel>& channel, int row) {
  try {
    FillOutputCells(channel, row);
  } catch (const std::exception& error) {
    report_(error);
  }
}

// A voltage output's range reads "-10V to 10V", a current output's "4mA to 20mA".
void RowFill::FillOutputCells(const CComPtr<IOutputChannel>& channel, int row) {
  WriteRowStart(sheet_, row, NameOf(channel));
  WriteNotApplicable(sheet_, MyColumns::Active, MyColumns::Active);
  const float minimum = Get<FLOAT>(channel, &IOutputChannel::get_Minimum);
  const float maximum = Get<FLOAT>(channel, &IOutputChannel::get_Maximum);
  const AnalogOutputType type =
      Get<AnalogOutputType>(ParentAs<IAnalogOutputVirtual>(channel), &IAnalogOutputVirtual::get_AnalogOutputType);
  // Two output types are voltages, and every other type is labelled as a current.
  const QString unit = type == aotDirect || type == aotPxm2 ? QStringLiteral("V") : QStringLiteral("mA");
  DesignateColumn(sheet_, MyColumns::Range);
  // The range cannot be chosen, so the list has a single entry: limits of -10 and 10 on a voltage
  // output give "-10V to 10V".
  WriteComboBox(sheet_, {RoundTripText(minimum) + unit + " to " + RoundTripText(maximum) + unit}, 0);
  // Outputs are not treated as scannable here, so units, scaling and both condition groups are
  // greyed in one run.
  WriteNotApplicable(sheet_, MyColumns::Units, MyColumns::Stop_Hysteresis);
  WriteText(sheet_, MyColumns::Expansion, ParentName(channel));
  WriteText(sheet_, MyColumns::Main_Device, GrandparentName(channel));
  WriteButton(sheet_);
}

// Unlike inputs and counter channels, a port may be unable to take part in a scan. It is asked
// first, and only a scannable one gets the check box; the others get a grey cell. The scaling and
// condition cells are filled in both cases.
void RowFill::FillPortRow(const CComPtr<IPort>& port, int row) {
  WriteRowStart(sheet_, row, NameOf(port));
  const CComPtr<IAcq> acq = AcquisitionOf(port);
  const CComPtr<IScannable> scannable = com::Query<IScannable>(port);
  DesignateColumn(sheet_, MyColumns::Active);
  if (Get<VARIANT_BOOL>(scannable, &IScannable::get_Scannable) != VARIANT_FALSE) {
    WriteCheckBox(sheet_, InScanList(acq, scannable));
  } else {
    WriteGreyStatic(sheet_);
  }
  DesignateColumn(sheet_, MyColumns::Range);
  WriteGreyStatic(sheet_);
  FillScannableCells(scannable);
  FillConditionCells(sheet_, scannable, acq, CellType::Integer);
  WriteText(sheet_, MyColumns::Expansion, ParentName(port));
  WriteText(sheet_, MyColumns::Main_Device, GrandparentName(port));
  WriteButton(sheet_);
}

// Counter channels have no range to choose, so that cell is grey, and their condition levels are
// integers.
void RowFill::FillCounterChannelRow(const CComPtr<ICounterChannel>& channel, int row) {
  WriteRowStart(sheet_, row, NameOf(channel));
  const CComPtr<IAcq> acq = AcquisitionOf(channel);
  const CComPtr<IScannable> scannable = com::Query<IScannable>(channel);
  DesignateColumn(sheet_, MyColumns::Active);
  WriteCheckBox(sheet_, InScanList(acq, scannable));
  DesignateColumn(sheet_, MyColumns::Range);
  WriteGreyStatic(sheet_);
  FillScannableCells(scannable);
  FillConditionCells(sheet_, scannable, acq, CellType::Integer);
  WriteText(sheet_, MyColumns::Expansion, ParentName(channel));
  WriteText(sheet_, MyColumns::Main_Device, GrandparentName(channel));
  WriteButton(sheet_);
}

// A timer output has only a name, a device and the button. Its device is the direct parent, where
// the channel rows take the grandparent, and the column for the level between them is greyed with
// the rest.
void RowFill::FillTimerRow(const CComPtr<ITimerOutput>& timer, int row) {
  WriteRowStart(sheet_, row, NameOf(timer));
  WriteNotApplicable(sheet_, MyColumns::Active, MyColumns::Expansion);
  WriteText(sheet_, MyColumns::Main_Device, ParentName(timer));
  WriteButton(sheet_);
}

}  // namespace lumetra
