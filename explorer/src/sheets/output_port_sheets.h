// The property sheets of an analog-output channel (the analog output page
// and the Name page) and of a digital I/O port (the I/O, Stops, Starts and
// Name pages), chosen by the kind of the object that holds the channel or
// port: one row per kind, one builder.
#pragma once

#include "com/com_ptr.h"
#include "quendo/base_interfaces.h"
#include "quendo/enums.h"
#include "sheets/channel_sheets.h"
#include "wintypes/wintypes.h"

namespace explorer::sheets {

struct OutputPortSheetRow {
  ObjectType holder;  // otAO: a channel of an analog output; otDIO: a port of a digital I/O object
  LONG typeValue;     // its AnalogOutputType or DigitalIOType
  UINT captionId;     // 0: the literal caption
  const char* caption;
  int ioPageType;  // the I/O page's port kind (ports)
  bool nameOnly;   // the sheet shows the Name page alone
};

// The row of a kind, or null for a kind that has no sheet.
const OutputPortSheetRow* OutputPortSheetOf(ObjectType holder, LONG typeValue);

// Builds and runs the sheet of `object` (the tree item's channel or port);
// a failed model call is shown and ends the builder.
SheetEnd ShowOutputPortSheet(const OutputPortSheetRow& row, const CComPtr<IVyxBase>& object,
                        const RenameItem& renameItem);

// The "Properties" command on an analog-output channel: the sheet of its
// output's kind; failures shown.
SheetEnd OnOutputChannelProperties(const CComPtr<IVyxBase>& channel, const RenameItem& renameItem);

// What the tree does once a port's sheet has closed.
struct PortSheetOutcome {
  bool scanListChanged = true;  // every time, also after Cancel or a failure
  bool modified = false;        // its pages wrote to the port: OK, or an Apply before Cancel
};

// The "Properties" command on a digital I/O port: the sheet of its digital
// I/O object's kind; failures shown.
PortSheetOutcome OnPortProperties(const CComPtr<IVyxBase>& port, const RenameItem& renameItem);

}  // namespace explorer::sheets
