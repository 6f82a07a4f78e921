/*
 * Sizes table columns, using a font-scaled template width as the minimum.
 */
#include "views/column_widths.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

#include "ui/dialog_units.h"

namespace explorer {

int TemplateColumnWidth(const QTableView& view, int templatePixels) {
  return ui::ScaleTemplateWidth(templatePixels, ui::BaseUnitsOf(view));
}

void FitColumn(QTableView& view, int column, int templatePixels, int cellsWidth) {
  const int header = view.horizontalHeader()->sectionSizeHint(column);
  // With a scaled width of 70, a header of 55 and cells of 90, the column becomes 90.
  view.setColumnWidth(column, std::max({TemplateColumnWidth(view, templatePixels), header, cellsWidth}));
}

}  // namespace explorer
