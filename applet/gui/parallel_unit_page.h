// The pages of the units on a parallel port or on a network unit's
// expansion port: Pelmora (and Pelmora/2000, Tqm40, Tqm41), Tremolux and
// Kelthorn. One page class; a row per kind says what differs.
#pragma once

#include <optional>

#include "family_page.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace applet::gui {

enum class ParallelPageKind { Pelmora, Tremolux, Kelthorn };

class ParallelUnitPage : public FamilyPage {
 public:
  // What differs between the kinds.
  struct Spec;

  ParallelUnitPage(ParallelPageKind kind, SheetContext context);

  QComboBox* portCombo() const { return port_; }
  QTreeWidget* resourceList() const { return resources_; }
  QTreeWidget* portInfoList() const { return portInfo_; }

 protected:
  void showRecord() override;
  void takeValues() override;
  bool validate() override;

 private:
  bool childOfNetworkUnit() const;
  std::optional<int> portTheVxdDrives();  // port index 0..3
  void fillTypes();
  void selectPort();
  void showPortResources();
  void retitle();

  const Spec& spec_;
  QLineEdit* name_;
  QComboBox* type_;
  QComboBox* port_;
  QComboBox* protocol_;
  QLabel* portLabel_;
  QLabel* protocolLabel_;
  QGroupBox* resourcesGroup_;
  QTreeWidget* portInfo_;
  QTreeWidget* resources_;
};

}  // namespace applet::gui
