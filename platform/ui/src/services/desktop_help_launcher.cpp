#include <QProcess>

#include "desktop_services.h"

namespace ui {

bool DesktopHelpLauncher::ShowTopic(std::string_view topic) {
  const std::optional<std::filesystem::path> page = HelpPage(topic);
  std::error_code error;
  if (!page || !std::filesystem::is_regular_file(*page, error)) return false;
  // An argument list, so that no part of the path is read by a shell.
  return QProcess::startDetached(QString::fromStdString(viewer_), {QString::fromStdString(page->string())});
}

std::shared_ptr<IHelpLauncher> MakeDesktopHelpLauncher(std::string viewer) {
  return std::make_shared<DesktopHelpLauncher>(std::move(viewer));
}

}  // namespace ui
