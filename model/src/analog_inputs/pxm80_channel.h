// The channels of the Pxm80 sixteen-channel voltage card: seven ranges, or
// thirteen on the /2000 boards and units, with the card's gain codes.
#pragma once

#include "analog_inputs/input_channel.h"
#include "quendo/cards_pxm.h"

namespace quendo {

class Pxm80Channel final : public InputChannel<IPxm80Channel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Pxm80Channel; }
  HRESULT Init() override;
  HRESULT FetchGainCode(LONG* code) override;
  // The gain factor is the gain of the channel's code.
  HRESULT FetchGain(FLOAT* gain) override { return FetchGainMultiplier(gain); }

 protected:
  std::span<const FLOAT> GainsByCode() override;
};

}  // namespace quendo
