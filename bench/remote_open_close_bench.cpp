// The remote-device server as its clients weigh it: connection after
// connection from the model's remote gateway on loopback, each opening the
// Ostrane/2000 board of "another computer" (ManualLock on, then off) and
// closing. The server serves this process's own simulated machine from a
// thread of its own, so the process holds both ends: what either keeps per
// connection grows it. The first 1,000 connections settle the caches and
// pools; after them the resident size and the heap in use may grow by no
// more than a small bound (kBoundBytes), else the program fails.
//
// QUENDO_REMOTE_OPEN_CLOSE_PAIRS sets the connections (default 3,000, at
// least twice the settling ones).
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "module/server.h"
#include "process_memory.h"
#include "quendo/acquisition.h"
#include "quendo/devices.h"
#include "quendo/system.h"
#include "remote_loopback.h"

namespace {

constexpr long kSettlingPairs = 1'000;
constexpr long kDefaultPairs = 3'000;
constexpr std::int64_t kBoundBytes = 1 << 20;

long pairsSetting() {
  const char* text = std::getenv("QUENDO_REMOTE_OPEN_CLOSE_PAIRS");
  const long pairs = text != nullptr ? std::atol(text) : kDefaultPairs;
  return pairs >= 2 * kSettlingPairs ? pairs : kDefaultPairs;
}

// One connection: a system with one acquisition, the board of LOOP opened
// and closed, everything released. "" or what failed.
std::string connectOpenAndClose() {
  CComPtr<IVyxSystem> system;
  CComPtr<IAcq> acq;
  CComPtr<IDevices> devices;
  CComPtr<IDevice> device;
  if (quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system)) != S_OK ||
      system->Add(&acq) != S_OK || acq->get_Devices(&devices) != S_OK ||
      devices->Add(dtOstrane2000, CComVariant(CComBSTR(u"LOOP")), &device) != S_OK) {
    return road_bench::ErrorText("the board of LOOP was not made");
  }
  if (device->put_ManualLock(VARIANT_TRUE) != S_OK) return road_bench::ErrorText("the board of LOOP did not open");
  if (device->put_ManualLock(VARIANT_FALSE) != S_OK) return road_bench::ErrorText("the board of LOOP did not close");
  device.Release();
  devices.Release();
  acq.Release();
  system->Close();
  return {};
}

bool connections(long count, std::string& error) {
  for (long i = 0; i < count; ++i) {
    error = connectOpenAndClose();
    if (!error.empty()) {
      error = "connection " + std::to_string(i) + ": " + error;
      return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  road_bench::Loopback& loopback = road_bench::Shared();
  if (!loopback.error.empty()) {
    std::fprintf(stderr, "loopback: %s\n", loopback.error.c_str());
    return 2;
  }
  const long pairs = pairsSetting();
  std::string error;
  road_bench::Growth grew;
  if (!road_bench::GrowthAfterSettling([&] { return connections(kSettlingPairs, error); },
                                       [&] { return connections(pairs - kSettlingPairs, error); }, &grew)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::printf("%-12s %8s %14s %14s %16s\n", "server", "pairs", "resident_grew", "heap_grew", "bytes/connection");
  std::printf("%-12s %8ld %14lld %14lld %16lld%s\n", "LOOP", pairs, static_cast<long long>(grew.resident),
              static_cast<long long>(grew.heap), static_cast<long long>(grew.worst() / (pairs - kSettlingPairs)),
              grew.worst() > kBoundBytes ? "  GREW" : "");
  return grew.worst() > kBoundBytes ? 1 : 0;
}
