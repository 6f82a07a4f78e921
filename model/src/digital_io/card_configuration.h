// The card kinds' write of their ports' directions, which runs before a
// port access whenever a port is marked for it (_IIntDigitalIO::SetConfiguration).
#pragma once

#include "base/vyx_object.h"
#include "digital_io/digital_io_kind.h"

namespace quendo {

struct CardSetup {
  const DigitalIOKind& kind;
  VyxObject& card;
  IPorts* ports;
  LONG baseChannel;  // the card's base hardware channel
  LONG cfgPort;      // the port code of the configuration write
  DeviceType device;
};

// Kinds without a configuration write answer S_OK at once. A refused step
// ends the sequence with VYX_E_SETUP_FAILED and the kind's text; the ports
// stay marked, so the next access tries again.
HRESULT WriteCardConfiguration(const CardSetup& setup) noexcept;

}  // namespace quendo
