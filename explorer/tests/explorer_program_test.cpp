// The explorer as its program runs it: the shell with the real tree,
// scan-list and data views on this process's own default simulated machine,
// tied to the toolbar's acquisition box, the dialogs and the property sheets.
#include <QLineEdit>

#include <filesystem>

#include "app/brisel_app.h"
#include "explorer_machine.h"
#include "frame/main_frame.h"
#include "frame/main_toolbar.h"
#include "testing/temp_folder.h"
#include "tree/left_view.h"
#include "tree/tree_commands.h"
#include "ui/apartment_pump.h"
#include "ui/property_sheet.h"
#include "views/scan_list_view.h"
#include "wiring/explorer_views.h"

namespace explorer_test {
namespace {

namespace fs = std::filesystem;

class ExplorerProgramTest : public ExplorerMachine {
 protected:
  void SetUp() override {
    ExplorerMachine::SetUp();
    if (HasFatalFailure()) return;
    ui::InstallApartmentPump();
    previous_ = fs::current_path();
    fs::current_path(projects_.path());
  }
  void TearDown() override {
    fs::current_path(previous_);
    ui::RemoveApartmentPump();
    ExplorerMachine::TearDown();
  }

  test_support::TempFolder projects_{"quendo-brisel-program"};
  fs::path previous_;
};

TEST_F(ExplorerProgramTest, ANewAcquisitionReachesTheBoxAndASheetRenamesItsTreeItem) {
  auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
  ASSERT_TRUE(app->InitInstance());
  explorer::CMainFrame& frame = *app->MainFrame();
  auto* tree = frame.findChild<explorer::tree::CLeftView*>();
  ASSERT_NE(tree, nullptr) << "the real configuration tree";
  ASSERT_NE(frame.findChild<explorer::CBriselView*>(), nullptr) << "the real scan-list view";
  QComboBox& box = frame.ToolBar().AcquisitionCombo();
  const int before = box.count();

  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kNewAcquisition));
  ASSERT_EQ(box.count(), before + 1);
  QTreeWidgetItem* item = tree->currentItem();
  ASSERT_NE(item, nullptr);

  // The acquisition's sheet through the real launcher: its Name page renames it.
  services_.dialogRunner->script = [](QDialog& dialog) {
    auto& sheet = dynamic_cast<ui::PropertySheet&>(dialog);
    auto* name = sheet.GetPage(0)->findChild<QLineEdit*>();
    name->setText("Rig B");
    emit name->textEdited("Rig B");
    sheet.PressButton(ui::PropertySheet::Button::Ok);
  };
  ASSERT_TRUE(tree->OnCommand(explorer::tree::cmd::kAcquisitionProperties));
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "Rig B");
  EXPECT_EQ(box.itemText(box.currentIndex()).toStdString(), "Rig B");
  EXPECT_TRUE(services_.messageBox->shown.empty());

  frame.resize(1000, 700);
  frame.show();
  QApplication::processEvents();
  test_support::SaveScreenshot(frame, Artifact("explorer_program.png"));
  app->MainFrame()->close();
  app.reset();
}

}  // namespace
}  // namespace explorer_test
