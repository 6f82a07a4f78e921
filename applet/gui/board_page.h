// The pages of the Ostrane/2000 PCI boards and the Vyxtherm boards: a
// configured board is bound to one of the boards the PCI-board driver found,
// by its bus location.
#pragma once

#include <vector>

#include "applet/present_devices.h"
#include "family_page.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace applet::gui {

enum class BoardPageKind { Ostrane2000, Vyxtherm };

class BoardPage : public FamilyPage {
 public:
  BoardPage(BoardPageKind kind, SheetContext context, std::int32_t vyxthermCode);

  QComboBox* boardCombo() const { return board_; }

 protected:
  void showRecord() override;
  void takeValues() override;
  bool validate() override;

 private:
  void fillBoards();
  void onBoardSelected();
  bool boardAvailable() const;

  BoardPageKind kind_;
  std::int32_t vyxthermCode_;
  std::vector<PresentDevice> present_;  // the boards of codes 17 to 22
  QLineEdit* name_;
  QComboBox* type_;
  QComboBox* board_;
  QPushButton* resources_;
};

}  // namespace applet::gui
