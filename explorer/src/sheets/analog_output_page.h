// The analog output page: an output channel's value set live with a slider
// (thousandths of the output unit per step), the value shown as text, sent
// to the hardware with "Update Output", and on a Pxm2 channel the card's
// 10-volt range jumper. Every action writes the model at once; the page has
// nothing to apply.
#pragma once

#include "com/com_ptr.h"
#include "quendo/analog_io.h"
#include "sheets/model_page.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace explorer::sheets {

class AnalogOutputPage : public ModelPage {
 public:
  AnalogOutputPage();

  void SetChannel(CComPtr<IOutputChannel> channel) { channel_ = std::move(channel); }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  std::optional<std::string> HelpTopic() const override;

 private:
  // The slider's bounds from the channel's Minimum and Maximum.
  template <class Channel>
  void SetSliderRange(const CComPtr<Channel>& channel);
  void OnSliderMoved(int position);
  void OnUpdateOutput();
  void On10VoltRange();

  CComPtr<IOutputChannel> channel_;
  int m_nPos = 0;
  std::string m_strValue;
  int m_b10V = 0;
  QSlider* slider_;
  QLabel* value_;
  QCheckBox* tenVolt_;
  QPushButton* update_;
};

}  // namespace explorer::sheets
