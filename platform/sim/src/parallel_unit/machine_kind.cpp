// The machine-description kinds "pelmora" and "kelthorn": an older unit on
// a parallel port's cable.
#include <stdexcept>
#include <string>

#include "description_settings.h"
#include "sim/parallel_acq_unit.h"

namespace sim {
namespace {

constexpr std::uint64_t kLargestFifo = 1u << 20;

ParallelAcqUnitConfig unitConfig(const DeviceDescription& description) {
  ParallelAcqUnitConfig config;
  // Any kind other than the Kelthorn one is taken as Pelmora, so a further kind would need its own
  // case here.
  config.family = description.kind == kKelthornUnitKind ? ParallelAcqFamily::Kelthorn : ParallelAcqFamily::Pelmora;
  config.deviceType = static_cast<std::uint32_t>(settingNumber(description, "deviceType", config.deviceType, 255));
  config.fifoSamples = static_cast<std::size_t>(settingNumber(description, "fifo", config.fifoSamples, kLargestFifo));
  if (config.fifoSamples < 2) throw std::invalid_argument("fifo: at least 2 samples");
  // A Pelmora unit returns here, so cold-junction and thermocouple settings in its description
  // aren't read.
  if (config.family != ParallelAcqFamily::Kelthorn) return config;
  config.coldJunctionCelsius = settingDecimal(description, "coldJunction", config.coldJunctionCelsius);
  if (const std::optional<std::string> type = description.setting("type")) {
    // Only the length is checked here; FrontEnd's constructor refuses a letter that names no
    // thermocouple type.
    if (type->size() != 1) throw std::invalid_argument("type: one thermocouple letter, not \"" + *type + "\"");
    config.thermocouple = (*type)[0];
  }
  for (unsigned input = 0; input < config.thermocoupleCelsius.size(); ++input) {
    const std::string name = "celsius" + std::to_string(input);
    // An input without its celsius setting keeps the configuration's default; in FrontEnd, an
    // input with no temperature reads its channel's ordinary signal. The 0.0 is passed only once
    // the setting is known to exist.
    if (description.setting(name)) config.thermocoupleCelsius[input] = settingDecimal(description, name.c_str(), 0.0);
  }
  return config;
}

}  // namespace

std::unique_ptr<ParallelUnit> makeParallelAcqUnit(Machine& machine, ParallelPort& port,
                                                  const DeviceDescription& description) {
  (void)machine;
  (void)port;
  return std::make_unique<ParallelAcqUnit>(unitConfig(description));
}

}  // namespace sim
