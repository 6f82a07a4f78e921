// Every family of the default simulated machine opened and closed through
// libvorq, 10,000 times each: what a device keeps after its close would
// grow the process by the pair. The first 1,000 pairs settle the caches and
// pools; after them the process's resident size and the heap in use may
// grow by no more than a small bound (kBoundBytes), else the program fails.
//
// QUENDO_OPEN_CLOSE_PAIRS sets the pairs per family (default 10,000, at
// least twice the settling pairs); arguments name the families to run
// (their AliasNames; default all). QUENDO_OPEN_CLOSE_TIME_SCALE runs host
// time that many times real time (default 1): a Tremolux open waits out
// about 3 s of host time (bus resets, settling, the pauses of its read-back
// measurements), which the scale shortens. What no scale shortens is the
// simulation's own work, about a quarter of a second of CPU a pair: the
// unit's processor serving the sample interrupts of those measurements and
// the ECP handshakes, port access by port access. At 100 a Tremolux pair
// takes about 0.4 s, 10,000 pairs a little over an hour.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/clock.h"
#include "process_memory.h"
#include "road_machine.h"
#include "vorq/vorq.h"

namespace {

constexpr long kSettlingPairs = 1'000;
constexpr long kDefaultPairs = 10'000;
constexpr std::int64_t kBoundBytes = 1 << 20;

// The default store's AliasName of each family.
const char* const kFamilies[] = {"PciBoard", "Unit1",    "NetworkUnit", "Tremolux1",
                                 "Pelmora1", "Kelthorn1", "IsaBoard",    "VyxPCCard0"};

long pairsSetting() {
  const char* text = std::getenv("QUENDO_OPEN_CLOSE_PAIRS");
  const long pairs = text != nullptr ? std::atol(text) : kDefaultPairs;
  return pairs >= 2 * kSettlingPairs ? pairs : kDefaultPairs;
}

double timeScaleSetting() {
  const char* text = std::getenv("QUENDO_OPEN_CLOSE_TIME_SCALE");
  const double scale = text != nullptr ? std::atof(text) : 0.0;
  return scale > 0 ? scale : 1.0;
}

// `pairs` opens and closes of `name`; false, with the error, at the first
// that fails.
bool openAndClose(const char* name, long pairs, std::string& error) {
  for (long i = 0; i < pairs; ++i) {
    const LONG handle = vyxOpen(name);
    if (handle == VYX_INVALID_HANDLE) {
      LONG number = 0;
      vyxGetLastError(VYX_INVALID_HANDLE, &number);
      error = "open " + std::to_string(i) + " failed with error " + std::to_string(number);
      return false;
    }
    if (const LONG closed = vyxClose(handle)) {
      error = "close " + std::to_string(i) + " failed with error " + std::to_string(closed);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> families;
  for (int i = 1; i < argc; ++i) families.emplace_back(argv[i]);
  if (families.empty()) families = {std::begin(kFamilies), std::end(kFamilies)};
  const long pairs = pairsSetting();
  kernel::SetTimeScale(timeScaleSetting());
  road_bench::SimulatedMachine machine;
  if (!machine.error().empty()) {
    std::fprintf(stderr, "machine: %s\n", machine.error().c_str());
    return 2;
  }
  std::printf("%-12s %8s %14s %14s %12s\n", "family", "pairs", "resident_grew", "heap_grew", "bytes/pair");
  bool grew = false;
  for (const std::string& family : families) {
    const char* name = family.c_str();
    std::string error;
    if (!openAndClose(name, kSettlingPairs, error)) {
      std::printf("%-12s %s\n", name, error.c_str());
      grew = true;
      continue;
    }
    const std::int64_t resident = road_bench::ResidentBytes();
    const std::int64_t heap = road_bench::HeapInUse();
    if (!openAndClose(name, pairs - kSettlingPairs, error)) {
      std::printf("%-12s %s\n", name, error.c_str());
      grew = true;
      continue;
    }
    const std::int64_t residentGrew = road_bench::ResidentBytes() - resident;
    const std::int64_t heapGrew = road_bench::HeapInUse() - heap;
    const std::int64_t worst = std::max(residentGrew, heapGrew);
    std::printf("%-12s %8ld %14lld %14lld %12lld%s\n", name, pairs, static_cast<long long>(residentGrew),
                static_cast<long long>(heapGrew), static_cast<long long>(worst / (pairs - kSettlingPairs)),
                worst > kBoundBytes ? "  GREW" : "");
    std::fflush(stdout);
    grew = grew || worst > kBoundBytes;
  }
  return grew ? 1 : 0;
}
