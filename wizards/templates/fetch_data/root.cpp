// $$root$$: a dialog program that fetches the scans of one acquisition.
#include "$$root$$.h"

#include <QIcon>

#include "$$root$$Dlg.h"
#include "resource.h"

CFetchDatatemplateApp::CFetchDatatemplateApp(int& argc, char** argv) : m_app(argc, argv) {
  QApplication::setApplicationName("$$root$$");
  QApplication::setWindowIcon(QIcon(kIconResource));
}

int CFetchDatatemplateApp::InitInstance() {
  CFetchDatatemplateDlg dlg;
  dlg.DoModal();
  return 0;
}

int main(int argc, char** argv) {
  CFetchDatatemplateApp theApp(argc, argv);
  return theApp.InitInstance();
}
