// The program's resources: the main dialog, the icon, the version block and
// the string table.
#include "resource.h"

namespace {

// Positions in dialog units; all buttons but Cancel and "Select This
// Device" start disabled.
constexpr QvnDialogItem kMainDialogItems[] = {
    {IDC_STATIC, "LocalDevicesGroup", QvnItemKind::GroupBox, "Local Devices", 327, 3, 107, 62, false},
    {IDC_STATIC, "AcquisitionStepsGroup", QvnItemKind::GroupBox, "Acquisition Steps", 327, 65, 107, 189, false},
    {IDCANCEL, "IDCANCEL", QvnItemKind::PushButton, "Cancel", 385, 233, 41, 14, false},
    {IDC_LIST, "IDC_LIST", QvnItemKind::ListView, nullptr, 7, 7, 317, 248, false},
    {IDC_DEVICES, "IDC_DEVICES", QvnItemKind::DropDownList, nullptr, 335, 20, 91, 100, false},
    {IDC_SELECT, "IDC_SELECT", QvnItemKind::PushButton, "Select This Device", 357, 42, 68, 14, false},
    {IDC_STATIC, "ScansLabel", QvnItemKind::Label, "Desired Scans:", 335, 77, 90, 8, false},
    {IDC_SCANS, "IDC_SCANS", QvnItemKind::NumberEdit, nullptr, 335, 87, 90, 12, false},
    {IDC_STATIC, "RateLabel", QvnItemKind::Label, "Scan Rate  (Hz)", 335, 101, 90, 8, false},
    {IDC_RATE, "IDC_RATE", QvnItemKind::NumberEdit, nullptr, 335, 111, 90, 12, false},
    {IDC_SETUP, "IDC_SETUP", QvnItemKind::PushButton, "Setup Acquisition", 335, 154, 90, 14, true},
    {IDC_ARM, "IDC_ARM", QvnItemKind::PushButton, "Arm Acquisition", 335, 173, 90, 14, true},
    {IDC_START, "IDC_START", QvnItemKind::PushButton, "Start Acquisition", 335, 191, 90, 14, true},
    {IDC_FETCHDATA, "IDC_FETCHDATA", QvnItemKind::PushButton, "Get Acquisition Data", 335, 209, 90, 14, true},
};

// Rows point at string literals, which live as long as the program, so LoadResourceString can
// return the text without the caller freeing it.
struct StringResource {
  int id;
  const char* text;
};

// Ids have to be unique here, since the lookup stops at the first match and a second row with the
// same id would be unreachable.
constexpr StringResource kStringTable[] = {
    {IDS_ABOUTBOX, "&About $$Root$$..."},
};

}  // namespace

// A namespace-scope const has internal linkage unless an extern declaration precedes it, so
// resource.h must stay included for other sources to link against this and the constants below.
const QvnDialogTemplate kMainDialogTemplate = {IDD_$$SAFE_ROOT$$_DIALOG, "Quendo Example", 442, 261, 8, "MS Sans Serif",
                                           kMainDialogItems};

const QvnVersionInfo kVersionInfo = {
    {1, 0, 0, 1}, {1, 0, 0, 1}, "QvnWiz MFC Application", "QvnWiz", "QvnWiz.EXE", "$$root$$ Application",
};

// The ":/" prefix selects Qt's compiled-in resources, so the icon has to be built into the program
// under this path. QIcon reports no error for a path it cannot find.
const char* const kIconResource = ":/res/$$root$$.ico";

// Searches the table from the top and returns null for an unknown id, so callers have to check
// before using the text.
const char* LoadResourceString(int id) {
  for (const StringResource& entry : kStringTable) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}
