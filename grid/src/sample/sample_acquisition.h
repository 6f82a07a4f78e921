// What the control shows until a host hands it an acquisition: a fixed tree of
// a simulated acquisition with one board and four analog inputs, and 33 filled
// rows. Nothing in it is bound to a model object.
#pragma once

class QTreeWidget;

namespace lumetra {

class Spreadsheet;

// Replaces the tree by the sample tree and appends the sample rows to a
// spreadsheet that has no data rows.
void ShowSampleAcquisition(QTreeWidget& tree, Spreadsheet& sheet);

}  // namespace lumetra
