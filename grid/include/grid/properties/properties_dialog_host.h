// The grid control's way to its extended-properties dialog: a fresh
// PropertiesDialog for each use, shown modal from the grid's "More" and
// Properties and modeless from the tree, its events passed to the control.
// The control uses one of its own; a program may give it another through
// control.SetPropertyDialogHost(&host).
#pragma once

#include <QWidget>

#include <memory>

#include "grid/property_dialog_host.h"

namespace lumetra {

class PropertiesDialogHost final : public PropertyDialogHost {
 public:
  // The dialogs' parent window; none gives top-level dialogs.
  explicit PropertiesDialogHost(QWidget* parent = nullptr) : parent_(parent) {}
  std::unique_ptr<PropertyDialog> Create(PropertyDialog::Events events) override;

 private:
  QWidget* parent_;
};

}  // namespace lumetra
