#include "message_box.h"

#include <atomic>
#include <cstdio>


namespace scanlist_util {
namespace {

// Set by the client, read by every box; the library itself never writes it.
std::atomic<ui::MessageBoxService*> installedService{nullptr};

}  // namespace

void ShowMessageBox(const std::string& text, const std::string& caption, ui::MessageBoxIcon icon) {
  if (ui::MessageBoxService* service = installedService.load()) {
    service->ShowMessageBox(text, caption, icon);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

ui::MessageBoxService* InstallMessageBoxService(ui::MessageBoxService* service) {
  return installedService.exchange(service);
}

}  // namespace scanlist_util
