// The machine-description kind "pccard": an analog-input PC card in a socket.
#include <stdexcept>
#include <string>

#include "description_settings.h"
#include "sim/pc_card.h"

namespace sim {

std::unique_ptr<DeviceModel> makePcCard(Machine& machine, const DeviceDescription& description) {
  PcCardConfig config;
  config.socket = static_cast<unsigned>(settingNumber(description, "socket", config.socket, 3));
  config.deviceType = static_cast<unsigned>(settingNumber(description, "type", config.deviceType, 10));
  if (config.deviceType != 9 && config.deviceType != 10) throw std::invalid_argument("type: 9 or 10");
  config.model = static_cast<std::uint16_t>(settingNumber(description, "model", config.model, 0xFFFF));
  config.base = static_cast<std::uint16_t>(settingNumber(description, "base", config.base, 0xFFF8));
  config.irq = static_cast<std::uint32_t>(settingNumber(description, "irq", config.irq, Bus::kInterruptLines - 1));
  config.fifoSamples = static_cast<std::size_t>(settingNumber(description, "fifo", config.fifoSamples, 1u << 16));
  if (config.fifoSamples < 2) throw std::invalid_argument("fifo: at least 2");
  auto card = std::make_unique<PcCard>(machine.bus(), config);
  for (unsigned input = 0; input < PcCard::kInputs; ++input) {
    const std::optional<std::string> volts = description.setting("volts" + std::to_string(input));
    if (!volts) continue;
    std::size_t used = 0;
    const double value = std::stod(*volts, &used);
    if (used != volts->size() || !(value >= -10.0 && value <= 10.0)) {
      throw std::invalid_argument("volts" + std::to_string(input) + ": a number from -10 to 10");
    }
    card->setInputVolts(input, value);
  }
  return card;
}

}  // namespace sim
