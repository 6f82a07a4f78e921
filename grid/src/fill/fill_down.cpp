/*
 * Copies the first cell of a block down its rows, using one of three loops picked by the kind of
 * the active column. Each loop designates the first cell and reads its value, then designates row
 * after row, fetches the row's object, writes the cell and dispatches the row. The sheet's cell
 * calls name no row or column: they act on the cell designated last, so Designate has to come
 * before them.
 */
#include "fill/fill_down.h"

#include "fill/auto_number_dialog.h"
#include "grid/my_columns.h"
#include "model/model_get.h"
#include "quendo/channels.h"
#include "rows/redraw_guard.h"

namespace lumetra {
namespace {

enum class FillKind { None, Text, Check, List };

// A column not listed here falls to None and Run leaves it alone, so a new fillable column needs a
// case.
constexpr FillKind KindOf(MyColumns column) {
  switch (column) {
    case MyColumns::Name:
    case MyColumns::Units:
    case MyColumns::UserM_Value:
    case MyColumns::UserB_Value:
    case MyColumns::Start_Level:
    case MyColumns::Start_Hysteresis:
    case MyColumns::Stop_Level:
    case MyColumns::Stop_Hysteresis:
    case MyColumns::Expansion:
    case MyColumns::Main_Device:
      return FillKind::Text;
    case MyColumns::Active:
    case MyColumns::MXB_Enable:
      return FillKind::Check;
    case MyColumns::Range:
    case MyColumns::Supported_Units:
    case MyColumns::Start_Type:
    case MyColumns::Stop_Type:
      return FillKind::List;
    default:
      return FillKind::None;
  }
}

bool IsScannable(const CComPtr<IVyxBase>& object) {
  return Get<VARIANT_BOOL>(com::Query<IScannable>(object), &IScannable::get_Scannable) != VARIANT_FALSE;
}

}  // namespace

void FillDown::Run() {
  const RedrawGuard redraw(sheet_);
  const int column = sheet_.ActiveColumn();
  if (column < 0 || column > kColumnCount) return;
  switch (KindOf(static_cast<MyColumns>(column))) {
    case FillKind::Text:
      FillText(SelectedBlock());
      break;
    case FillKind::Check:
      FillCheck(SelectedBlock());
      break;
    case FillKind::List:
      FillList(SelectedBlock());
      break;
    case FillKind::None:
      break;
  }
}

FillDown::Block FillDown::SelectedBlock() const {
  Block block{sheet_.SelBlockFirstRow(), sheet_.SelBlockLastRow(), sheet_.ActiveColumn()};
  // A first row of -1 turns into the whole sheet: with 20 rows the block is 1 to 20. The column is
  // the active one either way.
  if (block.first == -1) {
    block.first = 1;
    block.last = sheet_.RowCount();
  }
  return block;
}

void FillDown::Designate(int row, int column) const {
  sheet_.SetDesignatedRow(row);
  sheet_.SetDesignatedColumn(column);
}

void FillDown::FillList(const Block& block) {
  Designate(block.first, block.column);
  const int selected = sheet_.ComboSelected();
  const int items = sheet_.ComboItemCount();
  const CComPtr<IVyxBase> source = rowObject_(block.first);
  for (int row = block.first; row <= block.last; ++row) {
    Designate(row, block.column);
    const CComPtr<IVyxBase> object = rowObject_(row);
    // The selected position is copied, not its text, which is why the list lengths must agree. A
    // row passed over here is not dispatched either, unlike in FillCheck.
    if (!object || !IsSameChannelKind(source, object) || sheet_.ComboItemCount() != items) continue;
    sheet_.SetComboSelected(selected);
    // The row's own refresh (of its condition levels, in the condition
    // columns) works on this row, whatever row is active.
    dispatch_(object, row, {block.column});
  }
}

void FillDown::FillCheck(const Block& block) {
  Designate(block.first, block.column);
  if (sheet_.GetCellType() != CellType::CheckBox) return;
  const int value = sheet_.CheckValue();
  for (int row = block.first; row <= block.last; ++row) {
    Designate(row, block.column);
    const CComPtr<IVyxBase> object = rowObject_(row);
    if (!object) continue;
    const ObjectType type = Get<ObjectType>(object, &IVyxBase::get_ObjectType);
    // The type is tested first, so IsScannable is asked only of channels and ports, and a port in
    // the MXB_Enable column is written without asking. When writes is false the row keeps its
    // check value but is still dispatched.
    const bool writes = ((type == otInputChannel || type == otCounterChannel) && IsScannable(object)) ||
                        (type == otPort && (block.column == ColumnOf(MyColumns::MXB_Enable) || IsScannable(object)));
    if (writes) sheet_.SetCheckValue(value);
    dispatch_(object, row, {block.column});
  }
}

void FillDown::FillText(const Block& block) {
  Designate(block.first, block.column);
  const QString text = sheet_.Text();
  const bool names = block.column == ColumnOf(MyColumns::Name);
  if (names) {
    numbering_.SetNumber(static_cast<std::int16_t>(block.first));
    // Asked before the first write, so declining leaves the rows as they were.
    if (!numbering_.Ask()) return;
    numbering_.SetDown(true);
  }
  const CComPtr<IVyxBase> source = rowObject_(block.first);
  for (int row = block.first; row <= block.last; ++row) {
    Designate(row, block.column);
    const CComPtr<IVyxBase> object = rowObject_(row);
    if (!object) continue;
    if (!IsSameChannelKind(source, object) && !numbering_.IgnoreChannelType()) continue;
    // Built from the text read before the loop, so the first row, which is rewritten too, does not
    // pass its number on to later rows. Skipped rows take no number.
    sheet_.SetText(names && numbering_.Auto() ? text + NumberLabel(numbering_.TakeNumber()) : text);
    dispatch_(object, row, {block.column});
  }
}

}  // namespace lumetra
