// Fill Down: copies the cell of the active column in the first row of the
// selected block into every row of the block and hands each visited row,
// the first included, to the row apply. Lists are copied only between
// channels of the same kind whose lists are as long; check boxes only into
// rows where the box means something (scannable channels; every port in the
// MXB column); texts into every row with an object. In the Name column the
// numbering dialog may append a running number to each name.
//
// A failure stops the fill at the failing row and is thrown to the caller:
// the rows before it keep their new values and have been applied.
#pragma once

#include <functional>

#include "apply/row_apply.h"
#include "com/com_ptr.h"
#include "grid/spreadsheet.h"
#include "quendo/base_interfaces.h"

namespace lumetra {

class AutoNumberDialog;

class FillDown {
 public:
  // The object of a row (empty when none is bound), and the apply of one
  // row's changed columns.
  using RowObject = std::function<CComPtr<IVyxBase>(int row)>;
  using DispatchRow = std::function<void(const CComPtr<IVyxBase>& object, int row, const ColumnSet& columns)>;

  FillDown(Spreadsheet& sheet, RowObject rowObject, DispatchRow dispatch, AutoNumberDialog& numbering)
      : sheet_(sheet), rowObject_(std::move(rowObject)), dispatch_(std::move(dispatch)), numbering_(numbering) {}

  // By the active column: text, check box or list columns; the others
  // (Number, the two "Use as" boxes, More) change nothing.
  void Run();

 private:
  struct Block {
    int first;
    int last;
    int column;
  };
  Block SelectedBlock() const;
  void Designate(int row, int column) const;
  void FillList(const Block& block);
  void FillCheck(const Block& block);
  void FillText(const Block& block);

  Spreadsheet& sheet_;
  RowObject rowObject_;
  DispatchRow dispatch_;
  AutoNumberDialog& numbering_;
};

}  // namespace lumetra
