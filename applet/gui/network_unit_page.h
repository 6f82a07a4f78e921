// The pages of the units reached over the network (Pelmora2000E,
// Tremolux516E, Tqm25): name, serial number and IPv4 address, made from the
// serial number or typed.
#pragma once

#include "family_page.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace applet::gui {

enum class NetworkPageKind { Pelmora2000E, Tremolux516E };

class NetworkUnitPage : public FamilyPage {
 public:
  NetworkUnitPage(NetworkPageKind kind, SheetContext context);

 protected:
  void showRecord() override;
  void takeValues() override;
  bool validate() override;

 private:
  void setAutomatic(bool automatic);

  QLineEdit* name_;
  QComboBox* type_;
  QLineEdit* serial_;
  QLineEdit* ip_;
  QRadioButton* auto_;
  QRadioButton* manual_;
};

}  // namespace applet::gui
