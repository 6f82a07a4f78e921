/*
 * Fills the shared string table with the views' message text.
 */
#include "views/view_strings.h"

#include "ui/string_table.h"

namespace explorer {

void AddViewStrings() { ui::AddStrings({{IDS_EMPTY_SCANLIST, "Empty ScanList!"}}); }

}  // namespace explorer
