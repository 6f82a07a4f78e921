/*
 * Opens the property sheet of an output channel or a digital port, which is chosen by the object
 * one level up. The command handlers ask the item's parent for its kind, look up the row for that
 * kind and pass it on with the item itself. The builder then queries the item for its channel or
 * port interface, fills the pages and runs them modally. A failed lookup, or a kind without a row,
 * ends as a Cancel with nothing applied.
 */
#include "sheets/output_port_sheets.h"

#include <initializer_list>

#include "com/ccombstr.h"
#include "com/model_call.h"
#include "quendo/analog_io.h"
#include "quendo/digital_io.h"
#include "sheets/analog_output_page.h"
#include "sheets/condition_page.h"
#include "sheets/model_property.h"
#include "sheets/name_page.h"
#include "sheets/port_page.h"
#include "sheets/sheet_strings.h"
#include "ui/display_com_error.h"
#include "ui/property_sheet.h"
#include "ui/string_table.h"

namespace explorer::sheets {

namespace {

// For ports, the fifth column is the code by which PortKindOf finds the I/O page's calls and
// width, so a new port row needs a matching entry in port_page.cpp. Code 115 has none there; its
// row shows the Name page alone, so the I/O page is not added.
const OutputPortSheetRow kRows[] = {
    {otAO, aotDirect, 0, "Analog Output Properties", 0, false},
    {otAO, aotPxm2, 0, "Analog Output Properties", 0, false},
    {otAO, aotPxm5, 0, "Analog Output Properties", 0, false},
    {otDIO, diotDirectP2, 57447, "P2 Properties", 104, false},
    {otDIO, diotDirectP3, 57448, "P3 Properties", 105, false},
    {otDIO, diotTrxDirect, 32807, "Tremolux Digital I/O Properties", 115, true},
    {otDIO, diotPxm20, 57449, "Pxm20 Properties", 20, false},
    {otDIO, diotPxm21, 57450, "Pxm21 Properties", 21, false},
    {otDIO, diotPxm23, 57451, "Pxm23 Properties", 23, false},
    {otDIO, diotPxm24, 57452, "Pxm24 Properties", 24, false},
    {otDIO, diotPxm25, 57453, "Pxm25 Properties", 25, false},
    {otDIO, diotPxm208, 32811, "Pxm208 Properties", 107, false},
};

// The analog output page and the Name page of an output channel.
SheetEnd RunOutputChannelSheet(ui::PropertySheet& sheet, const CComPtr<IOutputChannel>& channel) {
  AnalogOutputPage output;
  NamePage name;
  output.SetChannel(channel);
  name.SetType(kOutputChannel);
  name.SetObject(kOutputChannel, CComPtr<IVyxBase>(channel.Get()));
  sheet.AddPage(output);
  sheet.AddPage(name);
  return {sheet.DoModal(), sheet.Applied()};
}

// The I/O, Stops, Starts and Name pages of a port (the Name page alone on a
// sheet whose row says so).
SheetEnd RunPortSheet(ui::PropertySheet& sheet, const OutputPortSheetRow& row, const CComPtr<IPort>& port) {
  StopsPage stops;
  StartsPage starts;
  NamePage name;
  PortPage io;
  stops.SetPort(CComPtr<IScannable>(port.Get()));
  starts.SetPort(CComPtr<IScannable>(port.Get()));
  // SetChannel files the port under the input channel's key, which is where the Name page looks
  // when its type is kPort.
  name.SetChannel(com::Query<IScannable>(port));
  io.SetObject(CComPtr<IUnknown>(port.Get()));
  for (ModelPage* page : std::initializer_list<ModelPage*>{&stops, &starts, &name}) page->SetType(kPort);
  // The I/O page alone takes the row's code, since it has to tell one port kind from another.
  io.SetType(row.ioPageType);
  if (!row.nameOnly) {
    for (ModelPage* page : std::initializer_list<ModelPage*>{&io, &stops, &starts}) sheet.AddPage(*page);
  }
  sheet.AddPage(name);
  return {sheet.DoModal(), sheet.Applied()};
}

// The kind of the object that holds `object`, asked through `Holder`.
template <class Holder, class Getter>
LONG HolderKindOf(const CComPtr<IVyxBase>& object, Getter kind) {
  // Takes two steps, from the item to its parent and from the parent to the holder interface; the
  // value type is deduced from the getter. A failure in either throws to the CatchComError in
  // ShowSheetOfHolder.
  CComPtr<IVyxBase> parent;
  MODEL_CALL(object, get_Parent(&parent));
  const CComPtr<Holder> holder = com::Query<Holder>(parent);
  typename com::GetterValue<Getter>::type type{};
  com::ThrowIfFailed((com::Use(holder)->*kind)(&type), holder);
  return type;
}

// The sheet of the kind of the object that holds `object`; closed by Cancel
// with nothing written when there is none or the lookup failed (shown).
template <class Holder, class Getter>
SheetEnd ShowSheetOfHolder(const CComPtr<IVyxBase>& object, ObjectType holder, Getter kind,
                           const RenameItem& renameItem, const OutputPortSheetRow** shownRow) {
  const OutputPortSheetRow* row = nullptr;
  // The two tests cover different cases: a lookup that threw, and one that succeeded but found no
  // row.
  if (!ui::CatchComError([&] { row = OutputPortSheetOf(holder, HolderKindOf<Holder>(object, kind)); }) || !row) {
    return {ui::IDCANCEL, false};
  }
  *shownRow = row;
  return ShowOutputPortSheet(*row, object, renameItem);
}

}  // namespace

const OutputPortSheetRow* OutputPortSheetOf(ObjectType holder, LONG typeValue) {
  for (const OutputPortSheetRow& row : kRows) {
    if (row.holder == holder && row.typeValue == typeValue) return &row;
  }
  return nullptr;
}

SheetEnd ShowOutputPortSheet(const OutputPortSheetRow& row, const CComPtr<IVyxBase>& object,
                             const RenameItem& renameItem) {
  AddSheetStrings();
  SheetEnd end{ui::IDCANCEL, false};
  ui::CatchComError([&] {
    ui::PropertySheet sheet(row.captionId ? ui::LoadString(row.captionId).value_or(row.caption) : row.caption);
    CComPtr<IVyxBase> named;
    if (row.holder == otAO) {
      const CComPtr<IOutputChannel> channel = com::Query<IOutputChannel>(object);
      named = CComPtr<IVyxBase>(channel.Get());
      end = RunOutputChannelSheet(sheet, channel);
    } else {
      const CComPtr<IPort> port = com::Query<IPort>(object);
      named = CComPtr<IVyxBase>(port.Get());
      end = RunPortSheet(sheet, row, port);
    }
    // Runs after `end` has been set, so a failure while showing the name does not lose the sheet's
    // result.
    ShowAppliedName(end, named, renameItem);
  });
  return end;
}

SheetEnd OnOutputChannelProperties(const CComPtr<IVyxBase>& channel, const RenameItem& renameItem) {
  const OutputPortSheetRow* row = nullptr;
  return ShowSheetOfHolder<IAnalogOutput>(channel, otAO, &IAnalogOutput::get_AnalogOutputType, renameItem, &row);
}

PortSheetOutcome OnPortProperties(const CComPtr<IVyxBase>& port, const RenameItem& renameItem) {
  const OutputPortSheetRow* row = nullptr;
  const SheetEnd end = ShowSheetOfHolder<IDigitalIO>(port, otDIO, &IDigitalIO::get_DigitalIOType, renameItem, &row);
  PortSheetOutcome outcome;
  // Taken from what was applied and not from the closing button, so an Apply followed by Cancel
  // still counts. The scan list flag keeps its default of true.
  outcome.modified = end.applied;
  return outcome;
}

}  // namespace explorer::sheets
