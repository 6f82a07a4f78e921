/*
 * Builds the two menu tables as nested MenuEntry values, where a top-level entry is a popup
 * holding commands, separators or further popups. Item, Separator and Popup fill the fields so
 * that the three kinds stay distinguishable. Each accessor returns a reference to one shared
 * table, so callers read it in place.
 */
#include "frame/menus.h"

#include "frame/command_ids.h"

namespace explorer {

namespace {

// The entry keeps the bare pointer, so `text` must outlive the table; the string literals used
// below last for the whole run.
MenuEntry Item(const char* text, UINT command) { return {text, command, {}}; }
MenuEntry Separator() { return {"", 0, {}}; }
MenuEntry Popup(const char* text, std::vector<MenuEntry> items) { return {text, 0, std::move(items)}; }

}  // namespace

const std::vector<MenuEntry>& MainMenu() {
  // Built on the first call and kept until the program ends, so references to the table stay valid
  // and later calls cost nothing.
  static const std::vector<MenuEntry> menu{
      Popup("&File", {Item("&New\tCtrl+N", ID_FILE_NEW), Item("&Open...\tCtrl+O", ID_FILE_OPEN), Separator(),
                      Item("E&xit", ID_APP_EXIT)}),
      Popup("&View", {Item("&Toolbar", ID_VIEW_TOOLBAR), Item("&Status Bar", ID_VIEW_STATUS_BAR),
                      Item("S&plit", ID_WINDOW_SPLIT), Separator()}),
      Popup("&Help", {Item("&About Brisel...", ID_APP_ABOUT)}),
  };
  return menu;
}

const std::vector<MenuEntry>& ProjectMenu() {
  // Edit holds popups inside a popup, so code that walks this table has to descend through `items`
  // recursively: New Acquisition sits under Edit, then System.
  static const std::vector<MenuEntry> menu{
      Popup("&File", {Item("&New\tCtrl+N", ID_FILE_NEW), Item("&Open\tCtrl+O", ID_FILE_OPEN),
                      Item("Save &As...", ID_FILE_SAVE_AS), Item("&Save\tCtrl+S", ID_FILE_SAVE), Separator(),
                      Item("&Print...\tCtrl+P", ID_FILE_PRINT), Item("P&rint Setup...", ID_FILE_PRINT_SETUP),
                      Separator(), Item("E&xit", ID_APP_EXIT)}),
      Popup("&Edit", {Popup("&System", {Item("New Acquisition", ID_NEW_ACQUISITION),
                                       Item("Open Existing Acquisition", ID_OPEN_EXISTING_ACQUISITION),
                                       Item("Refresh", ID_SYSTEM_REFRESH)}),
                      Popup("&Acquisition", {Item("Export Acquisition", ID_EXPORT_ACQUISITION),
                                            Item("Delete", ID_ACQUISITION_DELETE),
                                            Item("Properties", ID_ACQUISITION_PROPERTIES)})}),
      Popup("&View", {Item("&Toolbar", ID_VIEW_TOOLBAR), Item("&Status Bar", ID_VIEW_STATUS_BAR),
                      Item("S&plit", ID_WINDOW_SPLIT)}),
      Popup("&Window", {Item("&Cascade", ID_WINDOW_CASCADE), Item("&Tile", ID_WINDOW_TILE_HORZ)}),
      Popup("&Data", {Item("Enable Readings Column", ID_ENABLE_READINGS),
                     Item("Disable Readings Column", ID_DISABLE_READINGS)}),
      Popup("&Help", {Item("&About ", ID_APP_ABOUT), Item("Quendo Help", ID_QUENDO_HELP)}),
  };
  return menu;
}

}  // namespace explorer
