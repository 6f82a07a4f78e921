// The list columns of the views were given widths in pixels chosen for the
// templates' font. A column gets that width in the proportion of the font
// the view really draws in, and more where its header or its cells need it:
// a reading is never cut.
#pragma once

class QTableView;

namespace explorer {

// `templatePixels` in the view's font.
int TemplateColumnWidth(const QTableView& view, int templatePixels);
// Sets `column` to the larger of its template width, what its header text
// needs and `cellsWidth` (what its widest cell needs, grid line included).
void FitColumn(QTableView& view, int column, int templatePixels, int cellsWidth);

}  // namespace explorer
