// The configuration page: the scan rate with the limits the scan list
// allows, the post-start and pre-start scan counts, and the start and stop
// conditions in force, chosen from the acquisition's lists and applied only
// when their box is checked. The page lives on the Channel tab alone.
#include "com/ccombstr.h"
#include "grid/spreadsheet.h"
#include "grid_rows.h"
#include "model/model_get.h"
#include "model_access.h"
#include "page_run.h"
#include "pages.h"
#include "quendo/acquisition.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "siblings.h"

namespace lumetra::properties {

namespace {

// A leading blank for a value that is not negative, seven significant digits.
template <auto Get>
QString RateText(const PageObjects& objects) {
  const double rate = ReadNumber<IConfig, Get>(objects.object.Get());
  const QString digits = QString::number(rate, 'g', 7);
  return rate < 0 ? digits : QLatin1Char(' ') + digits;
}

constexpr Row kConfigRows[] = {
    {.label = "Minimum Rate", .text = &RateText<&IConfig::get_MinScanRate>, .grey = true},
    {.row = 2, .label = "Maximum Rate", .text = &RateText<&IConfig::get_MaxScanRate>, .grey = true},
    {.row = 3, .label = "Scan Rate", .cell = Cell::Float,
     .access = Property<IConfig, &IConfig::get_ScanRate, &IConfig::put_ScanRate>()},
    {.row = 4, .label = "Scan Count", .cell = Cell::Integer,
     .access = Property<IConfig, &IConfig::get_ScanCount, &IConfig::put_ScanCount>()},
    {.row = 5, .label = "PreStart Scan Count", .cell = Cell::Integer,
     .access = Property<IConfig, &IConfig::get_PreStartScanCount, &IConfig::put_PreStartScanCount>()},
};

constexpr int kStartRow = 6;
constexpr int kStopRow = 7;

// One of the two condition rows: the acquisition's conditions by name, the
// one in force selected and its box checked (the first, box clear, when
// none is in force).
template <class Collection, class Condition>
void LoadConditions(PageRun& run, int row, const QString& caption, const CComPtr<Collection>& conditions,
                    const CComPtr<Condition>& selected) {
  Spreadsheet& grid = run.Grid(kChannelTab);
  LONG count = 0;
  MODEL_CALL(conditions, get_Count(&count));
  QStringList names;
  int position = 1;
  bool found = false;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<Condition> item;
    MODEL_CALL(conditions, get_Item(i, &item));
    if (!found && item.Get() == selected.Get()) {
      position = static_cast<int>(i);
      found = true;
    }
    names << NameOf(item);
  }
  SetCheck(grid, kLabelColumn, row, caption, found, true);
  SetList(grid, row, names, position - 1);
}

CComPtr<IAcq> Acquisition(PageRun& run) { return com::Require<IAcq>(run.Objects().parent.Get()); }

void LoadStartStop(PageRun& run) {
  const CComPtr<IAcq> acq = Acquisition(run);
  CComPtr<IConfig> config;
  MODEL_CALL(acq, get_Config(&config));
  CComPtr<IStarts> starts;
  MODEL_CALL(acq, get_Starts(&starts));
  CComPtr<IStops> stops;
  MODEL_CALL(acq, get_Stops(&stops));
  CComPtr<IStart> start;
  MODEL_CALL(config, get_SelectedStart(&start));
  CComPtr<IStop> stop;
  MODEL_CALL(config, get_SelectedStop(&stop));
  LoadConditions(run, kStartRow, QStringLiteral("Use as Start"), starts, start);
  LoadConditions(run, kStopRow, QStringLiteral("Use as Stop"), stops, stop);
}

// The chosen condition when its box is checked.
template <class Condition, class Collection>
CComPtr<Condition> Chosen(PageRun& run, int row, const CComPtr<Collection>& conditions) {
  Spreadsheet& grid = run.Grid(kChannelTab);
  if (!Checked(grid, kLabelColumn, row)) return nullptr;
  CComPtr<Condition> item;
  MODEL_CALL(conditions, get_Item(Selected(grid, row) + 1, &item));
  return item;
}

void ApplyStartStop(PageRun& run) {
  const CComPtr<IAcq> acq = Acquisition(run);
  CComPtr<IStarts> starts;
  MODEL_CALL(acq, get_Starts(&starts));
  if (const auto start = Chosen<IStart>(run, kStartRow, starts)) MODEL_CALL(start, UseAsAcqStart());
  CComPtr<IStops> stops;
  MODEL_CALL(acq, get_Stops(&stops));
  if (const auto stop = Chosen<IStop>(run, kStopRow, stops)) MODEL_CALL(stop, UseAsAcqStop());
}

}  // namespace

const Page kConfigPage{
    .name = "Config",
    .title = Title::ObjectName,
    .tabs = {TabRule::Leave, TabRule::NotSelectable, TabRule::NotSelectable},
    .rows = kConfigRows,
    .clearsHelp = false,
    .load = Failure::Raise,
    .device = false,
    .loadHook = &LoadStartStop,
    .applyHook = &ApplyStartStop,
};

}  // namespace lumetra::properties
