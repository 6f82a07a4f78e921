/*
 * Writes the edited cells of one spreadsheet row back to the model object behind that row.
 * ApplyRow picks the steps by the object's kind, and a step runs only when one of the cells it
 * reads was edited, so a refused setting costs no more than its own step. Start and stop
 * conditions share one code path, driven by two ConditionSide tables. Reading a cell moves the
 * sheet's designated cell, so callers must designate again before they use the sheet.
 * UseRowAsAcqStart and UseRowAsAcqStop bypass the step lists, so an exception there reaches their
 * caller.
 */
#include "apply/row_apply.h"

#include <functional>
#include <vector>

#include "apply/leading_number.h"
#include "grid/my_columns.h"
#include "model/model_get.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/channels.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"
#include "quendo/ranges_units.h"
#include "quendo/scan_list.h"
#include "rows/cell_kinds.h"

namespace lumetra {
namespace {

// One unit of an apply: the cells it reads and what it writes.
struct Step {
  // Must name each cell whose edit should trigger the write; a cell that write reads but that is
  // missing here would not start the step by itself.
  std::vector<MyColumns> reads;
  std::function<void()> write;
};

// One edited cell is enough. A step with an empty list would never run.
bool Edited(const ColumnSet& columns, const std::vector<MyColumns>& reads) {
  for (MyColumns column : reads) {
    if (columns.contains(ColumnOf(column))) return true;
  }
  return false;
}

// Runs the steps whose cells were edited; a failing step is skipped.
void RunSteps(const std::vector<Step>& steps, const ColumnSet& columns) {
  // Steps run in list order, and each sees the model as the earlier ones left it.
  for (const Step& step : steps) {
    if (!Edited(columns, step.reads)) continue;
    try {
      step.write();
    } catch (...) {
      // The model refused this setting; the cell keeps the user's text and the
      // row goes on with its next setting.
    }
  }
}

QString CellText(Spreadsheet& sheet, int row, MyColumns column) {
  Designate(sheet, row, column);
  return sheet.Text();
}

bool CellChecked(Spreadsheet& sheet, int row, MyColumns column) {
  Designate(sheet, row, column);
  return sheet.CheckValue() != 0;
}

// The model item (from 1) that a combo-box cell's choice stands for.
long CellChoice(Spreadsheet& sheet, int row, MyColumns column) {
  // The combo box counts from 0 and the model from 1: the third entry, index 2, gives item 3. No
  // selection, -1, gives 0, which names no item.
  Designate(sheet, row, column);
  return sheet.ComboSelected() + 1;
}

// Text without a number reads 0 and is written as 0. A number beyond a float throws, which within
// RunSteps skips the step just as a refusal by the model does.
float CellNumber(Spreadsheet& sheet, int row, MyColumns column) { return LeadingFloat(CellText(sheet, row, column)); }

// Climbs three levels: the channel's parent, that object's parent, and the acquisition above it.
CComPtr<IAcq> AcquisitionOf(const CComPtr<IScannable>& channel) {
  const CComPtr<IVyxBase> parent = Get<CComPtr<IVyxBase>>(channel, &IScannable::get_Parent);
  const CComPtr<IVyxBase> device = Get<CComPtr<IVyxBase>>(parent, &IVyxBase::get_Parent);
  const CComPtr<IAcq> acq = com::Require<IAcq>(Get<CComPtr<IVyxBase>>(device, &IVyxBase::get_Parent));
  return acq;
}

CComPtr<IScanList> ScanListOf(const CComPtr<IScannable>& channel) {
  const CComPtr<IConfig> config = Get<CComPtr<IConfig>>(AcquisitionOf(channel), &IAcq::get_Config);
  return Get<CComPtr<IScanList>>(config, &IConfig::get_ScanList);
}

// Checked: appended when absent. Unchecked: its first entry removed.
void ApplyScanListMembership(const CComPtr<IScannable>& channel, bool active) {
  const CComPtr<IScanList> scanList = ScanListOf(channel);
  const bool present = Get<VARIANT_BOOL>(scanList, &IScanList::IsInScanList, channel.Get()) != VARIANT_FALSE;
  if (active && !present) Call(channel, &IScannable::AddToScanList);
  // Ends the call both after an append and when the list already agrees with the box.
  if (active || !present) return;
  for (long i = 1, n = CountOf(scanList); i <= n; ++i) {
    if (SameObject(ItemOf(scanList, i), channel)) {
      // Removing an entry shifts the later ones, so the loop ends here instead of going on with a
      // stale count. A channel listed at 2 and 5 loses entry 2 and stays in the list through the
      // other.
      Call(scanList, &IVyxCollFull::RemoveByIndex, static_cast<LONG>(i));
      return;
    }
  }
}

// Generation 1 is the channel's direct parent and 2 the parent of that, so the loop climbs
// generations - 1 times. The name lands on the parent object, not on the channel.
void RenameParent(const CComPtr<IScannable>& channel, int generations, const QString& name) {
  CComPtr<IVyxBase> object = Get<CComPtr<IVyxBase>>(channel, &IScannable::get_Parent);
  for (int i = 1; i < generations; ++i) object = Get<CComPtr<IVyxBase>>(object, &IVyxBase::get_Parent);
  Call(object, &IVyxBase::put_Name, ToBstr(name).Get());
}

// The start or stop side of the condition cells.
struct ConditionSide {
  // The columns where this side's cells stand in the row.
  MyColumns type, enable, level, hysteresis;
  // The channel's conditions, the acquisition's own, the acquisition's
  // selected one, and making one the acquisition's.
  std::function<CComPtr<IVyxColl>(const CComPtr<IScannable>&)> channelConditions;
  std::function<CComPtr<IVyxColl>(const CComPtr<IAcq>&)> acquisitionConditions;
  std::function<CComPtr<IUnknown>(const CComPtr<IConfig>&)> selected;
  // Takes the condition as IDispatch; each side then queries its own interface, IStart or IStop,
  // for the call that differs between them.
  std::function<void(const CComPtr<IDispatch>&)> use;
};

// Items count from 1, as in the loops and in CellChoice.
CComPtr<ICondition> ConditionAt(const CComPtr<IVyxColl>& conditions, long item) {
  const CComPtr<IDispatch> fetched = Get<CComPtr<IDispatch>>(conditions, &IVyxColl::FetchItem, static_cast<LONG>(item));
  const CComPtr<ICondition> condition = com::Require<ICondition>(fetched);
  return condition;
}

// The initialisers go by position, and the four columns share one type, so a mix-up in their order
// would still compile. The steps keep pointers to this table, which lives as long as the program.
const ConditionSide kStartSide{
    MyColumns::Start_Type, MyColumns::Start_Enable, MyColumns::Start_Level, MyColumns::Start_Hysteresis,
    [](const CComPtr<IScannable>& c) { return com::Query<IVyxColl>(Get<CComPtr<IStarts>>(c, &IScannable::get_Starts)); },
    [](const CComPtr<IAcq>& a) { return com::Query<IVyxColl>(Get<CComPtr<IStarts>>(a, &IAcq::get_Starts)); },
    [](const CComPtr<IConfig>& c) { return com::Query<IUnknown>(Get<CComPtr<IStart>>(c, &IConfig::get_SelectedStart)); },
    [](const CComPtr<IDispatch>& d) { Call(com::Query<IStart>(d), &IStart::UseAsAcqStart); }};
// Must match kStartSide entry for entry, since the shared code knows no difference between the
// sides.
const ConditionSide kStopSide{
    MyColumns::Stop_Type, MyColumns::Stop_Enable, MyColumns::Stop_Level, MyColumns::Stop_Hysteresis,
    [](const CComPtr<IScannable>& c) { return com::Query<IVyxColl>(Get<CComPtr<IStops>>(c, &IScannable::get_Stops)); },
    [](const CComPtr<IAcq>& a) { return com::Query<IVyxColl>(Get<CComPtr<IStops>>(a, &IAcq::get_Stops)); },
    [](const CComPtr<IConfig>& c) { return com::Query<IUnknown>(Get<CComPtr<IStop>>(c, &IConfig::get_SelectedStop)); },
    [](const CComPtr<IDispatch>& d) { Call(com::Query<IStop>(d), &IStop::UseAsAcqStop); }};

// Whether the acquisition's selected condition of this side is one of the channel's.
bool SelectedIsOnChannel(const ConditionSide& side, const CComPtr<IScannable>& channel) {
  const CComPtr<IConfig> config = Get<CComPtr<IConfig>>(AcquisitionOf(channel), &IAcq::get_Config);
  const CComPtr<IUnknown> selected = side.selected(config);
  const CComPtr<IVyxColl> conditions = side.channelConditions(channel);
  for (long i = 1, n = CountOf(conditions); i <= n; ++i) {
    // Compares the objects themselves, so a condition of the same type on another channel should
    // not count as this channel's.
    if (SameObject(ConditionAt(conditions, i), selected)) return true;
  }
  return false;
}

// Checked: the chosen condition becomes the acquisition's. Unchecked: the
// acquisition's own first condition takes over when the current one is this
// channel's, so the box never leaves the row's condition in force.
void ApplyConditionChoice(Spreadsheet& sheet, const ConditionSide& side, const CComPtr<IScannable>& channel,
                          int row) {
  if (CellChecked(sheet, row, side.enable)) {
    // The type cell decides even when only the check box was edited. Picking another type in a
    // checked row therefore moves the acquisition to that condition at once.
    const long chosen = CellChoice(sheet, row, side.type);
    side.use(com::Query<IDispatch>(ConditionAt(side.channelConditions(channel), chosen)));
  } else if (SelectedIsOnChannel(side, channel)) {
    // Reached only when this channel holds the selected condition. If another channel's condition
    // is in force, clearing this box writes nothing.
    side.use(com::Query<IDispatch>(ConditionAt(side.acquisitionConditions(AcquisitionOf(channel)), 1)));
  }
}

// The chosen condition's level (and hysteresis) from their cells.
void ApplyConditionParameters(Spreadsheet& sheet, const ConditionSide& side, const CComPtr<IScannable>& channel,
                              int row) {
  // Works on the condition named in the type cell, whether or not its box is checked, so a level
  // can be set before the condition is put to use. After a change of type, the new condition
  // receives the numbers now standing in the cells.
  const long chosen = CellChoice(sheet, row, side.type);
  const CComPtr<IParameters> parameters =
      Get<CComPtr<IParameters>>(ConditionAt(side.channelConditions(channel), chosen), &ICondition::get_Parameters);
  const long count = CountOf(parameters);
  // Parameter 1 is the level and parameter 2, where there is one, the hysteresis. With no
  // parameters, or more than two, neither the model nor the cells are touched.
  if (count == 1) {
    Call(ItemOf(parameters, 1), &IParameter::put_Value, CellNumber(sheet, row, side.level));
    // Sets only the column; the row is the one CellNumber designated just before, so this must
    // stay after that read.
    DesignateColumn(sheet, side.hysteresis);
    DisableNumberCell(sheet, true);
  } else if (count == 2) {
    Call(ItemOf(parameters, 1), &IParameter::put_Value, CellNumber(sheet, row, side.level));
    // If the level is refused, the exception leaves the step before this line, and the hysteresis
    // is neither written nor its cell switched.
    Call(ItemOf(parameters, 2), &IParameter::put_Value, CellNumber(sheet, row, side.hysteresis));
    DesignateColumn(sheet, side.hysteresis);
    DisableNumberCell(sheet, false);
  }
}

// The steps of a scannable row: input channels with their Range step, ports
// and counter channels without it and with condition steps only where the
// row has condition check boxes.
std::vector<Step> ScannableSteps(Spreadsheet& sheet, const CComPtr<IScannable>& channel, int row, bool hasRange) {
  // The steps run after this function has returned, so channel and row are captured by value; only
  // the sheet is held by reference and must outlive the list. Any local added to a step needs a
  // capture by value as well.
  std::vector<Step> steps;
  steps.push_back({{MyColumns::Name},
                   [&, channel, row] { Call(channel, &IScannable::put_Name, ToBstr(CellText(sheet, row, MyColumns::Name)).Get()); }});
  steps.push_back({{MyColumns::Active},
                   [&, channel, row] { ApplyScanListMembership(channel, CellChecked(sheet, row, MyColumns::Active)); }});
  if (hasRange) {
    steps.push_back({{MyColumns::Range}, [&, channel, row] {
                       const CComPtr<IInputChannel> input = com::Query<IInputChannel>(channel);
                       const CComPtr<IRanges> ranges = Get<CComPtr<IRanges>>(input, &IInputChannel::get_Ranges);
                       // Selecting is a call on the chosen range itself, found by its position in
                       // the combo box, so the box must list the ranges in the model's order.
                       Call(ItemOf(ranges, CellChoice(sheet, row, MyColumns::Range)), &IRange::UseAsSelectedRange);
                     }});
  }
  steps.push_back({{MyColumns::MXB_Enable}, [&, channel, row] {
                     Call(channel, &IScannable::put_EnableUserScaling,
                          CellChecked(sheet, row, MyColumns::MXB_Enable) ? VARIANT_TRUE : VARIANT_FALSE);
                   }});
  steps.push_back({{MyColumns::Units}, [&, channel, row] {
                     Call(channel, &IScannable::put_UnitsLabel, ToBstr(CellText(sheet, row, MyColumns::Units)).Get());
                   }});
  steps.push_back({{MyColumns::Supported_Units}, [&, channel, row] {
                     const CComPtr<ISupportedUnits> units =
                         Get<CComPtr<ISupportedUnits>>(channel, &IScannable::get_SupportedUnits);
                     // Relies on the same match between combo box order and model order as the
                     // Range step.
                     Call(ItemOf(units, CellChoice(sheet, row, MyColumns::Supported_Units)),
                          &ISupportedUnit::SetAsSelectedUnits);
                   }});
  steps.push_back({{MyColumns::UserM_Value}, [&, channel, row] {
                     Call(channel, &IScannable::put_UserM, CellNumber(sheet, row, MyColumns::UserM_Value));
                   }});
  steps.push_back({{MyColumns::UserB_Value}, [&, channel, row] {
                     Call(channel, &IScannable::put_UserB, CellNumber(sheet, row, MyColumns::UserB_Value));
                   }});
  for (const ConditionSide* side : {&kStartSide, &kStopSide}) {
    // The cell's kind is looked up while the list is built, before any step runs. GetCellType
    // answers for the designated cell, so the designation has to come first.
    Designate(sheet, row, side->enable);
    if (!hasRange && sheet.GetCellType() != CellType::CheckBox) continue;
    // The type column stands in both condition steps: editing Stop_Type runs the choice and then
    // the parameters, while editing only Stop_Level runs just the parameters. The loop's side
    // pointer is captured by value because it changes with each pass.
    steps.push_back({{side->type, side->enable},
                     [&, side, channel, row] { ApplyConditionChoice(sheet, *side, channel, row); }});
    steps.push_back({{side->type, side->level, side->hysteresis},
                     [&, side, channel, row] { ApplyConditionParameters(sheet, *side, channel, row); }});
  }
  steps.push_back({{MyColumns::Expansion}, [&, channel, row] {
                     RenameParent(channel, 1, CellText(sheet, row, MyColumns::Expansion));
                   }});
  steps.push_back({{MyColumns::Main_Device}, [&, channel, row] {
                     RenameParent(channel, 2, CellText(sheet, row, MyColumns::Main_Device));
                   }});
  return steps;
}

void ApplyScannableRow(Spreadsheet& sheet, const CComPtr<IScannable>& channel, int row, const ColumnSet& columns,
                       bool hasRange) {
  // An object without IScannable is passed over quietly; ApplyRow still returns true for it.
  if (!channel) return;
  RunSteps(ScannableSteps(sheet, channel, row, hasRange), columns);
}

// Output channels and timer outputs take their name; the rest of their row is
// refilled from the model afterwards.
void ApplyNameOnly(Spreadsheet& sheet, const CComPtr<IVyxBase>& object, int row, const ColumnSet& columns) {
  // Capturing everything by reference works here because the step runs before this function
  // returns.
  RunSteps({{{MyColumns::Name},
             [&] { Call(object, &IVyxBase::put_Name, ToBstr(CellText(sheet, row, MyColumns::Name)).Get()); }}},
           columns);
}

// Makes the check boxes of one column act as a single choice over all rows, since the acquisition
// has one selected condition for each side.
void UseRowAsAcqCondition(Spreadsheet& sheet, const ConditionSide& side, const CComPtr<IVyxBase>& object, int row) {
  const CComPtr<IScannable> channel = com::Require<IScannable>(object);
  // Kept from the start and written back at the end, so the box finishes as the user left it
  // whatever the steps between do to the cell.
  const bool checked = CellChecked(sheet, row, side.enable);
  for (int r = 1, n = sheet.RowCount(); r <= n; ++r) {
    if (r == row) continue;
    Designate(sheet, r, side.enable);
    // Rows whose cell in this column is of another kind are left alone.
    if (sheet.GetCellType() == CellType::CheckBox) sheet.SetCheckValue(0);
  }
  // Reads the row's box again: checked puts the row's condition in force, unchecked may hand over
  // to the acquisition's own first one, and then no row stays checked.
  ApplyConditionChoice(sheet, side, channel, row);
  Designate(sheet, row, side.enable);
  sheet.SetCheckValue(checked ? 1 : 0);
}

// Child is the channel interface both objects must have, Parent the interface that tells the type.
// The types are compared, not the parents, so channels under two different parents of equal type
// match.
template <class Parent, class Type, class Child>
bool SameParentType(const CComPtr<IVyxBase>& first, const CComPtr<IVyxBase>& second,
                    HRESULT (Parent::*typeOf)(Type*)) {
  const CComPtr<Child> a = com::Query<Child>(first);
  const CComPtr<Child> b = com::Query<Child>(second);
  // Objects of mixed kinds, such as an input and an output channel, end here with false.
  if (!a || !b) return false;
  const CComPtr<Parent> parentA = ParentAs<Parent>(a);
  const CComPtr<Parent> parentB = ParentAs<Parent>(b);
  return Get<Type>(parentA, typeOf) == Get<Type>(parentB, typeOf);
}

}  // namespace

bool ApplyRow(Spreadsheet& sheet, const CComPtr<IVyxBase>& object, int row, const ColumnSet& columns) {
  // The result tells whether the kind has steps, not whether anything was written: true also comes
  // back when no listed cell was edited or the model refused each setting. The last argument of
  // ApplyScannableRow says whether the row has a Range step, which only input channels get.
  switch (Get<ObjectType>(object, &IVyxBase::get_ObjectType)) {
    case otInputChannel: ApplyScannableRow(sheet, com::Query<IScannable>(object), row, columns, true); return true;
    case otPort:
    case otCounterChannel: ApplyScannableRow(sheet, com::Query<IScannable>(object), row, columns, false); return true;
    case otOutputChannel:
    case otTimerOutput: ApplyNameOnly(sheet, object, row, columns); return true;
    default: return false;
  }
}

void UseRowAsAcqStart(Spreadsheet& sheet, const CComPtr<IVyxBase>& object, int row) {
  UseRowAsAcqCondition(sheet, kStartSide, object, row);
}

void UseRowAsAcqStop(Spreadsheet& sheet, const CComPtr<IVyxBase>& object, int row) {
  UseRowAsAcqCondition(sheet, kStopSide, object, row);
}

bool IsSameChannelKind(const CComPtr<IVyxBase>& first, const CComPtr<IVyxBase>& second) {
  // Tries analog input, analog output and digital port in turn; the first pair with both the
  // interface and an equal parent type settles it.
  return SameParentType<IAnalogInputVirtual, AnalogInputType, IInputChannel>(first, second,
                                                                             &IAnalogInputVirtual::get_AnalogInputType) ||
         SameParentType<IAnalogOutputVirtual, AnalogOutputType, IOutputChannel>(
             first, second, &IAnalogOutputVirtual::get_AnalogOutputType) ||
         SameParentType<IDigitalIOVirtual, DigitalIOType, IPort>(first, second, &IDigitalIOVirtual::get_DigitalIOType);
}

}  // namespace lumetra
