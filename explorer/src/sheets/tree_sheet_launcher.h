// The property sheets as the configuration tree opens them: a sheet built
// from the tree's request (pages in tab order with their type codes and
// prompts, the object every page is given) and the Properties commands of
// channels, ports and expansion objects, whose closing steps (the scan-list
// hint, the project's modified flag) go through the document.
#pragma once

#include "tree/document_link.h"
#include "tree/property_sheet_launcher.h"

namespace explorer::sheets {

class TreeSheetLauncher final : public explorer::tree::PropertySheetLauncher {
 public:
  explicit TreeSheetLauncher(explorer::tree::DocumentLink& document) : document_(document) {}

  int Run(explorer::tree::SheetRequest& request) override;
  void DispatchObjectSheet(UINT command, IVyxBase* object, QTreeWidgetItem* item) override;

 private:
  explorer::tree::DocumentLink& document_;
};

}  // namespace explorer::sheets
