// The last page of a device's sheet: tests the device with the settings the
// other pages have written, through the hardware API library loaded by name.
// The test itself runs on a thread of its own (a unit's test takes seconds,
// a FIFO test minutes): the sheet stays drawn and answers, says that a test
// is running, and neither starts a second one nor closes until it ends.
#pragma once

#include <cstdint>
#include <thread>

#include "applet/hardware_test.h"
#include "ui/property_page.h"
#include "vorq/config_store/device_store.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace applet::gui {

class TestPage : public ui::PropertyPage {
 public:
  explicit TestPage(vorq::config_store::DeviceStore& store);
  // Waits for a test still running (the sheet does not close during one).
  ~TestPage() override;

  QLabel* namesColumn() const { return names_; }
  QLabel* resultsColumn() const { return results_; }
  QLabel* errorArea() const { return error_; }
  QPushButton* resourceButton() const { return resourceTest_; }
  QPushButton* fifoButton() const { return fifoTest_; }
  QProgressBar* runningIndicator() const { return running_; }
  bool testRunning() const { return worker_.joinable(); }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  bool OnQueryCancel() override;

 private:
  // What the thread of a run hands back.
  struct Outcome {
    TestColumns columns;
    std::optional<std::uint32_t> fifoSize;
  };
  void run(bool fifo);
  void showRunning(bool running);
  void finish(const Outcome& outcome, std::int32_t code, bool fifo);

  vorq::config_store::DeviceStore& store_;
  std::uint32_t fifoSize_ = 0;
  QLabel* names_;
  QLabel* results_;
  QLabel* error_;
  QPushButton* resourceTest_;
  QPushButton* fifoTest_;
  QProgressBar* running_;
  bool applyWasEnabled_ = false;
  std::thread worker_;
};

}  // namespace applet::gui
