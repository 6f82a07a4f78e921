// The Range page: the ranges a channel offers, by name, with its current one
// selected, written back on apply; beside the list, the single-ended or
// differential choice of a direct channel on a mode-selectable board and of
// a Pxm53 channel; instead of it, the attenuation jumper of a Pxm8 channel.
#pragma once

#include "com/com_ptr.h"
#include "quendo/channels.h"
#include "quendo/devices.h"
#include "sheets/model_page.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QRadioButton;

namespace explorer::sheets {

class RangePage : public ModelPage {
 public:
  RangePage();

  void SetChannel(CComPtr<IScannable> channel) { m_pChannel = std::move(channel); }
  void SetSelection(int index) { m_nSel = index; }
  int Selection() const noexcept { return m_nSel; }
  // TRUE checks "Differential Input", FALSE "Single-Ended Input".
  void SetInputMode(BOOL differential);
  // 0 when "Single-Ended Input" is checked.
  int GetInputMode() const;
  // das10V, das50V or das100V checks its button; any other value is refused with a box.
  void SetAttenuation(int setting);
  // The checked attenuation, or -1 (with a box) when none is.
  int GetAttenuation() const;
  static bool IsModeSelectableDevice(const CComPtr<IDevice>& device);

 protected:
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override;

 private:
  void FillRanges(const CComPtr<IInputChannel>& channel);
  CComPtr<IDevice> DeviceOf(const CComPtr<IScannable>& channel) const;
  void ShowModeChoice();

  int m_nSel = 0;
  CComPtr<IScannable> m_pChannel;
  QComboBox* ranges_;
  QGroupBox* modeGroup_;
  QRadioButton* singleEnded_;
  QRadioButton* differential_;
  QGroupBox* inputGroup_;
  QRadioButton* attenuation_[3];
  QButtonGroup* modeButtons_;
  QButtonGroup* attenuationButtons_;
};

}  // namespace explorer::sheets
