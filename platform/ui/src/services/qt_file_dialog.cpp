/*
 * Asks for one file name with Qt's file dialog and gives nullopt when the user cancels.
 */
#include <QFileDialog>

#include "desktop_services.h"

namespace ui {

std::optional<std::string> QtFileDialog::Run(const FileDialogRequest& request) {
  const bool open = request.kind == FileDialogRequest::Kind::Open;
  QFileDialog dialog(request.owner);
  dialog.setWindowTitle(QString::fromStdString(request.title.empty() ? (open ? "Open" : "Save As") : request.title));
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Opening takes only a file that exists; saving may name a new one.
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromStdString(DialogFilterOf(request.filter)));
  if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  std::string chosen = dialog.selectedFiles().front().toStdString();
  // Only a name to save under gets the default extension; one chosen for opening already names a
  // file.
  return open ? chosen : WithDefaultExtension(std::move(chosen), request.defaultExtension);
}

}  // namespace ui
