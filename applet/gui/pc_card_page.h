// The PC card's page: the socket that holds a card of the device's model and
// that no other configured card uses, and the interrupt and I/O range the
// system gave the card. Every change is written through at once.
#pragma once

#include <array>

#include "applet/resource_queries.h"
#include "family_page.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace applet::gui {

class PcCardPage : public FamilyPage {
 public:
  explicit PcCardPage(SheetContext context);

  QComboBox* socketCombo() const { return socket_; }
  QTreeWidget* resourceList() const { return resources_; }

 protected:
  void showRecord() override;
  void takeValues() override;
  bool validate() override;

 private:
  void buildSockets();
  void showSocketResources();
  int socketOfLabel(int index) const;

  std::array<PcCardSocket, 4> sockets_{};
  QLineEdit* name_;
  QComboBox* type_;
  QComboBox* socket_;
  QTreeWidget* resources_;
};

}  // namespace applet::gui
