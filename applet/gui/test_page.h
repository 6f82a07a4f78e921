// The last page of a device's sheet: tests the device with the settings the
// other pages have written, through the hardware API library loaded by name.
#pragma once

#include <cstdint>

#include "ui/property_page.h"
#include "vorq/config_store/device_store.h"

class QLabel;
class QPushButton;

namespace applet::gui {

class TestPage : public ui::PropertyPage {
 public:
  explicit TestPage(vorq::config_store::DeviceStore& store);

  QLabel* namesColumn() const { return names_; }
  QLabel* resultsColumn() const { return results_; }
  QLabel* errorArea() const { return error_; }
  QPushButton* resourceButton() const { return resourceTest_; }
  QPushButton* fifoButton() const { return fifoTest_; }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;

 private:
  void run(bool fifo);

  vorq::config_store::DeviceStore& store_;
  std::uint32_t fifoSize_ = 0;
  QLabel* names_;
  QLabel* results_;
  QLabel* error_;
  QPushButton* resourceTest_;
  QPushButton* fifoTest_;
};

}  // namespace applet::gui
