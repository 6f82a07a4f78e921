#include "applet_fixture.h"

#include "applet/driver_services.h"
#include "applet/machine.h"
#include "inventory_dialog.h"
#include "kernel/os_family.h"
#include "testing/qt_offscreen.h"
#include "testing/text_fits.h"
#include "type_dialog.h"

namespace applet::testing {

void AppletTest::SetUp() {
  test_support::OffscreenApp();
  client_ = vorq::testing::StartClientMachine("quendo-applet-gui", nullptr);
  ASSERT_TRUE(client_.ok()) << client_.error;
  // What the inventory does first when it opens.
  std::string why;
  ASSERT_TRUE(applet::ensureMachine(&why)) << why;
  // A 9x system has no services to manage: both answer 0 there.
  const int servicesManaged = kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x ? 0 : 1;
  ASSERT_EQ(applet::verifyServices(), servicesManaged);
  ASSERT_EQ(applet::updateServices(), servicesManaged);
  services_ = std::make_unique<ui::testing::RecordingServices>();
  boxes_ = std::make_unique<gui::NoticeBoxes>();
  services_->dialogRunner->script = [this](QDialog& dialog) {
    if (auto* types = dynamic_cast<gui::TypeDialog*>(&dialog); types && onTypeDialog) onTypeDialog(*types);
    if (auto* sheet = dynamic_cast<ui::PropertySheet*>(&dialog); sheet && onSheet) onSheet(*sheet);
    if (auto* inventory = dynamic_cast<gui::InventoryDialog*>(&dialog); inventory && onInventory)
      onInventory(*inventory);
  };
}

void AppletTest::TearDown() {
  boxes_.reset();
  services_.reset();
  EXPECT_TRUE(vorq::testing::StopPrivateMachine(client_.folder).empty());
}

std::vector<std::string> AppletTest::shownTexts() const {
  std::vector<std::string> texts;
  for (const ui::MessageBoxRequest& request : services_->messageBox->shown) texts.push_back(request.text);
  return texts;
}

void AppletTest::screenshot(QWidget& window, const std::string& name) {
  const QString path = QStringLiteral(QUENDO_ARTIFACTS_DIR "/applet_%1.png").arg(QString::fromStdString(name));
  EXPECT_TRUE(test_support::SaveScreenshot(window, path)) << name;
  test_support::ExpectTextFits(window, QString::fromStdString(name));
  // The window manager's title bar shows the title whole. The widths from
  // which openbox's default theme shows a title whole, measured on Xvfb at
  // 96 dpi ("Select Device Type" is cut at 225 px).
  const struct {
    const char* title;
    int width;
  } kWholeTitleWidths[] = {{"Select Device Type", 235}};
  for (const auto& known : kWholeTitleWidths) {
    if (window.windowTitle() == QString::fromUtf8(known.title)) {
      EXPECT_GE(window.width(), known.width) << name;
    }
  }
}

}  // namespace applet::testing
