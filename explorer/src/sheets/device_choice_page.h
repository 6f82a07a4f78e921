// A device page that holds one two-way choice for its sheet: the Input Style
// (single-ended or differential inputs) and the Input Polarity (bipolar or
// unipolar inputs) pages. The device sheet presets the choice from the
// device and writes it back after OK; the page talks to no model object.
// Its type code is the device's type, which picks the help topic.
#pragma once

#include <memory>

#include "sheets/model_page.h"

class QRadioButton;

namespace explorer::sheets {

class DeviceChoicePage : public ModelPage {
 public:
  // "Single Ended Inputs" / "Differential Ended Inputs".
  static std::unique_ptr<DeviceChoicePage> InputStyle();
  // "Bipolar inputs" / "Unipolar inputs".
  static std::unique_ptr<DeviceChoicePage> InputPolarity();

  // Non-zero checks the second choice (differential, unipolar), zero the first.
  void SetSelection(BOOL second);
  // 0 when the first choice (single-ended, bipolar) is checked, else non-zero.
  int GetSelection() const;

 protected:
  DeviceChoicePage(std::string caption, const char* first, const char* second);
  std::optional<std::string> HelpTopic() const override;

 private:
  QRadioButton* first_;
  QRadioButton* second_;
};

}  // namespace explorer::sheets
