// The applet's windows offscreen on this process's own default simulated
// machine and its store, with the recording services answering every box
// and the scripted runner working every modal window.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "notice_boxes.h"
#include "private_machine.h"
#include "ui/testing/recording_services.h"

namespace ui {
class PropertySheet;
}

namespace applet::gui {
class TypeDialog;
class InventoryDialog;
}  // namespace applet::gui

namespace applet::testing {

class AppletTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the scripted runner does with each kind of window it runs.
  std::function<void(gui::TypeDialog&)> onTypeDialog;
  std::function<void(ui::PropertySheet&)> onSheet;
  std::function<void(gui::InventoryDialog&)> onInventory;

  // The texts of the boxes shown so far.
  std::vector<std::string> shownTexts() const;
  // Saves the window's picture as build/artifacts/applet_<name>.png and
  // checks that every text of it fits its room.
  static void screenshot(QWidget& window, const std::string& name);

  std::unique_ptr<ui::testing::RecordingServices> services_;
  std::unique_ptr<gui::NoticeBoxes> boxes_;
  vorq::testing::ClientMachine client_;
};

// The family page of a sheet (its first page) as the given class.
template <class Page>
Page* familyPage(ui::PropertySheet& sheet);

}  // namespace applet::testing

#include "ui/property_sheet.h"

template <class Page>
Page* applet::testing::familyPage(ui::PropertySheet& sheet) {
  return dynamic_cast<Page*>(sheet.GetPage(0));
}
