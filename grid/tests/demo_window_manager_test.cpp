// The demo's window on an X display whose window manager puts every window
// into a frame with a title bar (ctest runs this program under Xvfb and
// openbox, on Qt's xcb platform): the properties dialog, opened from "More"
// and from the tree and closed by its frame's close box, by Esc and by the
// host, opens at the same size and place and saves the same place, ten
// times over. Pictures of the demo's window and of the dialog's tabs go to
// build/artifacts.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "api_fixture.h"
#include "com/apartment.h"
#include "demo_window.h"
#include "grid/grid_control.h"
#include "grid/my_columns.h"
#include "grid/properties/properties_dialog.h"
#include "grid/spreadsheet.h"
#include "module/server.h"
#include "testing/qt_offscreen.h"
#include "testing/text_fits.h"
#include "ui/profile.h"
#include "ui/testing/recording_services.h"

namespace {

using lumetra::PropertiesDialog;

constexpr int kWaitMs = 10000;

QString Artifact(const QString& name) { return QStringLiteral(QUENDO_ARTIFACTS_DIR "/") + name + ".png"; }

// Mapped, drawn and inside the window manager's frame.
bool Framed(QWidget& window) {
  QWindow* handle = window.windowHandle();
  return window.isVisible() && handle && handle->isExposed() && !handle->frameMargins().isNull();
}

// What the frame's close box does: asks the window manager to close the
// window, which it then asks of the program.
void ClickCloseBox(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  xcb_connection_t* connection = x11->connection();
  const char name[] = "_NET_CLOSE_WINDOW";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window.winId());
  event.type = atom->atom;
  event.data.data32[0] = XCB_CURRENT_TIME;
  event.data.data32[1] = 2;  // asked for by the user
  std::free(atom);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

enum class Opener { More, Tree };
enum class Closer { CloseBox, Esc, Host };

struct Cycle {
  Opener open;
  Closer close;
};

std::string Describe(const Cycle& cycle) {
  return std::string(cycle.open == Opener::More ? "from More" : "from the tree") + ", closed by " +
         (cycle.close == Closer::CloseBox ? "the close box" : cycle.close == Closer::Esc ? "Esc" : "the host");
}

// The place saved in the settings, key by key.
std::array<std::string, 4> SavedPlace() {
  ui::Profile settings("Quendo", "Lumetra");
  std::array<std::string, 4> place;
  const char* keys[] = {"Top", "Left", "Width", "Height"};
  for (size_t key = 0; key < place.size(); ++key) place[key] = settings.GetProfileString("Vastrel", keys[key], "");
  return place;
}

class DemoUnderWindowManager : public vorq::api::testing::ApiTest {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "runs on an X display with a window manager (ctest starts it under with_window_manager.sh)";
    ApiTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    acq_ = lumetra::demo::DemoAcquisition(system_);
    window_ = std::make_unique<QMainWindow>();
    grid_ = new lumetra::GridControl(window_.get());
    lumetra::demo::SetUpWindow(*window_, *grid_, acq_.Get());
    window_->show();
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return Framed(*window_); }, kWaitMs));
  }
  void TearDown() override {
    if (grid_) grid_->ShutDown();
    window_.reset();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    CoUninitialize();
    ApiTest::TearDown();
  }

  void OpenFromMore(const std::function<void(PropertiesDialog&)>& visit) {
    services_.dialogRunner->script = [&](QDialog& dialog) {
      auto* properties = qobject_cast<PropertiesDialog*>(&dialog);
      ASSERT_NE(properties, nullptr);
      visit(*properties);
    };
    QTableView& view = grid_->Sheet().View();
    constexpr int kMore = lumetra::ColumnOf(lumetra::MyColumns::More_Button);
    view.setCurrentIndex(view.model()->index(1, kMore - 1));
    emit grid_->Sheet().ButtonClicked(kMore, 2, 0);
    services_.dialogRunner->script = nullptr;
  }

  // The tree's "Properties" on the node of the acquisition's `child`.
  void TreeProperties(int child) {
    QTreeWidget& tree = grid_->Tree();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    ASSERT_GT(tree.topLevelItem(0)->childCount(), child);
    services_.popupMenu->command = 1;  // "Properties"
    tree.setCurrentItem(tree.topLevelItem(0)->child(child));
    emit tree.customContextMenuRequested(QPoint(5, 5));
  }

  void OpenFromTree(const std::function<void(PropertiesDialog&)>& visit) {
    TreeProperties(0);  // the configuration: modeless
    PropertiesDialog* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<PropertiesDialog*>(widget); dialog && dialog->isVisible()) shown = dialog;
    }
    ASSERT_NE(shown, nullptr);
    visit(*shown);
  }

  void Close(PropertiesDialog& dialog, Closer how) {
    QPointer<PropertiesDialog> watched(&dialog);
    switch (how) {
      case Closer::CloseBox: ClickCloseBox(dialog); break;
      case Closer::Esc: QTest::keyClick(&dialog, Qt::Key_Escape); break;
      case Closer::Host: TreeProperties(1); break;  // the devices: the control lets the open dialog go
    }
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return !watched || !watched->isVisible(); }, kWaitMs));
  }

  ui::testing::RecordingServices services_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  std::unique_ptr<QMainWindow> window_;
  lumetra::GridControl* grid_ = nullptr;
};

TEST_F(DemoUnderWindowManager, ThePropertiesDialogKeepsItsSizeAndPlaceOverTenOpenings) {
  test_support::SaveScreenshot(*window_, Artifact(QStringLiteral("grid_demo_window")));
  test_support::ExpectTextFits(*window_, QStringLiteral("grid_demo_window"));
  QSignalSpy closed(grid_, &lumetra::GridControl::OnPropertiesClose);

  // The first opening: the user looks at every tab, then moves and sizes
  // the dialog (to shares of the screen that the saved numbers hold exactly).
  const QRect placed(200, 150, 320, 360);
  OpenFromMore([&](PropertiesDialog& dialog) {
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return Framed(dialog); }, kWaitMs));
    const QMargins frame = dialog.windowHandle()->frameMargins();
    EXPECT_GT(frame.top(), frame.bottom()) << "a title bar above the window";
    for (int tab = 0; tab < dialog.Tabs().count(); ++tab) {
      dialog.Tabs().setCurrentIndex(tab);
      const QString name = QStringLiteral("grid_demo_properties_tab%1").arg(tab);
      test_support::SaveScreenshot(dialog, Artifact(name));
      test_support::ExpectTextFits(dialog, name);
    }
    dialog.setGeometry(placed);
    ASSERT_TRUE(test_support::WaitUntilServed([&] { return dialog.geometry() == placed; }, kWaitMs))
        << "the window manager left it at " << dialog.geometry().x() << "," << dialog.geometry().y() << " "
        << dialog.geometry().width() << "x" << dialog.geometry().height();
    Close(dialog, Closer::Esc);
  });
  ASSERT_EQ(closed.count(), 1);
  const std::array<std::string, 4> saved = SavedPlace();
  EXPECT_EQ(saved, (std::array<std::string, 4>{"14.6484375", "15.625", "25", "35.15625"}));

  const Cycle cycles[] = {{Opener::More, Closer::CloseBox}, {Opener::Tree, Closer::Esc},
                          {Opener::Tree, Closer::Host},     {Opener::More, Closer::Esc},
                          {Opener::Tree, Closer::CloseBox}, {Opener::More, Closer::CloseBox},
                          {Opener::Tree, Closer::Host},     {Opener::More, Closer::Esc},
                          {Opener::Tree, Closer::CloseBox}, {Opener::Tree, Closer::Esc}};
  int opened = 1;
  for (const Cycle& cycle : cycles) {
    SCOPED_TRACE(std::to_string(opened) + ": " + Describe(cycle));
    const auto visit = [&](PropertiesDialog& dialog) {
      ASSERT_TRUE(test_support::WaitUntilServed([&] { return Framed(dialog); }, kWaitMs));
      // Where the window manager put it once the frame is round it; a place
      // that differs is looked at again while the manager may still move it.
      const bool same = test_support::WaitUntilServed([&] { return dialog.geometry() == placed; }, kWaitMs);
      const QRect at = dialog.geometry();
      EXPECT_TRUE(same) << "opened at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
      Close(dialog, cycle.close);
    };
    if (cycle.open == Opener::More) OpenFromMore(visit);
    else OpenFromTree(visit);
    ++opened;
    EXPECT_EQ(closed.count(), opened);
    EXPECT_EQ(SavedPlace(), saved);
    if (HasFailure()) break;
  }
  // The host let the dialog go by asking for the properties of a level without any.
  for (const auto& box : services_.messageBox->shown) EXPECT_EQ(box.text, "No Properties available at this level...");
}

}  // namespace
