/*
 * Holds the one current set of desktop services and lets a caller swap it whole. Slot builds the
 * set with DesktopServices on first use, and ReplaceServices hands back the previous one so it can
 * be restored.
 */
#include "ui/services/services.h"

#include <stdexcept>

#include "desktop_services.h"

namespace ui {
namespace {

Services& Slot() {
  static Services current = DesktopServices();
  return current;
}

}  // namespace

Services DesktopServices() {
  return Services{
      std::make_shared<QtMessageBox>(),     std::make_shared<QtFileDialog>(),
      MakeDesktopHelpLauncher(), std::make_shared<QtBeep>(),
      std::make_shared<ProcMemoryStatus>(), std::make_shared<QtPopupMenu>(),
      std::make_shared<QtDialogRunner>(),   std::make_shared<QtPrintDialog>(),
  };
}

const Services& CurrentServices() { return Slot(); }

Services ReplaceServices(Services next) {
  // Tested before anything moves: a refused set leaves the current one in place.
  if (!next.messageBox || !next.fileDialog || !next.helpLauncher || !next.beep || !next.memoryStatus ||
      !next.popupMenu || !next.dialogRunner || !next.printDialog) {
    throw std::invalid_argument("ReplaceServices: every service must be given");
  }
  Services previous = std::move(Slot());
  Slot() = std::move(next);
  return previous;
}

}  // namespace ui
