// The pages of the cards whose channels have no settings of their own: the
// Channel tab cannot be selected, the Expansion tab identifies the card and,
// for six cards, shows the card-wide setting in row 2. The setting is written
// back only when the user chose another item: the model's value stays
// whatever the list can show of it.
#include <algorithm>
#include <array>

#include "model_access.h"
#include "pages.h"
#include "quendo/cards_pxm.h"

namespace lumetra::properties {

namespace {

// The order of the items matters in these tables: a list index selects the value to write, and the
// unmatched index given to SettingRow below points into the same table. Reordering a table means
// adjusting that index too.
constexpr Choice kRtdTypes[] = {{"1000ohms", drt1000ohms}, {"500ohm", drt500ohms}, {"100ohm", drt100ohms}};
constexpr Choice kInputModes[] = {{"Differential", simDifferential}, {"Single", simSingleEnded}};
constexpr Choice kInputTypes[] = {{"Differential", simDifferential}, {"Single-Ended", simSingleEnded}};
constexpr Choice kCompensations[] = {{"Cal File", ctCalFile}, {"None", ctNone}, {"Shorted Channel", ctShortedChannel}};

// Builds the one row that a card's setting needs. The subject is the parent because the property
// belongs to the card, while the dialog's object is a channel. The row keeps a span and plain
// pointers, so the choices and texts must outlive it, as the constants and literals used here do.
template <class Card, auto Get, auto Put>
constexpr Row SettingRow(const char* label, std::span<const Choice> choices, int unmatched, const char* help) {
  return Row{.tab = kExpansionTab, .row = 2, .label = label, .cell = Cell::List, .subject = Subject::Parent,
             .access = Property<Card, Get, Put>(), .choices = choices, .unmatched = unmatched, .help = help,
             .write = Write::WhenChanged};
}

constexpr Row kPxm9Rows[] = {
    SettingRow<IPxm9, &IPxm9::get_RTDTypeJumpers, &IPxm9::put_RTDTypeJumpers>("RTD Type", kRtdTypes, 2,
                                                                                "Select RTD type")};
constexpr Row kPxm12Rows[] = {SettingRow<IPxm12, &IPxm12::get_InputModeJumper, &IPxm12::put_InputModeJumper>(
    "Input Modes", kInputModes, 1, "Select input style")};
constexpr Row kPxm13Rows[] = {SettingRow<IPxm13, &IPxm13::get_InputModeJumper, &IPxm13::put_InputModeJumper>(
    "Input Modes", kInputModes, 1, "Select input style")};
// If the model holds a compensation outside the table, the list shows item 0, "Cal File", and the
// record is marked as unmatched. An apply with item 0 still selected writes nothing; choosing item
// 1 writes ctNone.
constexpr Row kPxm19Rows[] = {SettingRow<IPxm19, &IPxm19::get_Compensation, &IPxm19::put_Compensation>(
    "Compensation Type", kCompensations, 0, "Select Compensation Type")};
constexpr Row kPxm52Rows[] = {SettingRow<IPxm52, &IPxm52::get_Compensation, &IPxm52::put_Compensation>(
    "RTD Type", kCompensations, 2, "Select RTD type")};
constexpr Row kPxm54Rows[] = {SettingRow<IPxm54, &IPxm54::get_InputModeJumper, &IPxm54::put_InputModeJumper>(
    "Input Type", kInputTypes, 1, "Select input style")};

// Moves the base and secondary cells to rows 3 and 4, which leaves row 2 free for the setting.
// These numbers must stay in step with the row in SettingRow and the clearing in CardPage.
constexpr IdentRows kWithSetting{.kind = Ident::AnalogInput, .type = 1, .base = 3, .secondary = 4};
constexpr IdentRows kWithoutSetting{.kind = Ident::AnalogInput};

// A card with a setting always gets kWithSetting, so the ident argument counts only when the
// setting is empty. The setting takes up one more row, so clearing starts at row 5 instead of 4;
// starting at 4 would empty the secondary cell just filled.
constexpr Page CardPage(const char* name, std::span<const Row> setting, IdentRows ident = kWithoutSetting) {
  return Page{
      .name = name,
      .tabs = {TabRule::NotSelectable, TabRule::Leave, TabRule::Leave},
      .ident = setting.empty() ? ident : kWithSetting,
      .rows = setting,
      .clearExpansionFrom = setting.empty() ? 4 : 5,
  };
}

struct PlainCard {
  LONG type;
  Page page;
};

// The table lives as long as the program, so the page pointers handed out from it stay valid.
const PlainCard kPlainCards[] = {
    {aitPxm9, CardPage("Pxm9Channel", kPxm9Rows)},
    {aitPxm12, CardPage("Pxm12Channel", kPxm12Rows)},
    {aitPxm13, CardPage("Pxm13Channel", kPxm13Rows)},
    {aitPxm19, CardPage("Pxm19Channel", kPxm19Rows)},
    {aitPxm52, CardPage("Pxm52Channel", kPxm52Rows)},
    {aitPxm54, CardPage("Pxm54Channel", kPxm54Rows)},
    {aitPxm42, CardPage("Pxm42Channel", {})},
    {aitPxm44, CardPage("Pxm44Channel", {})},
    {aitPxm70, CardPage("Pxm70Channel", {})},
    {aitPxm80, CardPage("Pxm80Channel", {})},
    {aitPxm81, CardPage("Pxm81Channel", {})},
    {aitPxm82, CardPage("Pxm82Channel", {})},
    {aitPxm83, CardPage("Pxm83Channel", {})},
    {aitPxm84, CardPage("Pxm84Channel", {})},
    // Its address cells carry their labels but no values.
    {aitPxm207, CardPage("Pxm207Channel", {}, IdentRows{.kind = Ident::AnalogInput, .values = false})},
};

}  // namespace

// Searches from the top and returns the first entry with the type, so a duplicate type further
// down would never be reached.
const Page* PlainCardPage(LONG analogInputType) {
  const auto found = std::ranges::find(kPlainCards, analogInputType, &PlainCard::type);
  return found == std::end(kPlainCards) ? nullptr : &found->page;
}

}  // namespace lumetra::properties
