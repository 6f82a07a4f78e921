// The machine-description kind "ostrane2000".
#include <limits>
#include <stdexcept>
#include <string>

#include "sim/ostrane2000.h"

namespace sim {

namespace {

std::uint64_t number(const DeviceDescription& description, const char* name, std::uint64_t fallback,
                     std::uint64_t maximum) {
  const std::optional<std::string> text = description.setting(name);
  if (!text) return fallback;
  std::size_t used = 0;
  std::uint64_t value = 0;
  try {
    value = std::stoull(*text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text->size() || (*text)[0] == '-' || value > maximum)
    throw std::invalid_argument(std::string("setting ") + name + " \"" + *text + "\" is not a number from 0 to " +
                                std::to_string(maximum));
  return value;
}

bool flag(const DeviceDescription& description, const char* name) {
  const std::optional<std::string> text = description.setting(name);
  if (!text || *text == "false" || *text == "0") return false;
  if (*text == "true" || *text == "1") return true;
  throw std::invalid_argument(std::string("setting ") + name + " \"" + *text + "\" is not true or false");
}

}  // namespace

std::unique_ptr<DeviceModel> makeOstrane2000(Machine& machine, const DeviceDescription& description) {
  Ostrane2000Config config;
  config.address.bus = static_cast<std::uint8_t>(number(description, "bus", 0, 255));
  config.address.device = static_cast<std::uint8_t>(number(description, "slot", config.address.device, 31));
  config.serialNumber = static_cast<std::uint32_t>(
      number(description, "serial", config.serialNumber, std::numeric_limits<std::uint32_t>::max()));
  config.model = static_cast<int>(number(description, "model", 0, ostrane2000::kModels - 1));
  config.compactPci = flag(description, "cpci");
  config.interruptLine = static_cast<std::uint8_t>(number(description, "irq", config.interruptLine, 255));
  auto board = std::make_unique<Ostrane2000Board>(machine.bus(), config);
  for (const CardDescription& card : description.cards) board->fitCard(card);
  return board;
}

}  // namespace sim
