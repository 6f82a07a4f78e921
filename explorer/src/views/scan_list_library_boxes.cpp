/*
 * Passes the message boxes requested by the scan-list library on to ui::MessageBox, through one
 * static service object that RouteScanListLibraryBoxes registers.
 */
#include "views/scan_list_library_boxes.h"

#include "scanlist_util/message_box_service.h"
#include "ui/services/message_box.h"

namespace explorer {

namespace {

class LibraryBoxes final : public ui::MessageBoxService {
 public:
  void ShowMessageBox(const std::string& text, const std::string& caption, ui::MessageBoxIcon icon) override {
    ui::MessageBox(nullptr, text, caption, ui::MB_OK | IconFlags(icon));
  }

 private:
  static UINT IconFlags(ui::MessageBoxIcon icon) {
    switch (icon) {
      case ui::MessageBoxIcon::Exclamation:
        return ui::MB_ICONEXCLAMATION;
      case ui::MessageBoxIcon::Stop:
        return ui::MB_ICONSTOP;
      case ui::MessageBoxIcon::None:
        // None falls through to 0, which adds no icon flag, so the box is shown with MB_OK alone.
        break;
    }
    return 0;
  }
};

}  // namespace

void RouteScanListLibraryBoxes() {
  static LibraryBoxes boxes;  // lives as long as the library may call it
  SetMessageBoxService(&boxes);
}

}  // namespace explorer
