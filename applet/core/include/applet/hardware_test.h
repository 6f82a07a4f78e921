// The hardware test of a configured device: the hardware API library is
// loaded by name for each run, the device opened by its AliasName, and the
// library's numbered self-tests run; names and results come back as the two
// columns the test page shows, or an error text when the device did not open
// (the driver's "LastError" when it left one). A run may take its time (the
// FIFO test of a large unit minutes): it touches no window and no store, so
// it can run on a thread of its own; the library gives that thread its own
// handle, and nothing here needs an apartment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vorq/config_store/device_record.h"

namespace applet {

// The library the test loads, looked for beside this module.
inline constexpr char kHardwareLibraryName[] = "libvorq.so";

struct TestColumns {
  std::string names;
  std::string results;
  std::string error;
  // For a Tremolux unit, the type the unit reported (the caller stores it).
  std::optional<std::int32_t> detected;
};

enum class TestKind { Resource, Fifo };

// What a speed test's row shows for the rate it answered: the rate in
// `format` ("--> %7u samples/sec\r\n"), or, for 0 (a driver's answer when
// its measurement could not be made: no data, a unit too late), that the
// test failed; never a measurement that was not made.
std::string speedText(const char* format, std::uint32_t rate);

// `openReason`: said after "Could not open device." when the device does not
// open and its driver left no reason of its own.
TestColumns runHardwareTest(const std::string& aliasName, std::int32_t code, TestKind kind,
                            const std::string& openReason = {});

// Why a device may not open on the running system that the driver cannot
// say itself (empty when there is nothing to add): a 9x system has no
// network transport, and the VxD of a Tremolux or Pelmora/2000 unit drives
// the first parallel port only.
std::string openFailureReason(const vorq::config_store::DeviceRecord& device);

// A unit reached through a network unit (its parent is not the computer).
bool behindNetworkUnit(const vorq::config_store::DeviceRecord& device);

// The unit's FIFO size (vyxGetInfo item 51); nullopt when it cannot be read.
std::optional<std::uint32_t> readFifoSize(const std::string& aliasName);

// What the user is asked before the run.
std::string fifoTestQuestion(std::uint32_t fifoSize);
std::string resourceTestQuestion(std::int32_t code);

// The driver service of the device's family, which the test restarts
// first; empty for PC cards and unknown codes.
std::string familyServiceOf(std::int32_t code);

bool isTremoluxCode(std::int32_t code);

}  // namespace applet
