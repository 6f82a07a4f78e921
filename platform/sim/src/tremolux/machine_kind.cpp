// The machine-description kinds "tremolux" (a unit on a parallel port's
// cable) and "tremoluxnet" (the same unit as a network peer). Settings:
// model (512, 512H, 516 or 516E; default 516), identification (the main
// image's card identification, default the model's), firmware (the monitor's
// firmware field), origin (first free program address), option (the
// identification of an option card on the main unit), calibratedwithoption
// (true: the main image keeps a copy of that card's header, the system was
// calibrated with it; default false); the network kind also address, pair
// and host as the other network units take them. Expansion modules are parts
// of kind "module": bank (1..8), identification, option (the option card's
// identification, default none) and calibratedwithoption (the same for the
// module and its card, default false); a bridge
// module (identification 494 or 4590) also level and offset, the signed
// converter codes it drives when asked for its bridge level or offset
// (default 0). The external TTL trigger input (sim::TremoluxTtlSignal):
// ttlhigh (true or false, its level before its first edge, default low),
// ttledges (the times of its edges in ns from each arm, ascending,
// separated by blanks or commas; default none) and ttlperiod (ns; the
// edges repeat every period; default 0, once).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "description_settings.h"
#include "sim/machine.h"
#include "sim/tremolux.h"

namespace sim {
namespace {

struct ModelName {
  const char* name;
  TremoluxModel model;
};
constexpr std::array kModels = {ModelName{"512", TremoluxModel::T512}, ModelName{"512H", TremoluxModel::T512H},
                                ModelName{"516", TremoluxModel::T516}, ModelName{"516E", TremoluxModel::T516E}};

TremoluxModel model(const DeviceDescription& description) {
  const std::string text = description.setting("model").value_or("516");
  for (const ModelName& m : kModels)
    if (text == m.name) return m.model;
  throw std::invalid_argument("setting model \"" + text + "\" is not one of 512, 512H, 516, 516E");
}

// A signed converter code (-32,768..32,767); 0 when absent.
std::int16_t converterCode(const DeviceDescription& description, const char* name) {
  const double value = settingDecimal(description, name, 0);
  if (value != std::trunc(value) || value < INT16_MIN || value > INT16_MAX)
    throw std::invalid_argument(std::string("setting ") + name + " \"" + description.setting(name).value_or("") +
                                "\" is not a converter code from -32768 to 32767");
  return static_cast<std::int16_t>(value);
}

constexpr std::uint64_t kLongestTtlNs = 1'000'000'000'000;  // 1,000 s

TremoluxTtlSignal ttlSignal(const DeviceDescription& description) {
  TremoluxTtlSignal signal;
  signal.high = settingFlag(description, "ttlhigh", false);
  signal.periodNs = static_cast<std::int64_t>(settingNumber(description, "ttlperiod", 0, kLongestTtlNs));
  const std::string text = description.setting("ttledges").value_or("");
  std::string blanks = text;
  std::replace(blanks.begin(), blanks.end(), ',', ' ');
  std::istringstream words(blanks);
  for (std::string word; words >> word;) {
    std::uint64_t ns = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), ns);
    if (error != std::errc{} || end != word.data() + word.size() || ns > kLongestTtlNs)
      throw std::invalid_argument("setting ttledges \"" + text + "\" is not a list of times in ns from 0 to " +
                                  std::to_string(kLongestTtlNs));
    signal.edgesNs.push_back(static_cast<std::int64_t>(ns));
  }
  if (const std::string problem = signal.problem(); !problem.empty())
    throw std::invalid_argument("settings ttledges \"" + text + "\" and ttlperiod: " + problem);
  return signal;
}

TremoluxConfig unitConfig(const DeviceDescription& description) {
  TremoluxConfig config;
  config.model = model(description);
  config.identification = static_cast<std::uint32_t>(settingNumber(description, "identification", 0, 0xFFFFFF));
  config.firmwareField =
      static_cast<std::uint16_t>(settingNumber(description, "firmware", config.firmwareField, 0x3FFF));
  config.programOrigin =
      static_cast<std::uint16_t>(settingNumber(description, "origin", config.programOrigin, 0x3FFF));
  config.optionIdentification = static_cast<std::uint32_t>(settingNumber(description, "option", 0, 0xFFFFFF));
  config.systemCalibratedWithOption = settingFlag(description, "calibratedwithoption", false);
  return config;
}

std::unique_ptr<Tremolux> makeUnit(const DeviceDescription& description) {
  auto unit = std::make_unique<Tremolux>(unitConfig(description));
  unit->setTtlInput(ttlSignal(description));
  for (const DeviceDescription& part : description.parts) {
    if (part.kind != "module") throw std::invalid_argument("a Tremolux unit holds modules, not \"" + part.kind + "\"");
    TremoluxModule module;
    module.bank = static_cast<unsigned>(settingNumber(part, "bank", 1, 8));
    module.identification = static_cast<std::uint32_t>(settingNumber(part, "identification", 0, 0xFFFFFF));
    module.optionIdentification = static_cast<std::uint32_t>(settingNumber(part, "option", 0, 0xFFFFFF));
    module.bridgeLevel = converterCode(part, "level");
    module.bridgeOffset = converterCode(part, "offset");
    module.type25Levels = {static_cast<std::uint8_t>(settingNumber(part, "level1", 0, 0xFF)),
                           static_cast<std::uint8_t>(settingNumber(part, "level2", 0, 0xFF))};
    module.type25Status = static_cast<std::uint8_t>(settingNumber(part, "status", 0, 0xFF));
    module.calibratedWithOption = settingFlag(part, "calibratedwithoption", false);
    unit->fitModule(module);
  }
  return unit;
}

}  // namespace

std::unique_ptr<ParallelUnit> makeTremoluxUnit(Machine& machine, ParallelPort& port, const DeviceDescription& description) {
  (void)machine;
  (void)port;
  return makeUnit(description);
}

std::unique_ptr<DeviceModel> makeTremoluxNetwork(Machine& machine, const DeviceDescription& description) {
  NetworkUnitConfig network;
  network.address = settingAddress(description, "address");
  network.hostAddress = settingAddress(description, "host");
  network.portPairIndex = static_cast<std::uint32_t>(settingNumber(description, "pair", 1, 7766));  // ports stay below 65,536
  auto unit = makeUnit(description);
  // Served by one process of those that build it; a port that cannot be
  // had leaves the unit offline, not the machine unbuilt.
  machine.serveNetworkUnit(network, [&](std::string* why) { return unit->startNetwork(network, why); });
  return unit;
}

}  // namespace sim
