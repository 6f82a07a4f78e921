// The property sheet of an input channel, chosen by the kind of the analog
// input that holds it: one row per kind (caption, the channel's interface,
// the Range page's code, the pages and steps of its own), one builder.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "com/com_ptr.h"
#include "quendo/base_interfaces.h"
#include "quendo/enums.h"
#include "wintypes/wintypes.h"

namespace explorer::sheets {

// Steps some kinds add to the common sheet.
enum ChannelSheetStep : unsigned {
  kNoStep = 0,
  kOptionCardOfDevice = 1u << 0,  // the "Options" page when the unit's option card is a filter card
  kOptionCardOfModule = 1u << 1,  // the same, asked of the channel's module
  kRangeAgainAfterOk = 1u << 2,   // the chosen range is set once more after OK
};

// The kind's own page after the Name page.
enum class ChannelPage {
  kNone,
  kSignal,        // the Pxm7's edge, debounce and frequency span
  kPxm4Settings,  // the Pxm4's coupling, low-pass corner and switches
  kPxm15Settings, // the Pxm15's resistor loads, preset from the channel
  kGainSwitch,    // the Pxm17's, Pxm18's or Pxm45's gain, sample and hold, termination
  kTqm14Settings, // the Tqm14's filters and current source
  kTqm16Pages,    // the Tqm16's bridge type, filtering and excitation
  kTqm17Face,     // the page of the Tqm17 channel's kind (voltage, counter or digital output)
  kTqm18Options,  // the Tqm18's filters, current source and alarms
};

struct ChannelSheetRow {
  AnalogInputType type;
  UINT captionId;       // 0: the literal caption
  const char* caption;  // the text of the id, or the literal
  IID channelInterface;
  int rangeCode;
  unsigned steps;
  ChannelPage page = ChannelPage::kNone;
};

// The row of a kind, or null for a kind that has no sheet.
const ChannelSheetRow* ChannelSheetOf(AnalogInputType type);

// What a sheet tells the tree once its pages wrote: the object's name.
using RenameItem = std::function<void(const std::string& name)>;

// How a sheet ended: the button that closed it (IDOK or IDCANCEL, also
// IDCANCEL when nothing was shown) and whether its pages wrote to their
// objects, by OK, by an Apply or by a control that writes at once, none of
// which Cancel undoes.
struct SheetEnd {
  int answer;
  bool applied;
};

// Once a sheet has written to its object, however it closed, the tree item
// shows the object's Name as the model now holds it (a Name page's Apply
// followed by Cancel included).
void ShowAppliedName(const SheetEnd& end, const CComPtr<IVyxBase>& named, const RenameItem& renameItem);

// Builds and runs the sheet of `channel` (the tree item's object) for its
// analog input's kind; a failed model call is shown and ends the builder.
SheetEnd ShowChannelSheet(const ChannelSheetRow& row, const CComPtr<IVyxBase>& channel, const RenameItem& renameItem);

// The "Properties" command on an input channel: the sheet of its analog
// input's kind (none for a kind without one); failures shown.
SheetEnd OnChannelProperties(const CComPtr<IVyxBase>& channel, const RenameItem& renameItem);

}  // namespace explorer::sheets
