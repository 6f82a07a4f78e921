// The machine-description kind "ostraneisa": the Ostrane ISA board.
#include <stdexcept>
#include <string>

#include "description_settings.h"
#include "sim/isa_board.h"

namespace sim {

std::unique_ptr<DeviceModel> makeOstraneIsaBoard(Machine& machine, const DeviceDescription& description) {
  OstraneIsaConfig config;
  config.base = static_cast<std::uint16_t>(settingNumber(description, "base", config.base, 0xFFFF));
  config.irq = static_cast<std::uint32_t>(settingNumber(description, "irq", config.irq, Bus::kInterruptLines - 1));
  // The word "none" is tested first because the other branch reads dma as a number.
  if (description.setting("dma") == "none") {
    config.dmaChannel.reset();
  } else {
    // The dereference relies on OstraneIsaConfig starting out with a DMA channel.
    config.dmaChannel = static_cast<std::uint32_t>(settingNumber(description, "dma", *config.dmaChannel, 7));
  }
  config.fifoSamples = static_cast<std::size_t>(settingNumber(description, "fifo", config.fifoSamples, 1u << 20));
  config.dacFifoWords = static_cast<std::size_t>(settingNumber(description, "dacFifo", config.dacFifoWords, 32768));
  // The upper limits went to settingNumber; this lower one is checked here, after both sizes are
  // known. Machine's constructor catches the exception and puts the device's number and kind in
  // front of the text.
  if (config.fifoSamples < 2 || config.dacFifoWords < 2) throw std::invalid_argument("fifo and dacFifo: at least 2");
  return std::make_unique<OstraneIsaBoard>(machine.bus(), config);
}

}  // namespace sim
