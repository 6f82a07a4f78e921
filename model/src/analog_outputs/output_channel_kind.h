// What tells the output channel classes apart: one row per class (its
// identities for reports, its range, the library calls of its Update and
// their failure texts). The direct channel, the Pxm2 and the Pxm5 channel
// are rows of one table (output_channel_kinds.cpp).
#pragma once

#include "com/guid.h"
#include "quendo/analog_io.h"
#include "quendo/enums_cards.h"

namespace quendo {

struct OutputRange {
  FLOAT minimum = 0.0f;
  FLOAT maximum = 0.0f;
};

struct OutputChannelKind {
  OutputChannelType type;
  const CLSID& classId;  // failures are reported for the class and its own interface
  const IID& iid;
  FLOAT initialValue;
  // vyxSetOutputMode/vyxWriteOutput's output type: 0 the device's DACs, 1 a card's.
  LONG outputType;
  // vyxSelectExpansionBank's bank type before each write, -1 for none; the
  // bank is that of the channel itself or of the card's first channel.
  LONG bankType;
  bool bankOfFirstChannel;
  const char* bankFailure;
  const char* modeFailure;
  const char* writeFailure;
  // The range on that device with that jumper, and the text that refuses a
  // value outside it.
  OutputRange (*range)(DeviceType device, LONG jumper) noexcept;
  const char* (*rangeText)(DeviceType device, LONG jumper) noexcept;
  // The cards: the value their first channel was last updated to, kept by
  // the card (its LastUpdatedValue); after any other channel's update the
  // first channel is written again with it. Null for the direct channel.
  HRESULT (*storeFirstValue)(IUnknown* card, FLOAT value) noexcept;
  // S_FALSE before the first channel's first update.
  HRESULT (*fetchFirstValue)(IUnknown* card, FLOAT* value) noexcept;
};

extern const OutputChannelKind kDirectAOChannelKind;
extern const OutputChannelKind kPxm2ChannelKind;
extern const OutputChannelKind kPxm5ChannelKind;

// The counts a 16-bit converter takes for `value` on `range`:
// (value - minimum) x 65535 / (maximum - minimum), truncated toward zero.
// False, with *counts untouched, for a value outside the range or not a number.
bool OutputCounts(FLOAT value, const OutputRange& range, LONG* counts) noexcept;

// The Pxm2 jumper settings; anything else is refused.
bool IsOutputRangeJumper(LONG jumper) noexcept;

}  // namespace quendo
