// The one place that holds the services every modal thing goes through, so
// that tests can put recording ones in their place and never block.
#pragma once

#include <memory>

#include "ui/services/beep.h"
#include "ui/services/dialog_runner.h"
#include "ui/services/file_dialog.h"
#include "ui/services/help_launcher.h"
#include "ui/services/memory_status.h"
#include "ui/services/message_box.h"
#include "ui/services/popup_menu.h"
#include "ui/services/print_dialog.h"

namespace ui {

struct Services {
  std::shared_ptr<IMessageBox> messageBox;
  std::shared_ptr<IFileDialog> fileDialog;
  std::shared_ptr<IHelpLauncher> helpLauncher;
  std::shared_ptr<IBeep> beep;
  std::shared_ptr<IMemoryStatus> memoryStatus;
  std::shared_ptr<IPopupMenu> popupMenu;
  std::shared_ptr<IDialogRunner> dialogRunner;
  std::shared_ptr<IPrintDialog> printDialog;
};

// The desktop's own: Qt's boxes, dialogs (print dialogs included) and menus, the system's memory
// figures and the help viewer "xdg-open".
Services DesktopServices();

// The services in use (the desktop's until replaced). GUI thread only.
const Services& CurrentServices();
// Puts `next` in place and answers the services it replaced; every member
// must be set (std::invalid_argument otherwise).
Services ReplaceServices(Services next);

// Replaces the services for the life of the object.
class ScopedServices {
 public:
  explicit ScopedServices(Services next) : previous_(ReplaceServices(std::move(next))) {}
  ~ScopedServices() { ReplaceServices(std::move(previous_)); }
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services previous_;
};

}  // namespace ui
