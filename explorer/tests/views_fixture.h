// The scan-list view and the data view on one project document whose
// current acquisition lives on this process's own copy of the default
// simulated machine, reached as the explorer reaches it (the model's class
// recorded by qvnregsvr, the system object created by CoCreateInstance, in
// the multithreaded apartment). Hints go to both views as the document sends
// them, and are recorded; the main frame and every modal thing are
// recording doubles.
#pragma once

#include <gtest/gtest.h>

#include "com/testing/error_text.h"
#include "ui/apartment_pump.h"
#include <stdlib.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/class_factory.h"
#include "com/error_info.h"
#include "com/message_queue.h"
#include "document/brisel_doc.h"
#include "kernel/service.h"
#include "private_machine.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/system.h"
#include "registry/database.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "testing/qt_offscreen.h"
#include "ui/bitmap_resources.h"
#include "ui/testing/recording_services.h"
#include "views/data_view.h"
#include "views/scan_list_view.h"
#include "views/view_frame.h"

namespace views_test {

inline QString Artifact(const char* name) { return QStringLiteral(QUENDO_ARTIFACTS_DIR "/") + name; }

class RecordingViewFrame final : public explorer::ViewFrame {
 public:
  void SetMessagePaneText(const std::string& text) override { paneTexts.push_back(text); }
  void SetProgressRange(LONG lower, LONG upper) override { progressRanges.push_back({lower, upper}); }
  void SetProgressPos(LONG position) override { progressPositions.push_back(position); }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  void SetScanCountText(const std::string& text) override { scanCountTexts.push_back(text); }
  void TileHorizontally() override { ++tiled; }
  void ShowMaximisedOnTop(QWidget& view) override { maximised.push_back(&view); }

  std::vector<std::string> paneTexts;
  std::vector<std::pair<LONG, LONG>> progressRanges;
  std::vector<LONG> progressPositions;
  std::vector<std::string> statusTexts;
  std::vector<std::string> scanCountTexts;
  int tiled = 0;
  std::vector<QWidget*> maximised;
};

// A 16 x 16 picture on white: a coloured square with a letter, so the three
// row kinds are told apart in the saved pictures.
inline QImage RowPicture(QColor colour, char letter) {
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.fillRect(2, 2, 12, 12, colour);
  painter.setPen(Qt::white);
  painter.drawText(QRect(2, 2, 12, 12), Qt::AlignCenter, QString(QChar(letter)));
  return picture;
}

class ViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test_support::OffscreenApp();
    // The pictures of the three kinds of row (image 13 input channel, 15
    // counter channel, 18 port: bitmaps 203, 205 and 208).
    ui::AddBitmap(203, RowPicture(QColor(0, 110, 0), 'A'));
    ui::AddBitmap(205, RowPicture(QColor(150, 0, 0), 'C'));
    ui::AddBitmap(208, RowPicture(QColor(0, 0, 160), 'P'));
  }

  void SetUp() override {
    const vorq::testing::ClientMachine client = vorq::testing::StartClientMachine("quendo-views", QVN_REGSVR);
    folder_ = client.folder;
    ASSERT_TRUE(client.ok()) << client.error;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    apartment_ = true;
    // As the explorer does on its GUI thread: a model wait that serves the
    // thread's messages (the scan-list utility's auto-range) serves the GUI.
    ui::InstallApartmentPump();
    ASSERT_EQ(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid,
                               reinterpret_cast<void**>(&system_)),
              S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
    ASSERT_EQ(acq_->get_Config(&config_), S_OK);
    ASSERT_EQ(config_->get_ScanList(&scanList_), S_OK);
    doc_.SetAcquisition(acq_);
    const auto sendToAllViews = [this](explorer::ViewHint hint) {
      hints_.push_back(hint);
      scanListView_->OnUpdate(hint);
      dataView_->OnUpdate(hint);
    };
    scanListView_ = std::make_unique<explorer::CBriselView>(doc_, sendToAllViews);
    dataView_ = std::make_unique<explorer::CDataView>(doc_, sendToAllViews, frame_);
    board_ = AddDevice(dtOstrane2000);
    ASSERT_TRUE(board_);
  }

  void TearDown() override {
    scanListView_.reset();
    dataView_.reset();
    // The document keeps a run it watches until its scans are read: let it
    // go, so the acquisition's release gives its hardware back before the
    // machine stops.
    doc_.EndWatch(acq_);
    doc_.SetAcquisition(nullptr);
    if (acq_) acq_->Abort();
    board_.Release();
    scanList_.Release();
    config_.Release();
    devices_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    SetErrorInfo(0, nullptr);
    ui::RemoveApartmentPump();
    if (apartment_) CoUninitialize();
    EXPECT_EQ(vorq::testing::StopPrivateMachine(folder_), std::vector<std::string>{});
  }

  static sim::Ostrane2000Board& Board() { return vorq::testing::RunningOstraneBoard(); }

  static std::uint16_t Code(double volts) { return vorq::testing::OstraneBoardCode(volts); }

  CComPtr<IDevice> AddDevice(DeviceType type) {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices_->Add(type, com::MissingArgument(), &device), S_OK) << TakeErrorText();
    return device;
  }

  // A direct input of the board on `base` with `volts` at its input (not
  // yet in the scan list), renamed when `name` is given.
  CComPtr<IInputChannel> DirectInput(DeviceBaseChannel base, double volts, const char16_t* name = nullptr) {
    Board().setInputSignal(static_cast<unsigned>(base), sim::InputSignal{.level = Code(volts)});
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(board_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> input;
    EXPECT_EQ(inputs->Add(aitDirect, base, com::MissingArgument(), &input), S_OK) << TakeErrorText();
    CComPtr<IInputChannels> channels;
    CComPtr<IInputChannel> channel;
    if (input && input->get_Channels(&channels) == S_OK) {
      EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    }
    if (channel && name) {
      EXPECT_EQ(channel->put_Name(CComBSTR(name)), S_OK);
    }
    return channel;
  }

  template <class I>
  void Enter(const CComPtr<I>& channel) {
    ASSERT_TRUE(channel);
    ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  }

  static void Select(IInputChannel* channel, RangeType type) {
    CComPtr<IRanges> ranges;
    ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
    CComPtr<IRange> range;
    ASSERT_EQ(ranges->get_ItemByType(type, &range), S_OK);
    ASSERT_EQ(channel->put_SelectedRange(range), S_OK);
  }

  static RangeType SelectedType(IInputChannel* channel) {
    CComPtr<IRange> range;
    EXPECT_EQ(channel->get_SelectedRange(&range), S_OK);
    RangeType type = rtUserDefined;
    if (range) {
      EXPECT_EQ(range->get_RangeType(&type), S_OK);
    }
    return type;
  }

  // The description of the error the last failed call left, taking it.
  static std::string TakeErrorText() { return com::testing::TakeErrorText(""); }

  // The scan-list view's text at a row and column.
  std::string Cell(int row, int column) const {
    const QTableWidgetItem* cell = scanListView_->item(row, column);
    return cell ? cell->text().toStdString() : std::string();
  }
  // The data view's text at a row and column.
  std::string DataCell(int row, int column) const {
    const auto& data = dataView_->Data();
    return data.data(data.index(row, column), Qt::DisplayRole).toString().toStdString();
  }

  void SelectRow(int row) { scanListView_->selectRow(row); }

  std::filesystem::path folder_;
  bool apartment_ = false;
  ui::testing::RecordingServices services_;
  RecordingViewFrame frame_;
  explorer::CBriselDoc doc_;
  std::vector<explorer::ViewHint> hints_;
  std::unique_ptr<explorer::CBriselView> scanListView_;
  std::unique_ptr<explorer::CDataView> dataView_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevices> devices_;
  CComPtr<IConfig> config_;
  CComPtr<IScanList> scanList_;
  CComPtr<IDevice> board_;
};

}  // namespace views_test
