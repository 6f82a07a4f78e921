// The hardware test of a configured device: the hardware API library is
// loaded by name for each run, the device opened by its AliasName, and the
// library's numbered self-tests run; names and results come back as the two
// columns the test page shows, or an error text when the device did not open
// (the driver's "LastError" when it left one).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace applet {

// The library the test loads, looked for beside this module.
inline constexpr char kHardwareLibraryName[] = "libvorq.so";

struct TestColumns {
  std::string names;
  std::string results;
  std::string error;
};

enum class TestKind { Resource, Fifo };

// `detected`: for a Tremolux unit, the type the unit reported (the caller
// stores it).
TestColumns runHardwareTest(const std::string& aliasName, std::int32_t code, TestKind kind,
                            const std::function<void(std::int32_t)>& detected = {});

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
