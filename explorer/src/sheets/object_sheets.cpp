/*
 * Finds the sheet that fits an expansion object and runs it as a modal dialog. The object's type
 * and its kind within that type select a table row, and the row decides the caption, the interface
 * to query and whether a settings page joins the Name page. The pages are given their objects and
 * type codes before they are added to the sheet. Once the sheet has closed, its result and the
 * renamed object go to ShowAppliedName. Model failures are caught here, around the lookup and
 * again around the sheet, so callers get a result and no exception.
 */
#include "sheets/object_sheets.h"

#include "com/ccombstr.h"
#include "com/model_call.h"
#include "quendo/analog_io.h"
#include "quendo/cards_pxm.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"
#include "quendo/modules_tqm.h"
#include "sheets/choice_page.h"
#include "sheets/module_pages.h"
#include "sheets/tqm18_module_page.h"
#include "sheets/name_page.h"
#include "sheets/sheet_strings.h"
#include "ui/display_com_error.h"
#include "ui/property_sheet.h"
#include "ui/services/message_box.h"
#include "ui/string_table.h"

namespace explorer::sheets {

namespace {

using P = ObjectPage;

// The first row that matches wins, so a pair of object type and kind belongs here once. A new card
// page needs the page, its type code and the card interface together: the Pxm4 row, for example,
// queries IPxm4 and gives the Settings page type 4. The three Tqm10 rows share a caption and
// differ in interface and page type. A row may name an interface without a page, as Pxm50 does; it
// then serves just the name shown after the sheet closes.
const ObjectSheetRow kRows[] = {
    {otAI, aitDirect, 57385, "Direct Channel Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm4, 57419, "Pxm4 Properties", &IPxm4::iid, P::kCardSettings, 4},
    {otAI, aitPxm7, 57387, "Pxm7 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm8, 57394, "Pxm8 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm9, 57366, "Pxm9 Properties", &IPxm9::iid, P::kRtdType, 0},
    {otAI, aitPxm12, 57346, "Pxm12 Properties", &IPxm12::iid, P::kCardSettings, 12},
    {otAI, aitPxm13, 57608, "Pxm13 Properties", &IPxm13::iid, P::kCardSettings, 13},
    {otAI, aitPxm15, 57359, "Pxm15 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm16, 57655, "Pxm16 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm17, 57662, "Pxm17 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm18, 57671, "Pxm18 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm19, 57372, "Pxm19 Properties", &IPxm19::iid, P::kCardSettings, 19},
    {otAI, aitPxm42, 57461, "Pxm42 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm43, 57678, "Pxm43 Properties", &IPxm43::iid, P::kCardSettings, 43},
    {otAI, aitPxm44, 57462, "Pxm44 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm45, 57463, "Pxm45 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm50, 57426, "Pxm50 Properties", &IPxm50::iid, P::kNone, 0},
    {otAI, aitPxm51, 57433, "Pxm51 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm52, 32813, "Pxm52 Properties", &IPxm52::iid, P::kCardSettings, 52},
    {otAI, aitPxm53, 32857, "Pxm53 Properties", &IPxm53::iid, P::kNone, 0},
    {otAI, aitPxm54, 32859, "Pxm54 Properties", &IPxm54::iid, P::kNone, 0},
    {otAI, aitPxm70, 32861, "Pxm70 Properties", &IPxm70::iid, P::kNone, 0},
    {otAI, aitPxm207, 57464, "Pxm207 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm80, 0, "Pxm80 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm81, 0, "Pxm81 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm82, 0, "Pxm82 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm83, 0, "Pxm83 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm84, 0, "Pxm84 Properties", nullptr, P::kNone, 0},
    {otAI, aitPxm90, 0, "Pxm90 Properties", nullptr, P::kNone, 0},
    {otAI, aitTqm10, 57459, "Tqm10 Properties", &ITqm10::iid, P::kModuleOptions, 112},
    {otAI, aitTqm10A, 57459, "Tqm10 Properties", &ITqm10A::iid, P::kModuleOptions, 113},
    {otAI, aitTqm10H, 57459, "Tqm10 Properties", &ITqm10H::iid, P::kModuleOptions, 114},
    {otAI, aitTqm14, 57440, "Tqm14 Properties", &ITqm14::iid, P::kTqm14Excitation, 0},
    {otAI, aitTqm15, 57457, "Tqm15 Properties", &ITqm15::iid, P::kNone, 0},
    {otAI, aitTqm16, 57458, "Tqm16 Properties", &ITqm16::iid, P::kNone, 0},
    {otAI, aitTqm17, 0, "Tqm17 Properties", &ITqm17::iid, P::kNone, 0},
    {otAI, aitTqm18, 57469, "Tqm18 Properties", &ITqm18::iid, P::kTqm18Options, 0},
    {otAO, aotDirect, 57467, "Analog Output Properties", nullptr, P::kNone, 0},
    {otAO, aotPxm2, 57465, "Pxm2 Properties", nullptr, P::kNone, 0},
    {otAO, aotPxm5, 57466, "Pxm5 Properties", nullptr, P::kNone, 0},
    {otDIO, diotDirectP2, 57447, "P2 Properties", nullptr, P::kNone, 0},
    {otDIO, diotDirectP3, 57448, "P3 Properties", nullptr, P::kNone, 0},
    {otDIO, diotPxm20, 57449, "Pxm20 Properties", nullptr, P::kNone, 0},
    {otDIO, diotPxm21, 57450, "Pxm21 Properties", nullptr, P::kNone, 0},
    {otDIO, diotPxm23, 57451, "Pxm23 Properties", nullptr, P::kNone, 0},
    {otDIO, diotPxm24, 57452, "Pxm24 Properties", nullptr, P::kNone, 0},
    {otDIO, diotPxm25, 57453, "Pxm25 Properties", nullptr, P::kNone, 0},
    {otDIO, diotPxm208, 32811, "Pxm208 Properties", nullptr, P::kNone, 0},
    {otDIO, diotTrxDirect, 57447, "P2 Properties", nullptr, P::kNone, 0},
    {otCounter, 0, 0, "Counter Properties", nullptr, P::kNone, 0},
};

// The Name page's kind for each object type.
int NameKindOf(ObjectType type) {
  // The default stands for a counter, because the table holds no fifth object type.
  // KindInterfaceOf makes the same choice, and the two have to stay in step for the Name page to
  // get an object that fits its kind.
  switch (type) {
    case otAI:
      return kAnalogInputObject;
    case otAO:
      return kAnalogOutputObject;
    case otDIO:
      return kDigitalIOObject;
    default:
      return kCounterObject;
  }
}

// The kind's own interface: the object as the Name page takes it.
const IID& KindInterfaceOf(ObjectType type) {
  switch (type) {
    case otAI:
      return IAnalogInput::iid;
    case otAO:
      return IAnalogOutput::iid;
    case otDIO:
      return IDigitalIO::iid;
    default:
      return ICounter::iid;
  }
}

// The interface is known only at run time, so the query goes by IID and not by template type. The
// result is held as IVyxBase, which requires every IID passed in to name an interface derived from
// it. A null object or a refused query gives null, not an exception.
CComPtr<IVyxBase> QueryAs(const CComPtr<IVyxBase>& object, const IID& iid) {
  CComPtr<IVyxBase> typed;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&typed));
  return typed;
}

// The Pxm9's RTD jumpers as the page's position; nullopt for a value it does not know.
std::optional<int> RtdPosition(const CComPtr<IVyxBase>& card) {
  // The getter overwrites this starting value; a failed call throws before the switch is reached.
  // A card set to 500 ohms, for example, gives position 1.
  Pxm9RTDType jumpers = drt100ohms;
  MODEL_CALL(com::Query<IPxm9>(card), get_RTDTypeJumpers(&jumpers));
  switch (jumpers) {
    case drt100ohms:
      return 0;
    case drt500ohms:
      return 1;
    case drt1000ohms:
      return 2;
    default:
      return std::nullopt;
  }
}

LONG TypeValueOf(const CComPtr<IVyxBase>& object, ObjectType type) {
  switch (type) {
    case otAI: {
      AnalogInputType value = aitUnknown;
      MODEL_CALL(com::Query<IAnalogInput>(object), get_AnalogInputType(&value));
      return value;
    }
    case otAO: {
      AnalogOutputType value{};
      MODEL_CALL(com::Query<IAnalogOutput>(object), get_AnalogOutputType(&value));
      return value;
    }
    case otDIO: {
      DigitalIOType value{};
      MODEL_CALL(com::Query<IDigitalIO>(object), get_DigitalIOType(&value));
      return value;
    }
    default:
      // A counter has no kinds; ObjectSheetOf ignores this value for it.
      return 0;
  }
}

// The card's or module's own page, given its object; null for none.
std::unique_ptr<ModelPage> OwnPageOf(const ObjectSheetRow& row, const CComPtr<IVyxBase>& card) {
  const CComPtr<IUnknown> object(card.Get());
  // The factories return different pointer types, so the lambda is generic and converts each to
  // ModelPage. SetObject has to be called before that conversion, while the concrete page type is
  // still known. A factory that has no page for the code yields null, which passes through as "no
  // own page".
  const auto withObject = [&object](auto page) -> std::unique_ptr<ModelPage> {
    if (!page) return nullptr;
    page->SetObject(object);
    return page;
  };
  switch (row.page) {
    case ObjectPage::kCardSettings:
      return withObject(ChoicePage::CardSettings());
    case ObjectPage::kRtdType:
      return withObject(ChoicePage::RtdType());
    case ObjectPage::kModuleOptions:
      return withObject(ModuleOptionCardPage(row.pageType));
    case ObjectPage::kTqm14Excitation:
      return withObject(Tqm14ExcitationPage());
    case ObjectPage::kTqm18Options:
      return withObject(std::make_unique<Tqm18ModulePage>());
    case ObjectPage::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

const ObjectSheetRow* ObjectSheetOf(ObjectType objectType, LONG typeValue) {
  for (const ObjectSheetRow& row : kRows) {
    // The returned pointer refers to the static table, so callers may keep it and must not free
    // it.
    if (row.objectType == objectType && (objectType == otCounter || row.typeValue == typeValue)) return &row;
  }
  return nullptr;
}

SheetEnd ShowObjectSheet(const ObjectSheetRow& row, const CComPtr<IVyxBase>& object, const RenameItem& renameItem) {
  AddSheetStrings();
  // This result stands if anything fails before the dialog has run: closed by Cancel, nothing
  // applied.
  SheetEnd end{ui::IDCANCEL, false};
  ui::CatchComError([&] {
    // The literal caption also steps in when the string resource cannot be loaded.
    ui::PropertySheet sheet(row.captionId ? ui::LoadString(row.captionId).value_or(row.caption) : row.caption);
    NamePage name;
    name.SetPrompt(kChannelNamePrompt);
    name.SetType(NameKindOf(row.objectType));
    const CComPtr<IVyxBase> kind = QueryAs(object, KindInterfaceOf(row.objectType));
    const CComPtr<IVyxBase> card = row.cardInterface ? QueryAs(object, *row.cardInterface) : nullptr;
    const std::unique_ptr<ModelPage> own = OwnPageOf(row, card);
    if (own) own->SetType(row.pageType);
    if (row.page == ObjectPage::kRtdType) {
      const std::optional<int> position = RtdPosition(card);
      if (!position) {
        ui::MessageBox(nullptr, "Unknown TC-Type", "Pxm19 Error", ui::MB_OK);
        // Leaves the lambda alone; the function goes on to return the Cancel result, and the sheet
        // is never shown.
        return;
      }
      // Replaces the row's page type set above: for this page the type code carries the current
      // jumper position, 0 to 2.
      own->SetType(*position);
    }
    name.SetObject(NameKindOf(row.objectType), kind);
    if (row.page == ObjectPage::kRtdType) sheet.AddPage(*own);
    sheet.AddPage(name);
    if (own && row.page != ObjectPage::kRtdType) sheet.AddPage(*own);
    // Braces evaluate from left to right, so Applied() is asked after the dialog has closed.
    // Storing the result before ShowAppliedName keeps it even if that call throws.
    end = {sheet.DoModal(), sheet.Applied()};
    ShowAppliedName(end, row.cardInterface ? card : kind, renameItem);
  });
  return end;
}

bool OnExpansionProperties(const CComPtr<IVyxBase>& object, const RenameItem& renameItem) {
  if (!object) return false;
  const ObjectSheetRow* row = nullptr;
  ui::CatchComError([&] {
    ObjectType type = otUnknown;
    MODEL_CALL(object, get_ObjectType(&type));
    // Other object types are stopped here, since the helpers' default branches would treat them as
    // counters.
    if (type == otAI || type == otAO || type == otDIO || type == otCounter) {
      row = ObjectSheetOf(type, TypeValueOf(object, type));
    }
  });
  // The row is still null after a failed lookup or for a kind without a sheet; nothing opens then,
  // but the answer is true all the same.
  if (row) ShowObjectSheet(*row, object, renameItem);
  return true;
}

}  // namespace explorer::sheets
