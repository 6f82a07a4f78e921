// The Scaling page: the engineering units of an input or counter channel,
// chosen from its supported units, or the user's own y = M x + B with a
// units label of their own.
#pragma once

#include "com/com_ptr.h"
#include "quendo/channels.h"
#include "sheets/model_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace explorer::sheets {

class ScalingPage : public ModelPage {
 public:
  ScalingPage();

  // Keeps the object as an input channel (empty when it is none).
  void SetChannel(const CComPtr<IScannable>& channel);
  void SetCounterChannel(CComPtr<IScannable> channel) { counterChannel_ = std::move(channel); }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override { return "Reference/Objects/InputChannel.htm"; }

 private:
  // The object the type code selects, or none.
  std::optional<CComPtr<IScannable>> Object() const;
  void EnableUserScaling(bool enabled);
  void OnUserScalingClicked();

  CComPtr<IInputChannel> channel_;
  CComPtr<IScannable> counterChannel_;
  float multiplier_ = 0;
  float offset_ = 0;
  std::string units_;
  QLineEdit* unitsEdit_;
  QLineEdit* multiplierEdit_;
  QLineEdit* offsetEdit_;
  QComboBox* supportedUnits_;
  QCheckBox* userScaling_;
};

}  // namespace explorer::sheets
