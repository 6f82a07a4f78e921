// OutputChannelCore: the state and behaviour every output channel shares
// (its value, the Pxm2 jumper, range checks, its hardware channel, Update
// through the hardware API library, persistence). The channel class
// template (output_channel.h) holds one with its kind's row.
#pragma once

#include <atomic>

#include "analog_outputs/output_channel_kind.h"
#include "base/vyx_object.h"
#include "channels/scannable_core.h"
#include "quendo/persist.h"

namespace quendo {

class OutputChannelCore {
 public:
  OutputChannelCore(VyxObject& self, ScannableCore& scannable, const OutputChannelKind& kind) noexcept
      : self_(self), scannable_(scannable), kind_(kind) {}
  OutputChannelCore(const OutputChannelCore&) = delete;
  OutputChannelCore& operator=(const OutputChannelCore&) = delete;

  // After the base's Init: object type, units, the name from the channel
  // number ("Channel00" ...), not scannable, the kind's initial value.
  HRESULT Init() noexcept;

  HRESULT GetMinimum(FLOAT* minimum) noexcept;
  HRESULT GetMaximum(FLOAT* maximum) noexcept;
  HRESULT GetOutputValue(FLOAT* value) const noexcept;
  // An equal value or not a number: S_OK at once; outside the range: the
  // kind's range text (VYX_E_OUT_OF_RANGE).
  HRESULT PutOutputValue(FLOAT value) noexcept;
  HRESULT GetJumper(OutputRangeJumper* jumper) const noexcept;
  HRESULT PutJumper(OutputRangeJumper jumper) noexcept;
  // Writes the value to the hardware now (the handle held only meanwhile).
  HRESULT Update() noexcept;
  // The direct channels: the DAC their output's base channel names; the
  // cards' channels: the card's first hardware channel + Index - 1.
  LONG FetchVqxChannel() noexcept;

  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept;
  // The value is stored without the range test (a number only); a jumper
  // other than the two settings is refused.
  HRESULT ReadNode(IUnknown* node) noexcept;

 private:
  OutputRange Range() noexcept;
  HRESULT Report(HRESULT code, const char* text) const noexcept;
  HRESULT WriteCounts(LONG handle, LONG channel, LONG counts) const noexcept;
  HRESULT RewriteFirstChannel(LONG handle, LONG channel) noexcept;

  VyxObject& self_;
  ScannableCore& scannable_;
  const OutputChannelKind& kind_;
  std::atomic<FLOAT> value_{0.0f};
  std::atomic<LONG> jumper_{orjBipolar10};
};

}  // namespace quendo
