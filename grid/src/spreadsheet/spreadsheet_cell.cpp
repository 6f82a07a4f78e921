/*
 * Decides from a cell's type whether the user may edit it and which of its fields supplies the
 * displayed text.
 */
#include "grid/spreadsheet_cell.h"

namespace lumetra {

bool SpreadsheetCell::IsEditable() const {
  switch (type) {
    case CellType::Text:
    case CellType::Number:
    case CellType::Integer:
    case CellType::ComboBox: return true;
    case CellType::StaticText:
    case CellType::PushButton:
    case CellType::CheckBox: break;
  }
  return false;
}

QString SpreadsheetCell::ShownText() const {
  switch (type) {
    // An index outside the list, such as -1 or 3 with three items, shows as empty text.
    case CellType::ComboBox: return selected >= 0 && selected < items.size() ? items[selected] : QString();
    case CellType::CheckBox: return QString::number(checkValue);
    case CellType::PushButton: return buttonCaption;
    default: return text;
  }
}

}  // namespace lumetra
