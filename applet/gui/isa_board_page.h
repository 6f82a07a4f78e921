// The Ostrane ISA board's page: base address, interrupt and DMA channel as
// set by the board's jumpers, offered only where no other device is known
// to sit. Every change is written through at once.
#pragma once

#include "family_page.h"

class QComboBox;
class QLineEdit;

namespace applet::gui {

class IsaBoardPage : public FamilyPage {
 public:
  explicit IsaBoardPage(SheetContext context);

  QComboBox* baseCombo() const { return base_; }
  QComboBox* irqCombo() const { return irq_; }
  QComboBox* dmaCombo() const { return dma_; }

 protected:
  void showRecord() override;
  void takeValues() override;
  bool validate() override;

 private:
  void changed();

  QLineEdit* name_;
  QComboBox* type_;
  QComboBox* base_;
  QComboBox* irq_;
  QComboBox* dma_;
  QComboBox* protocol_;
};

}  // namespace applet::gui
