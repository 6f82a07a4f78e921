// The grid widget on the offscreen platform, on this process's own copy of
// the default simulated machine, with an acquisition of 512 input channels
// (two boards, each with a 16-channel card on every base channel):
//  - the whole rebuild of tree and rows from the model (Refresh);
//  - one cell edit applied to the model (a new user scaling offset).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
#include <memory>
#include <string>

#include "com/apartment.h"
#include "com/ccomvariant.h"
#include "com/class_factory.h"
#include "grid/grid_control.h"
#include "grid/my_columns.h"
#include "grid/spreadsheet.h"
#include "private_machine.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/devices.h"
#include "quendo/system.h"

namespace {

constexpr int kRows = 512;

// One Qt application, the machine, the apartment and the acquisition for the
// whole program.
class GridBench {
 public:
  static GridBench& Get() {
    static GridBench bench;
    return bench;
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  lumetra::GridControl& Control() { return *control_; }

 private:
  GridBench() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const vorq::testing::ClientMachine client = vorq::testing::StartClientMachine("quendo-grid-bench", QVN_REGSVR);
    folder_ = client.folder;
    if (!client.ok()) {
      error_ = client.error;
      return;
    }
    app_ = std::make_unique<QApplication>(argc_, argv_);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
      error_ = "no apartment";
      return;
    }
    apartment_ = true;
    CComPtr<IDevices> devices;
    if (CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid,
                         reinterpret_cast<void**>(&system_)) != S_OK ||
        system_->Add(&acq_) != S_OK || acq_->get_Devices(&devices) != S_OK) {
      error_ = "no acquisition";
      return;
    }
    for (int board = 0; board < 2; ++board) {
      CComPtr<IDevice> device;
      CComPtr<IAnalogInputs> inputs;
      if (devices->Add(dtOstrane2000, com::MissingArgument(), &device) != S_OK ||
          device->get_AnalogInputs(&inputs) != S_OK) {
        error_ = "no board";
        return;
      }
      for (int base = 0; base < 16; ++base) {
        CComPtr<IAnalogInput> card;
        if (inputs->Add(aitPxm12, static_cast<DeviceBaseChannel>(base), com::MissingArgument(), &card) != S_OK) {
          error_ = "no card on base channel " + std::to_string(base);
          return;
        }
      }
    }
    control_ = std::make_unique<lumetra::GridControl>();
    control_->resize(1200, 600);
    control_->show();
    if (!control_->Acquisition(acq_.Get())) error_ = "the control took no acquisition";
    else if (control_->Sheet().RowCount() != kRows) error_ = "not 512 rows";
  }
  ~GridBench() {
    control_.reset();
    if (acq_) acq_->Abort();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    if (apartment_) CoUninitialize();
    if (!folder_.empty()) vorq::testing::StopPrivateMachine(folder_);
  }

  int argc_ = 1;
  char name_[16] = "grid-bench";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  std::filesystem::path folder_;
  bool apartment_ = false;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  std::unique_ptr<lumetra::GridControl> control_;
  std::string error_;
};

#define NEED_GRID(state)                                                   \
  if (!GridBench::Get().ok()) {                                            \
    (state).SkipWithError(("grid: " + GridBench::Get().error()).c_str()); \
    return;                                                                \
  }

// Goal: under 100 ms.
void BM_Fill512Rows(benchmark::State& state) {
  NEED_GRID(state);
  lumetra::GridControl& control = GridBench::Get().Control();
  for (auto _ : state) {
    control.Refresh();
    QApplication::processEvents();
  }
  if (control.Sheet().RowCount() != kRows) state.SkipWithError("the rebuild lost rows");
}
BENCHMARK(BM_Fill512Rows)->Unit(benchmark::kMillisecond);

// Goal: under 1 ms.
void BM_ApplyOneCellEdit(benchmark::State& state) {
  NEED_GRID(state);
  lumetra::GridControl& control = GridBench::Get().Control();
  const int row = 300;
  const CComPtr<IVyxBase> object = control.GetRowObj(row);
  lumetra::Spreadsheet& sheet = control.Sheet();
  float offset = 0;
  for (auto _ : state) {
    offset += 0.25f;
    sheet.SetDesignatedRow(row);
    sheet.SetDesignatedColumn(lumetra::ColumnOf(lumetra::MyColumns::UserB_Value));
    sheet.SetText(offset);
    control.DispatchRowApply(object.Get(), row, {lumetra::ColumnOf(lumetra::MyColumns::UserB_Value)});
  }
  CComPtr<IScannable> channel = object.As<IScannable>();
  FLOAT b = 0;
  if (!channel || channel->get_UserB(&b) != S_OK || b != offset) state.SkipWithError("the edit did not reach the model");
}
BENCHMARK(BM_ApplyOneCellEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
