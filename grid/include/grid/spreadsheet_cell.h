// One cell of the spreadsheet control: its kind and everything the grid
// control sets on it. Plain data, no widgets.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace lumetra {

// The cell kinds, by the numbers the grid control writes.
enum class CellType : int {
  Text = 1,        // editable text
  Number = 2,      // number with decimals
  Integer = 3,
  StaticText = 5,  // shown, never edited
  PushButton = 7,
  ComboBox = 8,
  CheckBox = 10,
};

// Horizontal alignment of a cell's content.
enum class HorizontalAlignment : int { Left = 0, Right = 1, Centre = 2 };

// How a cell's background colour meets the grid lines.
enum class BackgroundStyle : int {
  OverGrid = 0,   // the colour covers the cell's grid lines
  UnderGrid = 1,  // the grid lines stay visible over the colour
};

// What an editable text cell takes while it is typed.
enum class TextCharSet : int {
  Any = 0,
  Numeric = 1,  // only what can make a number: blanks, sign, digits, a full
                // stop, an exponent, or "&H" / "&O" with their digits
};

// Whole-sheet commands.
enum class SheetAction : int {
  Clear = 3,      // the designated cells go back to their column's defaults
  InsertRow = 7,  // a blank row at the designated row
};

struct SpreadsheetCell {
  CellType type = CellType::Text;
  QString text;                    // text, number and integer cells
  TextCharSet charSet = TextCharSet::Any;  // text cell
  QStringList items;               // combo-box cell
  int selected = -1;               // combo-box cell: 0-based, -1 none
  int checkValue = 0;              // check-box cell: 1 checked, 0 clear
  bool checkCentred = false;
  QString buttonCaption;           // push-button cell
  HorizontalAlignment alignment = HorizontalAlignment::Left;
  std::optional<std::uint32_t> background;  // an OLE colour; none: the view's base
  BackgroundStyle backgroundStyle = BackgroundStyle::OverGrid;
  std::optional<QFont> font;

  bool IsEditable() const;
  // What the cell shows as text (a combo box its selected item, a check box
  // its value).
  QString ShownText() const;
};

}  // namespace lumetra
