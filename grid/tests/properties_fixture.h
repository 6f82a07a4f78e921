// What the properties dialog's tests share: an acquisition with the
// Ostrane/2000 board on this process's default simulated machine (and the
// board's simulation, to see what reached the hardware), a dialog whose
// events are recorded in order, and the user's actions on its grids.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>

#include <string>
#include <vector>

#include "com/testing/error_text.h"
#include "board_fixture.h"
#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "grid/properties/properties_dialog.h"
#include "grid/spreadsheet.h"
#include "grid_rows.h"
#include "page_surface.h"
#include "module/server.h"
#include "private_machine.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/cards_pxm.h"
#include "quendo/config.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/system.h"
#include "sim/ostrane2000.h"
#include "testing/qt_offscreen.h"
#include "ui/profile.h"
#include "ui/testing/recording_services.h"

namespace properties_test {

using lumetra::PropertiesDialog;
using lumetra::Spreadsheet;
using lumetra::properties::kChannelTab;
using lumetra::properties::kExpansionTab;
using lumetra::properties::kMainUnitTab;

using vorq::api::testing::Missing;

inline QString Artifact(const char* name) { return QStringLiteral(QUENDO_ARTIFACTS_DIR "/") + name; }

inline sim::Ostrane2000Board& Board() { return vorq::testing::RunningOstraneBoard(); }

// One grid row as the user sees it: label, value text and, for a list, its items.
struct ShownRow {
  std::string label;
  std::string value;
  bool operator==(const ShownRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShownRow& row) {
  return out << '{' << row.label << ", " << row.value << '}';
}

class PropertiesTest : public vorq::api::testing::BoardTest {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    BoardTest::SetUp();
    if (HasFatalFailure()) return;
    ui::Profile settings("Quendo", "Lumetra");
    for (const char* key : {"Top", "Left", "Width", "Height", "Tab"})
      ASSERT_TRUE(settings.WriteProfileString("Vastrel", key, std::nullopt));
  }
  void TearDown() override {
    dialog_.reset();
    BoardTest::TearDown();
  }

  // A new dialog whose events land in `events` ("error: <text>", "afterAI <index>", "apply", "close").
  PropertiesDialog& OpenDialog(IUnknown* object) {
    dialog_ = std::make_unique<PropertiesDialog>();
    dialog_->SetScreenTwips(QSize(15360, 11520), QRect(0, 0, 15360, 11520));
    QObject::connect(dialog_.get(), &PropertiesDialog::OnPropertyDialogError,
                     [this](HRESULT, const QString& text) { events_.push_back("error: " + text.toStdString()); });
    QObject::connect(dialog_.get(), &PropertiesDialog::OnPropertyDialogAfterAI, [this](IInputChannel* channel) {
      LONG index = 0;
      channel->get_Index(&index);
      events_.push_back("afterAI " + std::to_string(index));
    });
    QObject::connect(dialog_.get(), &PropertiesDialog::OnPropertyDialogApply, [this] { events_.push_back("apply"); });
    QObject::connect(dialog_.get(), &PropertiesDialog::OnPropertyDialogClose, [this] { events_.push_back("close"); });
    dialog_->LoadObject(object);
    if (dialog_->Ready()) {
      dialog_->show();
      dialog_->Activate();
    }
    return *dialog_;
  }

  CComPtr<IAnalogOutput> AddOutput(AnalogOutputType type, DeviceBaseChannel base) {
    CComPtr<IAnalogOutputs> outputs;
    EXPECT_EQ(board_->get_AnalogOutputs(&outputs), S_OK);
    CComPtr<IAnalogOutput> output;
    EXPECT_EQ(outputs->Add(type, base, CComVariant(0L), &output), S_OK);
    return output;
  }

  // The rows of a tab from row 1 to `last`.
  std::vector<ShownRow> Rows(int tab, int last) const {
    std::vector<ShownRow> rows;
    Spreadsheet& grid = dialog_->Grid(tab);
    for (int row = 1; row <= last; ++row) {
      grid.SetDesignatedRow(row);
      grid.SetDesignatedColumn(1);
      const std::string label = grid.GetCellType() == lumetra::CellType::PushButton
                                    ? grid.ButtonCaption().toStdString()
                                    : grid.Text().toStdString();
      grid.SetDesignatedColumn(2);
      rows.push_back({label, grid.Text().toStdString()});
    }
    return rows;
  }
  std::string Items(int tab, int row) const {
    Spreadsheet& grid = dialog_->Grid(tab);
    grid.SetDesignatedColumn(2);
    grid.SetDesignatedRow(row);
    return grid.ComboItems().toStdString();
  }
  int Selected(int tab, int row) const { return lumetra::properties::Selected(dialog_->Grid(tab), row); }
  bool Editable(int tab, int row) const { return lumetra::properties::Editable(dialog_->Grid(tab), row); }
  // As the user does: choose an item, type a text.
  void Choose(int tab, int row, int item) {
    Spreadsheet& grid = dialog_->Grid(tab);
    grid.SetDesignatedColumn(2);
    grid.SetDesignatedRow(row);
    grid.SetComboSelected(item);
  }
  void Type(int tab, int row, const char* text) {
    Spreadsheet& grid = dialog_->Grid(tab);
    grid.SetDesignatedColumn(2);
    grid.SetDesignatedRow(row);
    grid.SetText(QString::fromUtf8(text));
  }
  std::string Help(int tab, int row) {
    dialog_->Tabs().setCurrentIndex(tab);
    dialog_->Grid(tab).CellClicked(2, row);
    return dialog_->StatusBar(tab).text().toStdString();
  }
  // The description of the error the last failed call left, taking it.
  static std::string TakeErrorText() { return com::testing::TakeErrorText(""); }
  static std::string NameOf(IVyxBase* object) {
    CComBSTR name;
    EXPECT_EQ(object->get_Name(&name), S_OK);
    return name.ToUtf8();
  }

  ui::testing::RecordingServices services_;
  std::unique_ptr<PropertiesDialog> dialog_;
  std::vector<std::string> events_;
};

}  // namespace properties_test
