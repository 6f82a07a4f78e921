// The command and control ids of the explorer's window shell.
#pragma once

#include "wintypes/wintypes.h"

namespace explorer {

// The platform's standard commands.
inline constexpr UINT ID_FILE_NEW = 57600;
inline constexpr UINT ID_FILE_OPEN = 57601;
inline constexpr UINT ID_FILE_SAVE = 57603;
inline constexpr UINT ID_FILE_SAVE_AS = 57604;
inline constexpr UINT ID_FILE_PRINT_SETUP = 57606;
inline constexpr UINT ID_FILE_PRINT = 57607;
inline constexpr UINT ID_WINDOW_CASCADE = 57650;
inline constexpr UINT ID_WINDOW_TILE_HORZ = 57651;
inline constexpr UINT ID_WINDOW_SPLIT = 57653;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_HELP_INDEX = 57667;
inline constexpr UINT ID_HELP_USING = 57669;
inline constexpr UINT ID_CONTEXT_HELP = 57670;
inline constexpr UINT ID_HELP = 57671;
inline constexpr UINT ID_NEXT_PANE = 57680;
inline constexpr UINT ID_PREV_PANE = 57681;
// 59392 is 0xE800, the object name CMainToolBar gives itself; the status bar goes by 59393, the
// next id. Both names are written out as literals there, so they do not follow a change made here.
inline constexpr UINT ID_VIEW_TOOLBAR = 59392;
inline constexpr UINT ID_VIEW_STATUS_BAR = 59393;

// The explorer's own.
inline constexpr UINT ID_NEW_ACQUISITION = 32828;
inline constexpr UINT ID_OPEN_EXISTING_ACQUISITION = 32829;
inline constexpr UINT ID_SYSTEM_REFRESH = 32832;
inline constexpr UINT ID_QUENDO_HELP = 32861;
// Gives the combo box its object name and also holds the fourth place in the order of the
// toolbar's picture strip.
inline constexpr UINT ID_ACQUISITION_COMBO = 32883;
// Names the label itself; its width comes from the string of another id, ID_INDICATOR_STATUS.
inline constexpr UINT ID_STATUS_TEXT = 32884;
inline constexpr UINT ID_SCAN_TEXT = 32885;
inline constexpr UINT ID_EXPORT_ACQUISITION = 32888;
inline constexpr UINT ID_ACQUISITION_DELETE = 32890;
inline constexpr UINT ID_ACQUISITION_PROPERTIES = 32891;
inline constexpr UINT ID_ENABLE_READINGS = 32901;
inline constexpr UINT ID_DISABLE_READINGS = 32902;
inline constexpr UINT ID_PROGRESS = 1061;

// Status-bar panes after the message pane.
inline constexpr UINT ID_INDICATOR_STATUS = 59142;
inline constexpr UINT ID_INDICATOR_PROGRESS = 59143;
inline constexpr UINT ID_INDICATOR_SCAN = 59144;

// Resources.
inline constexpr UINT IDR_MAINFRAME = 128;
// One number keys several kinds of resource: 129 stands for the document string in the string
// table and for the project windows' picture among the bitmaps, just as 128 stands for the title
// and the toolbar's picture strip.
inline constexpr UINT IDR_BRISELTYPE = 129;
inline constexpr UINT AFX_IDS_APP_TITLE = 57344;
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;
inline constexpr UINT IDB_LOGO = 260;
inline constexpr UINT IDB_SPLASH = 266;
inline constexpr UINT IDB_PICTURE = 227;

}  // namespace explorer
