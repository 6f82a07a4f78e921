// The Settings page of a Pxm17, Pxm18 or Pxm45 channel (type code 17, 18 or
// 45): gain switch, simultaneous sample and hold (not on the Pxm18) and
// input termination.
#pragma once

#include "com/com_ptr.h"
#include "quendo/channels.h"
#include "sheets/model_page.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;

namespace explorer::sheets {

class GainSwitchPage : public ModelPage {
 public:
  GainSwitchPage();

  // The channel; the type code says which card's it is.
  void SetChannel(CComPtr<IUnknown> channel) { channel_ = std::move(channel); }

 protected:
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override;

 private:
  CComPtr<IUnknown> channel_;
  QComboBox* gain_;
  QCheckBox* sampleHold_;
  QButtonGroup* termination_;
};

}  // namespace explorer::sheets
