// The explorer on the offscreen platform, on this process's own copy of the
// default simulated machine:
//  - start to a shown main window: the application with the real views made
//    and started (the last project reopened, as after a first run) until the
//    maximised frame has been drawn;
//  - a scan list of 512 entries filling the scan-list view;
//  - the data view's table over a fetch of 1,000,000 scans of 8 channels:
//    taking the array, and drawing the first and the last page.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/brisel_app.h"
#include "app/brisel_pictures.h"
#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/automation.h"
#include "com/ccomvariant.h"
#include "com/class_factory.h"
#include "com/safe_array.h"
#include "document/brisel_doc.h"
#include "frame/main_frame.h"
#include "private_machine.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/devices.h"
#include "quendo/system.h"
#include "ui/apartment_pump.h"
#include "views/scan_data_model.h"
#include "views/scan_list_view.h"
#include "wiring/explorer_views.h"

namespace {

namespace fs = std::filesystem;

// One Qt application, the machine and the apartment for the whole program;
// the projects go to the machine's folder, which is the working folder.
class Explorer {
 public:
  static Explorer& Get() {
    static Explorer explorer;
    return explorer;
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  Explorer() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const vorq::testing::ClientMachine client = vorq::testing::StartClientMachine("quendo-explorer-bench", QVN_REGSVR);
    folder_ = client.folder;
    if (!client.ok()) {
      error_ = client.error;
      return;
    }
    fs::current_path(folder_);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    explorer::AddBriselPictures();
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
      error_ = "no apartment";
      return;
    }
    ui::InstallApartmentPump();
    apartment_ = true;
  }
  ~Explorer() {
    if (apartment_) {
      ui::RemoveApartmentPump();
      CoUninitialize();
    }
    fs::current_path(fs::temp_directory_path());
    if (!folder_.empty()) vorq::testing::StopPrivateMachine(folder_);
  }

  int argc_ = 1;
  char name_[16] = "explorer-bench";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  fs::path folder_;
  bool apartment_ = false;
  std::string error_;
};

#define NEED_EXPLORER(state)                                                  \
  if (!Explorer::Get().ok()) {                                                \
    (state).SkipWithError(("machine: " + Explorer::Get().error()).c_str()); \
    return;                                                                   \
  }

void BM_StartToShownMainWindow(benchmark::State& state) {
  NEED_EXPLORER(state);
  {  // The first run opens a new Project1 and, on the way out, records it as the last project.
    auto first = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
    if (!first->InitInstance()) return state.SkipWithError("the first start failed");
    QApplication::processEvents();
    if (!first->ExitInstance()) return state.SkipWithError("the first run did not end");
  }
  for (auto _ : state) {
    auto app = std::make_unique<explorer::CBriselApp>(explorer::ExplorerViews());
    if (!app->InitInstance()) return state.SkipWithError("the start failed");
    QApplication::processEvents();
    if (!app->MainFrame()->isVisible()) return state.SkipWithError("no main window shown");
    state.PauseTiming();
    app.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToShownMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

// An acquisition with one direct input of the Ostrane/2000 board entered 512 times.
struct ScanListProject {
  CComPtr<IVyxSystem> system;
  CComPtr<IAcq> acq;
  std::string error;

  ScanListProject(int entries) {
    if (CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid,
                         reinterpret_cast<void**>(&system)) != S_OK ||
        system->Add(&acq) != S_OK) {
      error = "no acquisition";
      return;
    }
    CComPtr<IDevices> devices;
    CComPtr<IDevice> board;
    CComPtr<IAnalogInputs> inputs;
    CComPtr<IAnalogInput> input;
    CComPtr<IInputChannels> channels;
    CComPtr<IInputChannel> channel;
    if (acq->get_Devices(&devices) != S_OK || devices->Add(dtOstrane2000, com::MissingArgument(), &board) != S_OK ||
        board->get_AnalogInputs(&inputs) != S_OK ||
        inputs->Add(aitDirect, dbcVyxChannel0, com::MissingArgument(), &input) != S_OK ||
        input->get_Channels(&channels) != S_OK || channels->get_Item(1, &channel) != S_OK) {
      error = "no direct input";
      return;
    }
    for (int entry = 0; entry < entries; ++entry) {
      if (channel->AddToScanList() != S_OK) {
        error = "entry " + std::to_string(entry) + " refused";
        return;
      }
    }
  }
  ~ScanListProject() {
    acq.Release();
    if (system) system->Close();
  }
};

void BM_ScanListViewFills512Entries(benchmark::State& state) {
  NEED_EXPLORER(state);
  constexpr int kEntries = 512;
  ScanListProject project(kEntries);
  if (!project.error.empty()) return state.SkipWithError(project.error.c_str());
  explorer::CBriselDoc doc;
  doc.SetAcquisition(project.acq);
  explorer::CBriselView view(doc, [](explorer::ViewHint) {});
  view.resize(900, 600);
  view.show();
  QApplication::processEvents();
  for (auto _ : state) {
    view.OnUpdate(explorer::HINT_SCANLIST_CHANGED);
    view.viewport()->repaint();
    if (view.rowCount() != kEntries) return state.SkipWithError("the view does not show every entry");
  }
  state.counters["rows"] = view.rowCount();
  doc.SetAcquisition(nullptr);
}
BENCHMARK(BM_ScanListViewFills512Entries)->Unit(benchmark::kMillisecond);

void BM_DataViewShowsAMillionScansOf8Channels(benchmark::State& state) {
  NEED_EXPLORER(state);
  constexpr LONG kScans = 1'000'000;
  constexpr LONG kChannels = 8;
  explorer::ScanDataModel model;
  model.SetEntryColumns({"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"});
  QTableView view;  // set up as the data view sets up its table
  view.setModel(&model);
  view.verticalHeader()->hide();
  view.verticalHeader()->setDefaultSectionSize(18);
  view.resize(900, 600);
  view.show();
  QApplication::processEvents();
  std::vector<float> values(static_cast<std::size_t>(kScans * kChannels));
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 2000) / 200.0f - 5.0f;
  for (auto _ : state) {
    state.PauseTiming();  // the fetch's array, as the data store hands it out
    com::SafeArray data = com::SafeArray::FromFloats(values);
    state.ResumeTiming();
    model.Hold(std::move(data), kChannels, kScans);
    view.scrollToTop();
    view.viewport()->repaint();
    view.scrollToBottom();
    view.viewport()->repaint();
    if (model.rowCount() != kScans) return state.SkipWithError("not every scan is a row");
  }
  state.counters["rows"] = model.rowCount();
  view.setModel(nullptr);
}
BENCHMARK(BM_DataViewShowsAMillionScansOf8Channels)->Unit(benchmark::kMillisecond);

}  // namespace
