/*
 * Fills the shared string table with the captions and prompts of the property sheets, each text
 * keyed by a numeric id. The prompts use the constants of the header, while the captions are
 * entered under plain numbers, so code that shows a caption must use the same number. The texts
 * must be added before a sheet looks one up by its id.
 */
#include "sheets/sheet_strings.h"

#include <mutex>

#include "ui/string_table.h"

namespace explorer::sheets {

void AddSheetStrings() {
  // The flag is local and static, so calls of this function share it, and call_once makes callers
  // on other threads wait until the first has finished. If adding throws, the flag stays unset and
  // the next call tries again.
  static std::once_flag added;
  std::call_once(added, [] {
    // No id occurs twice in this list; a new entry needs an id of its own.
    ui::AddStrings({
        {kNewValuePrompt, "Enter new value"},
        {kSelectRangePrompt, "Select Range:"},
        {kUnitsPrompt, "Units:"},
        {kSelectStopPrompt, "Select Stop Event:"},
        {kSelectStartPrompt, "Select Start Event:"},
        {kChannelNamePrompt, "Enter Channel Name:"},
        {57385, "Direct Channel Properties"},
        {57419, "Pxm4 Properties"},
        {57387, "Pxm7 Properties"},
        {57394, "Pxm8 Properties"},
        {57366, "Pxm9 Properties"},
        {57346, "Pxm12 Properties"},
        {57608, "Pxm13 Properties"},
        {57359, "Pxm15 Properties"},
        {57655, "Pxm16 Properties"},
        {57662, "Pxm17 Properties"},
        {57671, "Pxm18 Properties"},
        {57372, "Pxm19 Properties"},
        {57461, "Pxm42 Properties"},
        {57678, "Pxm43 Properties"},
        {57462, "Pxm44 Properties"},
        {57463, "Pxm45 Properties"},
        {57426, "Pxm50 Properties"},
        {57433, "Pxm51 Properties"},
        {32813, "Pxm52 Properties"},
        {32857, "Pxm53 Properties"},
        {32859, "Pxm54 Properties"},
        {32861, "Pxm70 Properties"},
        {57464, "Pxm207 Properties"},
        {57459, "Tqm10 Properties"},
        {57440, "Tqm14 Properties"},
        {57457, "Tqm15 Properties"},
        {57458, "Tqm16 Properties"},
        {57469, "Tqm18 Properties"},
        {57467, "Analog Output Properties"},
        {57465, "Pxm2 Properties"},
        {57466, "Pxm5 Properties"},
        {57447, "P2 Properties"},
        {57448, "P3 Properties"},
        {57449, "Pxm20 Properties"},
        {57450, "Pxm21 Properties"},
        {57451, "Pxm23 Properties"},
        {57452, "Pxm24 Properties"},
        {57453, "Pxm25 Properties"},
        {32811, "Pxm208 Properties"},
        {32807, "Tremolux Digital I/O Properties"},
    });
  });
}

}  // namespace explorer::sheets
