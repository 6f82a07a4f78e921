// "Select Device Type": the models the running system supports (or the
// children a network unit can carry); OK creates the device in the store and
// opens its sheet.
#pragma once

#include <QDialog>

#include "vorq/config_store/device_store.h"

class QComboBox;

namespace applet::gui {

class TypeDialog : public QDialog {
 public:
  TypeDialog(vorq::config_store::DeviceStore& store, QWidget* parent = nullptr);

  QComboBox* typeCombo() const { return types_; }
  // "&OK": creates the device and runs its sheet; the dialog then closes as
  // cancelled. A full family keeps it open.
  void pressOk();

 private:
  vorq::config_store::DeviceStore& store_;
  QComboBox* types_;
};

}  // namespace applet::gui
