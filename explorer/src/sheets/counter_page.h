// The "Options" page of a counter channel: the counter mode, written on
// Apply, and Start, Stop, Reset and Read, which act on the counter at once.
// On a counter of a Tremolux unit those four are not offered.
#pragma once

#include <array>

#include "com/com_ptr.h"
#include "sheets/model_page.h"

class QComboBox;
class QLineEdit;
class QPushButton;
struct ICounterChannel;

namespace explorer::sheets {

class CounterPage : public ModelPage {
 public:
  CounterPage();

  void SetObject(CComPtr<IUnknown> channel) { channel_ = std::move(channel); }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override;

 private:
  // Runs one of the counter's operations off the window's thread (`doing`
  // names it to the user); the page is modified either way. Whether it
  // was done.
  template <class Operation>
  bool Operate(const char* doing, Operation operation);

  CComPtr<IUnknown> channel_;
  float readValue_ = 0;
  QComboBox* mode_;
  QLineEdit* value_;
  std::array<QPushButton*, 4> operations_{};  // Start, Stop, Reset, Read
};

}  // namespace explorer::sheets
