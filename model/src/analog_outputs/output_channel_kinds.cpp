/*
 * Three constant rows hold the numbers, texts and function pointers by which the shared channel
 * code acts as a direct, a Pxm2 or a Pxm5 channel. In each row the range function and the text
 * function branch on the same condition, so a refusal quotes the limits that were applied.
 * OutputCounts turns a value within such a range into converter counts, and IsOutputRangeJumper
 * tells which settings the Pxm2 row knows.
 */
#include "analog_outputs/output_channel_kind.h"

#include "com/com_ptr.h"
#include "errors/device_types.h"

namespace quendo {
namespace {

constexpr LONG kDeviceOutputs = 0;
constexpr LONG kCardOutputs = 1;
constexpr LONG kNoBank = -1;
constexpr LONG kPxm2Bank = 3;
constexpr LONG kPxm5Bank = 2;

// Only the board decides here; the jumper argument is there to fit the row's function pointer.
OutputRange DirectRange(DeviceType device, LONG) noexcept {
  return IsOstrane2000Board(device) ? OutputRange{-10.0f, 10.0f} : OutputRange{0.0f, 5.0f};
}
const char* DirectRangeText(DeviceType device, LONG) noexcept {
  return IsOstrane2000Board(device) ? "Output value must be between -10.0 V and 10.0 V."
                                    : "Output value must be between -0.0 V and 5.0 V.";
}

// Every setting but orjBipolar10 falls through to the 5 V range, so this function does not itself
// detect an invalid jumper.
OutputRange Pxm2Range(DeviceType, LONG jumper) noexcept {
  return jumper == orjBipolar10 ? OutputRange{-10.0f, 10.0f} : OutputRange{-5.0f, 5.0f};
}
const char* Pxm2RangeText(DeviceType, LONG jumper) noexcept {
  return jumper == orjBipolar10 ? "Output value must be between -10.0V and 10.0V -- or change jumper setting."
                                : "Output value must be between -5.0V and 5.0V -- or change jumper setting.";
}

OutputRange Pxm5Range(DeviceType, LONG) noexcept { return {4.0f, 20.0f}; }
const char* Pxm5RangeText(DeviceType, LONG) noexcept { return "Output value must be between 4.0 mA and 20.0 mA."; }

// Card is the interface that carries LastUpdatedValue, so one template serves both card rows. A
// card that does not answer it returns the QueryInterface failure and nothing is stored.
template <class Card>
HRESULT StoreFirstValue(IUnknown* card, FLOAT value) noexcept {
  CComPtr<Card> face;
  RETURN_IF_FAILED(card->QueryInterface(Card::iid, reinterpret_cast<void**>(&face)));
  return face->put_LastUpdatedValue(value);
}

template <class Card>
HRESULT FetchFirstValue(IUnknown* card, FLOAT* value) noexcept {
  CComPtr<Card> face;
  RETURN_IF_FAILED(card->QueryInterface(Card::iid, reinterpret_cast<void**>(&face)));
  return face->get_LastUpdatedValue(value);
}

}  // namespace

// With kNoBank there is no bank text, and with no card there are no first-value functions: a
// caller must test these pointers before use.
const OutputChannelKind kDirectAOChannelKind = {
    octDirect, CLSID_DirectAOChannel, IDirectAOChannel::iid, 2.5f, kDeviceOutputs, kNoBank, false,
    nullptr, "Error setting output mode of AO channel.", "Error writing the output value of AO channel.",
    DirectRange, DirectRangeText, nullptr, nullptr};

const OutputChannelKind kPxm2ChannelKind = {
    octPxm2, CLSID_Pxm2Channel, IPxm2Channel::iid, 2.5f, kCardOutputs, kPxm2Bank, false,
    "Failed to set bank of Pxm2 channel.", "Failed to set output mode of Pxm2 channel.",
    "Failed to set output value of Pxm2 channel.", Pxm2Range, Pxm2RangeText,
    StoreFirstValue<_IIntPxm2>, FetchFirstValue<_IIntPxm2>};

const OutputChannelKind kPxm5ChannelKind = {
    octPxm5, CLSID_Pxm5Channel, IPxm5Channel::iid, 10.0f, kCardOutputs, kPxm5Bank, true,
    "Failed to set bank of Pxm5 channel.", "Failed to set output mode of Pxm5 channel.",
    "Failed to set output value of Pxm5 channel.", Pxm5Range, Pxm5RangeText,
    StoreFirstValue<_IIntPxm5>, FetchFirstValue<_IIntPxm5>};

bool OutputCounts(FLOAT value, const OutputRange& range, LONG* counts) noexcept {
  // Checked first: converting a value outside the range (or not a number)
  // to an integer would be undefined.
  if (!(value >= range.minimum && value <= range.maximum) || !(range.maximum > range.minimum)) return false;
  // On 0 to 5 V, 2.5 gives 2.5 x 65535 / 5 = 32767.5, stored as 32767; 5.0 gives 65535, the
  // largest count.
  const double span = static_cast<double>(range.maximum) - range.minimum;
  *counts = static_cast<LONG>((static_cast<double>(value) - range.minimum) * 65535.0 / span);
  return true;
}

bool IsOutputRangeJumper(LONG jumper) noexcept { return jumper == orjBipolar5 || jumper == orjBipolar10; }

}  // namespace quendo
