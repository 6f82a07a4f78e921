// The digital I/O card factory: the card class of a DigitalIOType.
#pragma once

#include "quendo/digital_io.h"

namespace quendo {

// A new card, not yet initialised, with one reference for the caller. An
// unknown type: VYX_E_NOT_SUPPORTED without text.
HRESULT CreateDigitalIOCard(DigitalIOType type, IDigitalIO** card) noexcept;

}  // namespace quendo
