// Printing: Print Setup and the print of the active view of the tree window.
#include <QAbstractItemView>
#include <QPrinter>

#include "app/brisel_app.h"
#include "frame/child_frames.h"
#include "frame/main_frame.h"
#include "ui/print_view.h"
#include "ui/services/message_box.h"
#include "ui/services/services.h"

namespace explorer {

namespace {

constexpr const char* kPrintFailed = "Failed to start print job.";

QPrinter& PrinterOf(std::unique_ptr<QPrinter>& printer) {
  if (!printer) printer = std::make_unique<QPrinter>();
  return *printer;
}

}  // namespace

void CBriselApp::OnFilePrintSetup() { ui::CurrentServices().printDialog->Setup(mainWnd_.get(), PrinterOf(printer_)); }

void CBriselApp::OnFilePrint() {
  if (treeFrame_ == nullptr) return;
  // The splitter's active pane: the scan list when the focus is in it, else
  // the tree, the window's first pane.
  const QWidget* focus = treeFrame_->focusWidget();
  const ProjectPane& right = treeFrame_->Right();
  const bool scanListActive = focus && right.widget && (focus == right.widget || right.widget->isAncestorOf(focus));
  const auto* view = qobject_cast<const QAbstractItemView*>(scanListActive ? right.widget : treeFrame_->Left().widget);
  if (view == nullptr) return;
  QPrinter& printer = PrinterOf(printer_);
  if (!ui::CurrentServices().printDialog->Print(mainWnd_.get(), printer)) return;
  if (!ui::PrintItemView(*view, printer)) ui::AfxMessageBox(kPrintFailed, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

}  // namespace explorer
