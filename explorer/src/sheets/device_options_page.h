// The Options page of a device: clock source (with the external clock
// divisor of the models that have one), buffer size and automatic sizing,
// idle interval and manual lock. The Tremolux units' page adds the option
// card in the unit, the pre-start scan rate and loading a calibration file.
#pragma once

#include <memory>

#include "com/com_ptr.h"
#include "quendo/devices.h"
#include "sheets/model_page.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace explorer::sheets {

class DeviceOptionsPage : public ModelPage {
 public:
  // The page of every device model whose sheet has Options.
  static std::unique_ptr<DeviceOptionsPage> Options();
  // The page of the Tremolux units.
  static std::unique_ptr<DeviceOptionsPage> TremoluxOptions();

  void SetObject(CComPtr<IUnknown> device) { device_ = std::move(device); }

 protected:
  explicit DeviceOptionsPage(bool tremolux);

  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override;

 private:
  DeviceType Type() const;
  void WriteClockSource(const CComPtr<IDeviceNoExpansion>& device);
  // The Lock Device box, when changed, off the window's thread.
  void PutManualLock(const CComPtr<IDeviceNoExpansion>& device);
  void ChooseCalibrationFile();

  const bool tremolux_;
  CComPtr<IUnknown> device_;
  int manualLock_ = 0;
  LONG idleInterval_ = 0;
  LONG divisor_ = 0;
  LONG bufferSize_ = 0;
  int autoSize_ = 0;
  int enablePreStart_ = 0;
  float preStartRate_ = 0;
  std::string calibrationFile_;

  QComboBox* clockSource_;
  QLineEdit* divisorEdit_;
  QLineEdit* bufferEdit_;
  QCheckBox* autoSizeBox_;
  QLineEdit* idleEdit_;
  QCheckBox* lockBox_;
  // The Tremolux page's own controls (null on the other page).
  QButtonGroup* optionCards_ = nullptr;
  QCheckBox* preStartBox_ = nullptr;
  QLineEdit* preStartEdit_ = nullptr;
  QCheckBox* calibrationBox_ = nullptr;
  QPushButton* browse_ = nullptr;
  QLabel* calibrationPath_ = nullptr;
};

}  // namespace explorer::sheets
