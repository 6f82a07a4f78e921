// The Settings page of a Pxm15 channel: the load of resistors A and B. The
// sheet presets the four values it read from the channel; the page writes
// them on apply.
#pragma once

#include "com/com_ptr.h"
#include "quendo/cards_pxm.h"
#include "sheets/model_page.h"

class QLineEdit;
class QRadioButton;

namespace explorer::sheets {

class Pxm15SettingsPage : public ModelPage {
 public:
  Pxm15SettingsPage();

  void SetChannel(CComPtr<IPxm15Channel> channel) { channel_ = std::move(channel); }
  void SetResistorALoadType(LONG type);
  void SetResistorAOhms(LONG ohms) { aOhms_ = ohms; }
  void SetResistorBLoadType(LONG type);
  void SetResistorBOhms(LONG ohms) { bOhms_ = ohms; }
  // Reads the four values from the channel and presets them.
  void PresetFromChannel();

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override { return "/Reference/Objects/Specific_Devices/Pxm15.htm"; }

 private:
  void ShowLoads();

  CComPtr<IPxm15Channel> channel_;
  bool aShort_ = false;
  bool bOpen_ = false;
  LONG aOhms_ = 0;
  LONG bOhms_ = 0;
  QRadioButton* aShortButton_;
  QRadioButton* aResistorButton_;
  QRadioButton* bOpenButton_;
  QRadioButton* bResistorButton_;
  QLineEdit* aOhmsEdit_;
  QLineEdit* bOhmsEdit_;
};

}  // namespace explorer::sheets
