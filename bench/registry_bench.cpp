// The registry's hot paths: a driver or program opening its key and reading
// one setting, and a value write, on a populated temporary database.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "registry/database.h"
#include "registry/win32_registry.h"

namespace {

constexpr int kDevices = 64;
constexpr int kValuesPerDevice = 16;

std::string DevicePath(int device) {
  return "SYSTEM\\CurrentControlSet\\Services\\Vorq\\Device" + std::to_string(device);
}

// A temporary database with kDevices keys of kValuesPerDevice values each,
// removed at exit.
class PopulatedRegistry {
 public:
  PopulatedRegistry() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vorq-registry-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    registry::UseDatabase((folder_ / "registry.db").string());
    for (int device = 0; device < kDevices; ++device) {
      HKEY key = nullptr;
      if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, DevicePath(device).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        continue;
      }
      for (DWORD value = 0; value < kValuesPerDevice; ++value) {
        const std::string name = "Setting" + std::to_string(value);
        RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
      }
      RegCloseKey(key);
    }
  }
  ~PopulatedRegistry() {
    registry::UseDatabase({});
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  bool ready() const { return !folder_.empty(); }

 private:
  std::filesystem::path folder_;
};

PopulatedRegistry& Registry() {
  static PopulatedRegistry registry;
  return registry;
}

void BM_OpenKeyQueryValue(benchmark::State& state) {
  if (!Registry().ready()) return state.SkipWithError("no temporary database");
  std::string paths[kDevices];
  for (int device = 0; device < kDevices; ++device) paths[device] = DevicePath(device);
  int device = 0;
  for (auto _ : state) {
    HKEY key = nullptr;
    DWORD value = 0, size = sizeof value;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, paths[device].c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS ||
        RegQueryValueExA(key, "Setting7", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS) {
      return state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(value);
    RegCloseKey(key);
    device = (device + 1) % kDevices;
  }
}
BENCHMARK(BM_OpenKeyQueryValue);

void BM_SetValue(benchmark::State& state) {
  if (!Registry().ready()) return state.SkipWithError("no temporary database");
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DevicePath(0).c_str(), 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS) {
    return state.SkipWithError("open failed");
  }
  DWORD counter = 0;
  for (auto _ : state) {
    ++counter;
    if (RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&counter),
                       sizeof counter) != ERROR_SUCCESS) {
      state.SkipWithError("write failed");
      break;
    }
  }
  RegCloseKey(key);
}
BENCHMARK(BM_SetValue);

// 10,000 writes of one value each, the key opened for each as a program
// saving one setting does: each its own commit. The figure to hold is the
// whole batch's time (about a second on a desktop disk when commits wait for
// it once; folding each into the file made it 50 times that).
void BM_TenThousandSingleKeyWrites(benchmark::State& state) {
  if (!Registry().ready()) return state.SkipWithError("no temporary database");
  constexpr DWORD kWrites = 10'000;
  int batch = 0;
  for (auto _ : state) {
    const std::string path = "SOFTWARE\\Vorq\\Writes" + std::to_string(batch++);
    for (DWORD i = 0; i < kWrites; ++i) {
      HKEY key = nullptr;
      LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                nullptr, &key, nullptr);
      if (rc == ERROR_SUCCESS) {
        const std::string name = "Value" + std::to_string(i);
        rc = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
        RegCloseKey(key);
      }
      if (rc != ERROR_SUCCESS) return state.SkipWithError("write failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_TenThousandSingleKeyWrites)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
