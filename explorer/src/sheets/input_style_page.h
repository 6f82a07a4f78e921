// The Input Style page of a device whose inputs can be single-ended or
// differential: it holds the choice; the device sheet presets it from the
// device and writes it back after OK.
#pragma once

#include "sheets/model_page.h"

class QRadioButton;

namespace sheets {

class InputStylePage : public ModelPage {
 public:
  InputStylePage();

  // Non-zero checks "Differential Ended Inputs", zero "Single Ended Inputs".
  void SetSelection(BOOL differential);
  // 0 when "Single Ended Inputs" is checked, else non-zero.
  int GetSelection() const;

 protected:
  std::optional<std::string> HelpTopic() const override;

 private:
  QRadioButton* singleEnded_;
  QRadioButton* differential_;
};

}  // namespace sheets
