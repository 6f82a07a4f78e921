// The explorer's string table: titles, the document string, the idle text,
// the status-bar panes' widths and the commands' fly-by texts and tooltips.
#pragma once

namespace explorer {

// Adds the table once per process (later calls do nothing).
void AddBriselStrings();

}  // namespace explorer
