// The main frame's two menus as tables: menu 128 while no project is open,
// menu 129 while one is.
#pragma once

#include <span>
#include <vector>

#include "wintypes/wintypes.h"

namespace explorer {

// One menu entry: a command (text with '&' mnemonic and "\t" accelerator
// text), a separator (command 0, no text) or a popup (command 0, items).
struct MenuEntry {
  const char* text;
  UINT command;
  std::vector<MenuEntry> items;
};

const std::vector<MenuEntry>& MainMenu();     // 128
const std::vector<MenuEntry>& ProjectMenu();  // 129

}  // namespace explorer
