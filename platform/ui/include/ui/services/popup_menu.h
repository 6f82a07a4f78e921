// Context menus: a popup of command items shown at a screen position.
#pragma once

#include <string>
#include <vector>

#include <QPoint>

#include "wintypes/wintypes.h"

class QWidget;

namespace ui {

struct MenuItem {
  UINT command = 0;  // 0: a separator
  std::string text;  // '&' marks the mnemonic
  bool enabled = true;
  bool checked = false;  // shown with a check mark
  std::string prompt{};  // the status bar's text while the item is highlighted; empty: none
};

struct PopupMenuRequest {
  QWidget* owner = nullptr;
  QPoint screenPosition;
  std::vector<MenuItem> items;
};

class IPopupMenu {
 public:
  virtual ~IPopupMenu() = default;
  // The command chosen, or 0 when the menu was dismissed.
  virtual UINT Track(const PopupMenuRequest& request) = 0;
};

}  // namespace ui
