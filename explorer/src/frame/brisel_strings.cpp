/*
 * Registers the explorer's texts under the command, pane and resource ids, for the frame to look
 * up with ui::LoadString. This has to happen before a window that reads one of them is built, so
 * CMainFrame's constructor does it first.
 */
#include "frame/brisel_strings.h"

#include <string>

#include "frame/command_ids.h"
#include "ui/string_table.h"

namespace explorer {

namespace {

// Only the length counts: the status bar measures each string in its own font to get a pane's
// width, so changing 40, 99 or 31 changes the layout.
const std::string kStatusPane(40, ' ');
const std::string kProgressPane(99, ' ');
const std::string kScanPane(31, ' ');

}  // namespace

void AddBriselStrings() {
  // The initialiser of a function-local static runs once, even when threads race to it; the
  // returned bool only gives it a value to hold.
  static const bool added = [] {
    ui::AddStrings({
        {IDR_MAINFRAME, "Brisel"},
        {IDR_BRISELTYPE, "Brisel\nBrisel\nBrisel\nBrisel Files (*.qvx)\n.qvx\nBriselFileType\nBrisel File Type"},
        {AFX_IDS_APP_TITLE, "Brisel"},
        {AFX_IDS_IDLEMESSAGE, "Ready"},
        {57357, "Windows sockets initialization failed."},
        {ID_INDICATOR_STATUS, kStatusPane},
        {ID_INDICATOR_PROGRESS, kProgressPane},
        {ID_INDICATOR_SCAN, kScanPane},
        {ID_FILE_NEW, "Create a new document\nNew"},
        {ID_FILE_OPEN, "Open an existing document\nOpen"},
        {ID_FILE_SAVE, "Save the active document\nSave"},
        {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
        {ID_FILE_PRINT, "Print the active document\nPrint"},
        {ID_FILE_PRINT_SETUP, "Change the printer and printing options\nPrint Setup"},
        {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
        {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
        {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
        {ID_WINDOW_SPLIT, "Split the active window into panes\nSplit"},
        {ID_WINDOW_CASCADE, "Arrange windows so they overlap\nCascade Windows"},
        {ID_WINDOW_TILE_HORZ, "Arrange windows as non-overlapping tiles\nTile Windows"},
        {ID_ACQUISITION_COMBO, "Select the current acquisition\nAcquisition"},
        {ID_NEW_ACQUISITION, "Add an Acquisition node"},
        {ID_OPEN_EXISTING_ACQUISITION, "Read in a save acquisition"},
    });
    return true;
  }();
  (void)added;
}

}  // namespace explorer
