// What tells the output expansion classes apart: one row per class (type,
// name, module limit, channels and their type, channel collection).
#pragma once

#include "quendo/analog_io.h"

namespace quendo {

struct AnalogOutputKind {
  AnalogOutputType type;
  const char16_t* name;
  LONG moduleLimit;
  LONG channelCount;
  OutputChannelType channelType;
  // The class's channel collection, with `expansion` as its parent.
  HRESULT (*createChannels)(IUnknown* expansion, IOutputChannels** channels) noexcept;
};

// A new output expansion of that type, not yet initialised, with one
// reference for the caller; another type: VYX_E_INVALID_VALUE, no text.
HRESULT CreateAnalogOutput(AnalogOutputType type, IAnalogOutput** output) noexcept;

}  // namespace quendo
