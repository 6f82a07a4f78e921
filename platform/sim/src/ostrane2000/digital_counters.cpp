#include "digital_counters.h"

namespace sim::ostrane2000 {

std::size_t DigitalCounters::index(bool expansion, unsigned port) {
  return expansion ? kBoardPorts + port % kExpansionPorts : port % kBoardPorts;
}

void DigitalCounters::writeDioControl(std::uint16_t value) {
  switch (value) {
    case kDioBoardBank: expansionBank_ = false; break;
    case kDioExpansionBank: expansionBank_ = true; break;
    case kDioHsioInput: highSpeedOutput_ = false; break;
    case kDioHsioOutput: highSpeedOutput_ = true; break;
    default: break;
  }
}

std::uint16_t DigitalCounters::readPort(unsigned n) const {
  if (!expansionBank_ && n >= kBoardPorts) return 0xFFFF;
  const std::size_t at = index(expansionBank_, n);
  return inputs_[at].value_or(written_[at]);
}

void DigitalCounters::writePort(unsigned n, std::uint16_t value) {
  if (!expansionBank_ && n >= kBoardPorts) return;
  written_[index(expansionBank_, n)] = value;
}

void DigitalCounters::writeControl(std::uint16_t value) {
  control_.push_back(value);
  if (control_.size() > kHistoryLimit) control_.pop_front();
}

void DigitalCounters::setPortInput(bool expansion, unsigned port, std::optional<std::uint16_t> value) {
  inputs_[index(expansion, port)] = value;
}

std::uint16_t DigitalCounters::portOutput(bool expansion, unsigned port) const {
  return written_[index(expansion, port)];
}

}  // namespace sim::ostrane2000
