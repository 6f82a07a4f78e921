// The generated peek-data program on the default simulated machine: its
// setup, driven through its buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <QPushButton>

#include "PeekDataDlg.h"
#include "sample_dialog_support.h"
#include "sample_machine.h"

namespace {

using sample_test::Click;

class PeekDataRun : public sample_test::SampleMachine {
 protected:
  QApplication& app_ = sample_test::App();
  sample_test::Recorder recorder_;
};

TEST_F(PeekDataRun, SetupSavesTheAcquisitionInTheCurrentFolder) {
  struct InFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    ~InFolder() { std::filesystem::current_path(previous); }
  } back;
  std::filesystem::current_path(folder());
  {
    CQuendoPeekDataProjectDlg dlg;
    dlg.OnInitDialog();
    ASSERT_TRUE(recorder_.boxes.empty()) << recorder_.boxes[0].text;
    Click(dlg, "IDC_SELECT");
    Click(dlg, "IDC_SETUP");
    ASSERT_TRUE(recorder_.boxes.empty()) << recorder_.boxes[0].text;
    // The acquisition's name, as the model gives it, names the file.
    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
      if (entry.path().extension() == ".xml" && entry.path().filename() != "machine.xml") saved.push_back(entry.path());
    }
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_GT(std::filesystem::file_size(saved[0]), 0u);

    EXPECT_TRUE(dlg.findChild<QPushButton*>("IDC_START")->isEnabled());
  }
}

}  // namespace
