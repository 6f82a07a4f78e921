// The Settings page of a Pxm4 channel: input coupling, low-pass corner and
// the low-pass, current-source and excitation switches. A coupling or corner
// the lists do not offer (the 141 Hz corner) is shown unselected and kept.
#pragma once

#include "com/com_ptr.h"
#include "quendo/cards_pxm.h"
#include "sheets/model_page.h"

class QCheckBox;
class QComboBox;

namespace explorer::sheets {

class Pxm4SettingsPage : public ModelPage {
 public:
  Pxm4SettingsPage();

  void SetChannel(CComPtr<IPxm4Channel> channel) { channel_ = std::move(channel); }

 protected:
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override { return "/Reference/Objects/Specific_Devices/Pxm4.htm"; }

 private:
  CComPtr<IPxm4Channel> channel_;
  LONG coupling_ = dcj100mHzHPF;  // as read, written back while nothing else is chosen
  LONG cutoff_ = dcf1125Hz;
  QComboBox* couplingList_;
  QComboBox* lowPassList_;
  QCheckBox* lowPassEnabled_;
  QCheckBox* currentSource_;
  QCheckBox* excitation_;
};

}  // namespace explorer::sheets
