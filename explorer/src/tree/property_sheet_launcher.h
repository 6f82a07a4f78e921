// How the tree commands open the property sheets: the sheet's caption and
// its pages in tab order, each with the setters the pages get before the
// sheet runs; the sheet answers OK or Cancel, whether its pages wrote to the
// object (an Apply writes before either button), and the selections the tree
// reads back from the pages.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "com/com_ptr.h"
#include "com/unknown.h"
#include "quendo/base_interfaces.h"
#include "wintypes/wintypes.h"

class QTreeWidgetItem;

namespace explorer::tree {

enum class SheetPage {
  Name,                   // CPage6
  Scaling,                // CPage2
  Stops,                  // CPage3
  Starts,                 // CPage4
  ConfigProperties,       // CPage8
  InputStyle,             // CPage9
  InputPolarity,          // CPage10
  Timer,                  // CPage12
  TremoluxOptions,        // CPage33
  CounterChannelOptions,  // CPage36
  DeviceOptions,          // CPage37
  DataStore,              // CDataStore
};

inline constexpr int kNoPageType = -1;

struct SheetPageSetup {
  SheetPageSetup(SheetPage page, int type = kNoPageType, UINT promptId = 0, std::string promptText = {})
      : page(page), type(type), promptId(promptId), promptText(std::move(promptText)) {}

  SheetPage page;
  int type;                // SetType (m_nType); kNoPageType: not set
  UINT promptId;           // SetPrompt with a string-table id; 0: not set
  std::string promptText;  // SetPromptText; empty: not set
};

struct SheetRequest {
  std::string caption;
  std::vector<SheetPageSetup> pages;  // in tab order
  // The object every page of the sheet is given (a page that works through
  // another interface of it asks the object for that one).
  CComPtr<IUnknown> object;
  // Name page: m_strName preset with SetName, read back after OK.
  std::string name;
  // Input Style and Input Polarity: the selection of the second choice
  // ("Differential Ended Inputs", "Unipolar inputs"), preset and read back.
  bool inputStyleSelection = false;
  bool inputPolaritySelection = false;
  // Set by the run: a page wrote to the object, by OK or by an Apply that
  // Cancel does not undo.
  bool applied = false;
};

class PropertySheetLauncher {
 public:
  // Runs the sheet modally; IDOK or IDCANCEL. The pages report their own
  // model failures.
  virtual int Run(SheetRequest& request) = 0;
  // The Properties commands of channels, ports and expansion objects
  // (32795, 32845, 32850, 32855): the dispatcher picks the sheet for the
  // selected item's object and updates `item` after OK.
  virtual void DispatchObjectSheet(UINT command, IVyxBase* object, QTreeWidgetItem* item) = 0;

 protected:
  ~PropertySheetLauncher() = default;
};

}  // namespace explorer::tree
