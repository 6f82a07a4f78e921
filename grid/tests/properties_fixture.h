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

#include "api_fixture.h"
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

inline VARIANT Missing() {
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  return missing;
}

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

class PropertiesTest : public vorq::api::testing::ApiTest {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    ApiTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
    ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &board_), S_OK);
    ui::Profile settings("Quendo", "Lumetra");
    for (const char* key : {"Top", "Left", "Width", "Height", "Tab"})
      ASSERT_TRUE(settings.WriteProfileString("Vastrel", key, std::nullopt));
  }
  void TearDown() override {
    dialog_.reset();
    board_.Release();
    devices_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    SetErrorInfo(0, nullptr);
    CoUninitialize();
    ApiTest::TearDown();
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

  CComPtr<IInputChannel> AddInput(AnalogInputType type, DeviceBaseChannel base, LONG index) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(board_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> input;
    EXPECT_EQ(inputs->Add(type, base, Missing(), &input), S_OK);
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(input->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(index, &channel), S_OK);
    return channel;
  }
  CComPtr<IAnalogOutput> AddOutput(AnalogOutputType type, DeviceBaseChannel base) {
    CComPtr<IAnalogOutputs> outputs;
    EXPECT_EQ(board_->get_AnalogOutputs(&outputs), S_OK);
    CComPtr<IAnalogOutput> output;
    EXPECT_EQ(outputs->Add(type, base, CComVariant(0L), &output), S_OK);
    return output;
  }
  CComPtr<IPort> AddPort(DigitalIOType type, DeviceBaseAddress address, LONG index) {
    CComPtr<IDigitalIOs> cards;
    EXPECT_EQ(board_->get_DigitalIOs(&cards), S_OK);
    CComPtr<IDigitalIO> card;
    EXPECT_EQ(cards->Add(type, address, CComVariant(0L), &card), S_OK);
    CComPtr<IPorts> ports;
    EXPECT_EQ(card->get_Ports(&ports), S_OK);
    CComPtr<IPort> port;
    EXPECT_EQ(ports->get_Item(index, &port), S_OK);
    return port;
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
  // The description of the error a failed model call left on the thread.
  static std::string TakeErrorText() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return "";
    CComBSTR text;
    info->GetDescription(&text);
    return text.ToUtf8();
  }
  static std::string NameOf(IVyxBase* object) {
    CComBSTR name;
    EXPECT_EQ(object->get_Name(&name), S_OK);
    return name.ToUtf8();
  }

  ui::testing::RecordingServices services_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevices> devices_;
  CComPtr<IDevice> board_;
  std::unique_ptr<PropertiesDialog> dialog_;
  std::vector<std::string> events_;
};

}  // namespace properties_test
