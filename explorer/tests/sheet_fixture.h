// What the property-sheet tests share: an acquisition with the Ostrane/2000
// board on the default simulated machine, the recording services whose
// dialog runner lets a test act on a sheet as its user, and lookups of the
// sheet's controls.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <string>
#include <functional>
#include <optional>
#include <vector>

#include "board_fixture.h"
#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "quendo/cards_pxm.h"
#include "module/server.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/devices.h"
#include "quendo/system.h"
#include "testing/qt_offscreen.h"
#include "sheets/channel_sheets.h"
#include "sheets/object_sheets.h"
#include "ui/property_sheet.h"
#include "ui/testing/recording_services.h"

// The sheets the tests open live in the explorer's namespace.
namespace sheets = explorer::sheets;

namespace sheets_test {

using Button = ui::PropertySheet::Button;

using vorq::api::testing::Missing;

inline std::string NameOf(IVyxBase* object) {
  CComBSTR name;
  EXPECT_EQ(object->get_Name(&name), S_OK);
  return name.ToUtf8();
}

template <class Control>
Control* ControlOn(ui::PropertySheet& sheet, int page) {
  return sheet.GetPage(page)->findChild<Control*>();
}

inline std::vector<std::string> Tabs(ui::PropertySheet& sheet) {
  std::vector<std::string> tabs;
  for (int i = 0; i < sheet.GetPageCount(); ++i) tabs.push_back(sheet.GetPage(i)->Caption());
  return tabs;
}

class SheetTest : public vorq::api::testing::BoardTest {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    BoardTest::SetUp();
  }

  // Runs `show` (which opens a sheet) with `script` acting as the user on the sheet.
  void WithSheet(std::function<void(ui::PropertySheet&)> script, const std::function<void()>& show) {
    services_.dialogRunner->script = [script](QDialog& dialog) { script(dynamic_cast<ui::PropertySheet&>(dialog)); };
    show();
  }

  // Runs the channel's sheet with `script` acting as the user; the tree's new text comes back.
  std::optional<std::string> RunChannelSheet(const CComPtr<IInputChannel>& channel,
                                      std::function<void(ui::PropertySheet&)> script) {
    std::optional<std::string> renamed;
    WithSheet(std::move(script), [&] {
      sheets::OnChannelProperties(CComPtr<IVyxBase>(channel.Get()), [&](const std::string& name) { renamed = name; });
    });
    return renamed;
  }

  // Runs the sheet of an expansion object with `script` acting as the user; the tree's new text comes back.
  std::optional<std::string> RunObjectSheet(const CComPtr<IVyxBase>& object,
                                            std::function<void(ui::PropertySheet&)> script) {
    std::optional<std::string> renamed;
    WithSheet(std::move(script), [&] {
      EXPECT_TRUE(sheets::OnExpansionProperties(object, [&](const std::string& name) { renamed = name; }));
    });
    return renamed;
  }

  ui::testing::RecordingServices services_;
};

}  // namespace sheets_test
