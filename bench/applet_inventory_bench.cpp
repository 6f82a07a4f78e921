// The configuration applet's device inventory on the offscreen platform,
// with 32 devices of each of the seven families in the store (224 devices):
// from a new dialog to its tree drawn on screen (the store read, the tree
// built, the window shown and painted). Goal: under 300 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStyleFactory>
#include <QTreeWidget>

#include <array>
#include <cstdio>

#include "inventory_dialog.h"
#include "registry/database.h"
#include "testing/temp_folder.h"
#include "ui/testing/recording_services.h"
#include "vorq/config_store/device_store.h"

namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "applet_inventory_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* const app = [] {
    auto* created = new QApplication(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    return created;
  }();
  return *app;
}

// A store with every family full, made through the store's own operations.
bool fillStore() {
  vorq::config_store::DeviceStore store;
  store.loadDevices();
  constexpr std::array<std::int32_t, 7> kCodes = {3, 23, 5, 17, 12, 13, 9};
  for (std::int32_t code : kCodes) {
    for (int i = 0; i < 32; ++i) {
      if (!store.addDevice(code).ok() || !store.saveCurrentDevice().ok()) return false;
    }
  }
  return store.loadDevices() == 7 * 32 + 1;
}

void BM_InventoryOpens(benchmark::State& state) {
  application();
  static test_support::TempFolder folder("quendo-applet-bench");
  registry::UseDatabase((folder / "registry.db").string());
  if (!fillStore()) {
    state.SkipWithError("the store could not be filled");
    return;
  }
  ui::testing::RecordingServices services;
  int items = 0;
  for (auto _ : state) {
    applet::gui::InventoryDialog inventory;
    inventory.rebuildTree();
    inventory.show();
    inventory.repaint();
    QApplication::processEvents();
    items = inventory.tree()->topLevelItem(0)->childCount();
    state.PauseTiming();
    inventory.close();
    state.ResumeTiming();
  }
  state.counters["devices"] = items;
  if (items != 7 * 32) state.SkipWithError("not every device is in the tree");
}
BENCHMARK(BM_InventoryOpens)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
