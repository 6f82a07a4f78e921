// $$root$$: a dialog program that shows the newest reading of every channel.
#include "$$root$$.h"

#include <QIcon>

#include "$$root$$Dlg.h"
#include "resource.h"

CQuendoPeekDataProjectApp::CQuendoPeekDataProjectApp(int& argc, char** argv) : m_app(argc, argv) {
  QApplication::setApplicationName("$$root$$");
  QApplication::setWindowIcon(QIcon(kIconResource));
}

int CQuendoPeekDataProjectApp::InitInstance() {
  CQuendoPeekDataProjectDlg dlg;
  dlg.DoModal();
  return 0;
}

int main(int argc, char** argv) {
  CQuendoPeekDataProjectApp theApp(argc, argv);
  return theApp.InitInstance();
}
