// brisel: the explorer program.
#include <QApplication>

#include "app/brisel_app.h"
#include "app/brisel_pictures.h"
#include "app/placeholder_views.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(explorer::kApplicationName));
  explorer::AddBriselPictures();
  explorer::CBriselApp app(explorer::PlaceholderViews());
  if (!app.InitInstance()) return 1;
  return QApplication::exec();
}
