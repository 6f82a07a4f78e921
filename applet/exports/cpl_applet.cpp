// The Control Panel's entry: one applet, which opens the device inventory.
#include <QApplication>
#include <QWidget>

#include <cstring>

#include "inventory_dialog.h"
#include "notice_boxes.h"
#include "vorq_cpl.h"

namespace {

constexpr std::uint32_t kAppletIcon = 129;

void fillNewInquire(NEWCPLINFOA* info) {
  // Zeroing first matters for the names too: each copy stops one byte short of its field, so the
  // last byte stays zero and ends the string.
  std::memset(info, 0, sizeof *info);
  info->dwSize = sizeof *info;
  info->hIcon = kAppletIcon;
  std::strncpy(info->szName, "Vyx* Configuration", sizeof info->szName - 1);
  std::strncpy(info->szInfo, "Vyx* Driver Configuration Utility", sizeof info->szInfo - 1);
}

}  // namespace

extern "C" LONG CPlApplet(void* hwndCPl, UINT message, std::intptr_t /*lParam1*/, std::intptr_t lParam2) {
  switch (message) {
    case CPL_INIT:
    case CPL_GETCOUNT:
    case CPL_SELECT:
    case CPL_STOP:
      // For CPL_INIT a nonzero answer lets loading go on; for CPL_GETCOUNT it is the number of
      // applets.
      return 1;
    case CPL_INQUIRE:
    case CPL_EXIT:
      return 0;
    case CPL_NEWINQUIRE:
      if (lParam2 != 0) fillNewInquire(reinterpret_cast<NEWCPLINFOA*>(lParam2));
      return 0;
    case CPL_DBLCLK: {
      // Widgets cannot be created without a QApplication, so the request is turned down first.
      if (QApplication::instance() == nullptr) return 1;
      // Declared before the dialog, so it is destroyed after it and lasts through the whole run.
      applet::gui::NoticeBoxes boxes;
      applet::gui::InventoryDialog dialog(static_cast<QWidget*>(hwndCPl));
      dialog.run();
      return 0;
    }
    default:
      return 1;
  }
}
