// $$root$$: the application object.
#pragma once

#include <QApplication>

class CQuendoPeekDataProjectApp {
 public:
  CQuendoPeekDataProjectApp(int& argc, char** argv);
  // Shows the main dialog modally; the program ends when it closes.
  int InitInstance();

 private:
  QApplication m_app;
};
