// The channels of the Kelthorn unit's two input blocks: the single-ended
// block's voltage channels (the cold-junction sensor, channel 16, among
// them) and the differential block's thermocouple or voltage channels with
// the sensor as channel 8.
#pragma once

#include "cards/card_channel.h"
#include "quendo/kelthorn.h"

namespace quendo {

class KthAnalogSEChannel final : public CardChannel<IKthAnalogSEChannel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_KthAnalogSEChannel; }
  HRESULT Init() override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;

 protected:
  std::span<const ChannelField> Fields() const override { return {}; }
  FlagRule Flags() const override { return FlagRule::Range; }
};

// Selecting a thermocouple type switches the channel to temperatures, a
// voltage range to volts.
class KthAnalogDEChannel final : public CardChannel<IKthAnalogDEChannel> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_KthAnalogDEChannel; }
  HRESULT Init() override;
  HRESULT put_SelectedRange(IRange* range) override;
  HRESULT FetchScanFlags(LONG* flags) override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;

 protected:
  std::span<const ChannelField> Fields() const override { return {}; }
  FlagRule Flags() const override { return FlagRule::Range; }

 private:
  HRESULT UseUnits(bool temperature);
};

}  // namespace quendo
