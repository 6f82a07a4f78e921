// The spreadsheet's rows: the column headers, and one row per channel of the
// shown devices, in the order input channels, output channels, ports, counter
// channels, timer outputs (the tree numbers its leaves in the same walk).
#pragma once

#include <cstdint>
#include <functional>
#include <exception>

#include "com/com_ptr.h"
#include "grid/spreadsheet.h"
#include "quendo/analog_io.h"
#include "quendo/channels.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"

namespace lumetra {

// Every data row removed, the header texts written.
void SetColumnHeaders(Spreadsheet& sheet);
// One blank row after the last; `counter` becomes its number and the row is
// designated.
void AppendGridRow(Spreadsheet& sheet, std::int32_t& counter);

class RowFill {
 public:
  using ErrorReport = std::function<void(const std::exception&)>;
  // `displayDevice`: the one device shown (from 1), or 0 for all.
  RowFill(Spreadsheet& sheet, int displayDevice, ErrorReport report);

  void FillGrid(const CComPtr<IDevices>& devices, std::int32_t& counter);
  void FillDeviceRows(const CComPtr<IDevice>& device, std::int32_t& counter);

  void FillInputChannelRow(const CComPtr<IInputChannel>& channel, int row);
  void FillRangeCell(const CComPtr<IInputChannel>& channel);  // on the designated row
  // Shows its own failures and keeps what it wrote before them.
  void FillOutputChannelRow(const CComPtr<IOutputChannel>& channel, int row);
  void FillPortRow(const CComPtr<IPort>& port, int row);
  void FillCounterChannelRow(const CComPtr<ICounterChannel>& channel, int row);
  void FillTimerRow(const CComPtr<ITimerOutput>& timer, int row);

 private:
  void FillScannableCells(const CComPtr<IScannable>& channel);
  void FillOutputCells(const CComPtr<IOutputChannel>& channel, int row);

  Spreadsheet& sheet_;
  int displayDevice_;
  ErrorReport report_;
};

}  // namespace lumetra
