// The Signal page of a Pxm7 frequency-input channel: the counted edge, the
// debounce time and the frequency span of the input.
#pragma once

#include "com/com_ptr.h"
#include "com/model_call.h"
#include "quendo/cards_pxm.h"
#include "sheets/model_page.h"

class QComboBox;
class QLineEdit;

namespace explorer::sheets {

class SignalPage : public ModelPage {
 public:
  static constexpr int kPxm7 = 7;

  SignalPage();

  // Keeps the object as a Pxm7 channel (empty when it is none).
  void SetChannel(const CComPtr<IScannable>& channel) { channel_ = com::Query<IPxm7Channel>(channel); }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override { return "Reference/Objects/Specific_Devices/Pxm7.htm"; }

 private:
  CComPtr<IPxm7Channel> channel_;
  double minimum_ = 0;
  double maximum_ = 0;
  QComboBox* edge_;
  QComboBox* debounce_;
  QLineEdit* minimumEdit_;
  QLineEdit* maximumEdit_;
};

}  // namespace explorer::sheets
