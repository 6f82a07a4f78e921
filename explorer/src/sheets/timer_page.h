// The Timer page: the output frequency of a timer output (its first channel's).
#pragma once

#include "com/com_ptr.h"
#include "quendo/counters_timers.h"
#include "sheets/model_page.h"

class QLineEdit;

namespace explorer::sheets {

class TimerPage : public ModelPage {
 public:
  TimerPage();

  void SetTimerOutput(CComPtr<ITimerOutput> timer) { timer_ = std::move(timer); }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override { return "/Reference/Objects/TimerOutput.htm"; }

 private:
  CComPtr<ITimerChannel> Channel() const;

  CComPtr<ITimerOutput> timer_;
  float frequency_ = 0;
  QLineEdit* edit_;
};

}  // namespace explorer::sheets
