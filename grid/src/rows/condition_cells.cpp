/*
 * Fills and refreshes the start and stop cells of a channel's row. One pair of templates serves
 * both groups, with a ConditionGroup naming the four columns to write. FillGroup sets the kind and
 * content of the cells on the row already designated, while RefreshGroup designates the row itself
 * and replaces two values after another condition is chosen. The refresh reads its choice from the
 * combo box, so the row must have been filled before.
 */
#include "rows/condition_cells.h"

#include <QStringList>

#include "model/model_get.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "rows/cell_kinds.h"

namespace lumetra {
namespace {

// One group of four cells: the start group or the stop group.
struct ConditionGroup {
  MyColumns type, enable, level, hysteresis;
};
constexpr ConditionGroup kStartGroup{MyColumns::Start_Type, MyColumns::Start_Enable, MyColumns::Start_Level,
                                     MyColumns::Start_Hysteresis};
constexpr ConditionGroup kStopGroup{MyColumns::Stop_Type, MyColumns::Stop_Enable, MyColumns::Stop_Level,
                                    MyColumns::Stop_Hysteresis};

// Lists the conditions by name and looks for the acquisition's selected one among them. The
// collections count from 1 and the combo box from 0: if the second of three conditions is
// selected, shown is 2, the combo gets index 1 and the box is checked. With no match the first
// condition is shown and the box is clear.
template <class Conditions, class Selected>
void FillGroup(Spreadsheet& sheet, const ConditionGroup& group, const CComPtr<Conditions>& conditions,
               const CComPtr<Selected>& selected, CellType numberType) {
  const long count = CountOf(conditions);
  // A channel without conditions gets four grey, empty cells, and there is no item to ask for
  // parameters.
  if (count == 0) {
    for (MyColumns column : {group.type, group.enable, group.level, group.hysteresis}) {
      DesignateColumn(sheet, column);
      DisableTextCell(sheet, true);
    }
    return;
  }
  long shown = 1;
  bool isSelected = false;
  QStringList names;
  CComPtr<typename Conditions::ItemType> shownCondition;
  for (long i = 1; i <= count; ++i) {
    CComPtr<typename Conditions::ItemType> condition = ItemOf(conditions, i);
    if (SameObject(condition, selected)) {
      shown = i;
      isSelected = true;
    }
    names << NameOf(condition);
  }
  shownCondition = ItemOf(conditions, shown);
  DesignateColumn(sheet, group.type);
  WriteComboBox(sheet, names, static_cast<int>(shown - 1));
  DesignateColumn(sheet, group.enable);
  WriteCheckBox(sheet, isSelected);

  const CComPtr<IParameters> parameters = Get<CComPtr<IParameters>>(shownCondition, &ICondition::get_Parameters);
  const long parameterCount = CountOf(parameters);
  if (parameterCount > 2) return;  // no condition has more; the cells stay as the new row has them
  DesignateColumn(sheet, group.level);
  // Parameter 1 is the level and parameter 2 the hysteresis; a cell whose parameter does not exist
  // is disabled.
  if (parameterCount == 0) DisableNumberCell(sheet, true);
  else WriteNumber(sheet, numberType, Get<FLOAT>(ItemOf(parameters, 1), &IParameter::get_Value));
  DesignateColumn(sheet, group.hysteresis);
  if (parameterCount < 2) DisableNumberCell(sheet, true);
  else WriteNumber(sheet, numberType, Get<FLOAT>(ItemOf(parameters, 2), &IParameter::get_Value));
}

template <class Conditions>
void RefreshGroup(Spreadsheet& sheet, const ConditionGroup& group, const CComPtr<Conditions>& conditions, int row) {
  Designate(sheet, row, group.type);
  // Combo index 2 means item 3 of the collection.
  const long chosen = sheet.ComboSelected() + 1;
  if (CountOf(conditions) == 0) return;
  const CComPtr<IParameters> parameters =
      Get<CComPtr<IParameters>>(ItemOf(conditions, chosen), &ICondition::get_Parameters);
  const long count = CountOf(parameters);
  if (count > 2) return;
  // A missing parameter counts as 0: a condition with the single value 1.5 gives level 1.5 and
  // hysteresis 0.
  const float level = count >= 1 ? Get<FLOAT>(ItemOf(parameters, 1), &IParameter::get_Value) : 0.0f;
  const float hysteresis = count == 2 ? Get<FLOAT>(ItemOf(parameters, 2), &IParameter::get_Value) : 0.0f;
  // Values only: the cells keep their kind, colour and alignment.
  DesignateColumn(sheet, group.level);
  sheet.SetText(level);
  DesignateColumn(sheet, group.hysteresis);
  sheet.SetText(hysteresis);
}

}  // namespace

void FillConditionCells(Spreadsheet& sheet, const CComPtr<IScannable>& channel, const CComPtr<IAcq>& acq,
                        CellType numberType) {
  const CComPtr<IConfig> config = Get<CComPtr<IConfig>>(acq, &IAcq::get_Config);
  FillGroup(sheet, kStartGroup, Get<CComPtr<IStarts>>(channel, &IScannable::get_Starts),
            Get<CComPtr<IStart>>(config, &IConfig::get_SelectedStart), numberType);
  FillGroup(sheet, kStopGroup, Get<CComPtr<IStops>>(channel, &IScannable::get_Stops),
            Get<CComPtr<IStop>>(config, &IConfig::get_SelectedStop), numberType);
}

void RefreshConditionCells(Spreadsheet& sheet, const CComPtr<IScannable>& channel, int row) {
  RefreshGroup(sheet, kStartGroup, Get<CComPtr<IStarts>>(channel, &IScannable::get_Starts), row);
  RefreshGroup(sheet, kStopGroup, Get<CComPtr<IStops>>(channel, &IScannable::get_Stops), row);
}

}  // namespace lumetra
