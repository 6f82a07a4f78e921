// Places the grid widget in a program of its own, as a programmer does, and
// prints what it shows before it has an acquisition.
#include <QApplication>
#include <QTreeWidget>

#include <cstdio>

#include "grid/grid_control.h"
#include "grid/spreadsheet.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumetra::GridControl control;
  control.resize(640, 320);
  control.show();
  std::printf("rows %d, tree \"%s\"\n", control.Sheet().RowCount(),
              control.Tree().topLevelItem(0)->text(0).toUtf8().constData());
  return control.Sheet().RowCount() == 33 ? 0 : 1;
}
