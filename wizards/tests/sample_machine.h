// The default simulated machine for a sample-program run: a registry and a
// runtime folder of the test's own, the model's class recorded by qvnregsvr,
// and the machine's network unit on a port pair of this process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include "kernel/service.h"
#include "private_machine.h"
#include "registry/database.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "sim/pelmora2000.h"

namespace sample_test {

class SampleMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    const vorq::testing::ClientMachine client = vorq::testing::StartClientMachine("quendo-sample", QVN_REGSVR);
    folder_ = client.folder;
    ASSERT_TRUE(client.ok()) << client.error;
  }
  void TearDown() override {
    if (sim::runningMachine()) {  // not when the set-up failed first
      Board().setFault(sim::Ostrane2000Fault::FifoOverrun, false);
      Unit().setFault(sim::Pelmora2000Fault::FifoOverrun, false);
    }
    EXPECT_EQ(vorq::testing::StopPrivateMachine(folder_), std::vector<std::string>{});
  }

  static sim::Ostrane2000Board& Board() { return vorq::testing::RunningOstraneBoard(); }

  // The Pelmora/2000 unit on the parallel port ("Unit1").
  static sim::Pelmora2000& Unit() {
    sim::Machine& machine = *sim::runningMachine();
    for (std::size_t port = 0; port < machine.parallelPortCount(); ++port) {
      if (auto* unit = dynamic_cast<sim::Pelmora2000*>(machine.unitOn(port))) return *unit;
    }
    throw std::runtime_error("no Pelmora/2000 unit on a parallel port");
  }

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

// Clicks the named button of a dialog as a user would (a synthesised mouse
// event would make Qt keep an input device the static application outlives).
inline void Click(QWidget& dialog, const char* name) {
  auto* button = dialog.findChild<QPushButton*>(name);
  ASSERT_NE(button, nullptr) << name;
  ASSERT_TRUE(button->isEnabled()) << name;
  button->click();
}

// Chooses the installed device of that name in the dialog's device list, as
// a user would before pressing Select.
inline void ChooseDevice(QWidget& dialog, const char* name) {
  auto* devices = dialog.findChild<QComboBox*>("IDC_DEVICES");
  ASSERT_NE(devices, nullptr);
  const int index = devices->findText(name);
  ASSERT_GE(index, 0) << name << " is not among the installed devices";
  devices->setCurrentIndex(index);
}

}  // namespace sample_test
