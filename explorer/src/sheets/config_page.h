// The configuration page: the acquisition's scan rate with the interval the
// configuration allows for its devices and scan list, the simulated mode and
// the pre-start scan count.
#pragma once

#include "com/com_ptr.h"
#include "quendo/config.h"
#include "sheets/model_page.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace explorer::sheets {

class ConfigPage : public ModelPage {
 public:
  ConfigPage();

  void SetConfig(CComPtr<IConfig> config) { config_ = std::move(config); }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override { return "Reference/Objects/Config.htm"; }

 private:
  CComPtr<IConfig> config_;
  float scanRate_ = 0;
  std::string rateInterval_;
  int simulation_ = 0;
  LONG preStartScans_ = 0;
  QLineEdit* rateEdit_;
  QLabel* interval_;
  QCheckBox* simulationBox_;
  QLineEdit* preStartEdit_;
};

}  // namespace explorer::sheets
