// Printing's two dialogs: the print dialog before a view prints, and Print
// Setup, both on the application's printer.
#pragma once

class QPrinter;
class QWidget;

namespace ui {

class IPrintDialog {
 public:
  virtual ~IPrintDialog() = default;
  // Lets the user choose where and how `printer` prints; false when cancelled.
  virtual bool Print(QWidget* owner, QPrinter& printer) = 0;
  // Print Setup: the printer's page and paper settings; false when cancelled.
  virtual bool Setup(QWidget* owner, QPrinter& printer) = 0;
};

}  // namespace ui
