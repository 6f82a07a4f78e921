// The property sheets of expansion objects themselves (an analog input, an
// analog output, a digital I/O object, a counter): the Name page and, for
// some cards, a settings page of their own; one row per kind.
#pragma once

#include "com/com_ptr.h"
#include "quendo/base_interfaces.h"
#include "quendo/enums.h"
#include "sheets/channel_sheets.h"

namespace explorer::sheets {

// The card's own page on its object sheet.
enum class ObjectPage {
  kNone,
  kCardSettings,    // Settings: the card's jumper or switch, by card number
  kRtdType,         // RTD Type: the Pxm9's RTD jumpers, shown before the Name page
  kModuleOptions,   // Options of the Tqm10 modules
  kTqm14Excitation, // Excitation of the Tqm14
  kTqm18Options,    // Options of the Tqm18
};

struct ObjectSheetRow {
  ObjectType objectType;  // otAI, otAO, otDIO or otCounter
  LONG typeValue;         // the kind within it (unused for a counter)
  UINT captionId;         // 0: the literal caption
  const char* caption;
  const IID* cardInterface;  // the interface the card's page and the name after OK use; null: the kind's own
  ObjectPage page;
  int pageType;
};

const ObjectSheetRow* ObjectSheetOf(ObjectType objectType, LONG typeValue);

// Builds and runs the sheet of an expansion object; failures shown.
SheetEnd ShowObjectSheet(const ObjectSheetRow& row, const CComPtr<IVyxBase>& object, const RenameItem& renameItem);

// The "Properties" command on an expansion object. Answers whether the
// project is to be marked modified (every time the object was there).
bool OnExpansionProperties(const CComPtr<IVyxBase>& object, const RenameItem& renameItem);

}  // namespace explorer::sheets
