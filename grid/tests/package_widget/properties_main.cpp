// Opens the grid widget's properties dialog in a program of its own, as a
// programmer may, prints its caption and tabs, and closes it.
#include <QApplication>
#include <QTabBar>

#include <cstdio>

#include "grid/properties/properties_dialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumetra::PropertiesDialog dialog;
  dialog.show();
  QApplication::processEvents();
  std::printf("\"%s\" tabs", dialog.windowTitle().toUtf8().constData());
  for (int tab = 0; tab < dialog.Tabs().count(); ++tab)
    std::printf(" \"%s\"", dialog.Tabs().tabText(tab).toUtf8().constData());
  std::printf("\n");
  dialog.close();
  return dialog.Cancel() ? 0 : 1;
}
