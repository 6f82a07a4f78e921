// What the configuration tree needs of the toolbar's acquisition box: one
// entry per acquisition, entry k (from 0) for the acquisition whose Index is
// k + 1, each entry holding that acquisition's tree item.
#pragma once

#include <string>

#include "wintypes/wintypes.h"

class QTreeWidgetItem;

namespace explorer::tree {

class AcquisitionBox {
 public:
  // Appends an entry with `name`, stores `item` with the entry at position
  // index - 1 and selects that entry.
  virtual void AddAcquisition(const std::string& name, LONG index, QTreeWidgetItem* item) = 0;
  // Replaces the text of the entry at position index - 1, keeping its item
  // and the current selection.
  virtual void RenameAcquisition(const std::string& name, LONG index) = 0;
  // The tree item of the current entry; null when there is none.
  virtual QTreeWidgetItem* GetSelectedItem() const = 0;
  // Selects an entry by position; a position with no entry clears the selection.
  virtual void SetSelection(int position) = 0;
  // The position of the current entry, -1 when none.
  virtual int GetSelection() const = 0;
  virtual int GetCount() const = 0;
  virtual void ResetAcquisitions() = 0;

 protected:
  ~AcquisitionBox() = default;
};

}  // namespace explorer::tree
