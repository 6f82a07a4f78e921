// The spreadsheet columns of the grid control, by the numbers a host passes to
// column, HideColumn and ShowColumn.
#pragma once

namespace lumetra {

enum class MyColumns : int {
  Number = 0,
  Name = 1,
  Active = 2,
  Range = 3,
  Units = 4,
  Supported_Units = 5,
  UserM_Value = 6,
  UserB_Value = 7,
  MXB_Enable = 8,
  Start_Type = 9,
  Start_Enable = 10,
  Start_Level = 11,
  Start_Hysteresis = 12,
  Stop_Type = 13,
  Stop_Enable = 14,
  Stop_Level = 15,
  Stop_Hysteresis = 16,
  Expansion = 17,
  Main_Device = 18,
  More_Button = 19,
};

inline constexpr int kColumnCount = 19;  // data columns after the row-header column

constexpr int ColumnOf(MyColumns column) { return static_cast<int>(column); }

}  // namespace lumetra
