// What tells the analog-input expansion classes apart: one row per class
// (identity, AnalogInputType, module limit, channel count, channel
// collection). A new card is a row here and its channel class.
#pragma once

#include "com/guid.h"
#include "quendo/analog_io.h"

namespace quendo {

struct ExpansionKind {
  AnalogInputType type;
  LONG moduleLimit;
  LONG channelCount;  // channel numbers 0 .. count - 1
  // The class's channel collection, with `expansion` as its parent.
  HRESULT (*createChannels)(IUnknown* expansion, IInputChannels** channels) noexcept;
  // Channel `number` of the expansion's kind appended to `channels`.
  HRESULT (*addChannel)(IInputChannels* channels, LONG number, AnalogInputType type, DeviceType device) noexcept;
};

}  // namespace quendo
