/*
 * Holds the value and range jumper of one output channel and writes the value to the hardware. A
 * put only stores the value; Update converts it to counts for the current range, takes the handle
 * from the device two parents up, writes, and gives the handle back. On kinds that keep a first
 * value, updating channel 1 stores its value with the card, and updating another channel writes
 * channel 1 again afterwards. The range depends on the device type and the jumper, so it is worked
 * out afresh at each use.
 */
#include "analog_outputs/output_channel_core.h"

#include <algorithm>

#include <cmath>
#include <new>
#include <string>

#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "devices/hardware_api.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

constexpr LONG kDirectValues = 0;  // vyxSetOutputMode: direct values, no waveform
constexpr char kBadJumper[] = "Invalid Pxm2 OutputRangeJumper -- must be orjBipolar5 or orjBipolar10.";

// The DAC a direct output's base channel names.
LONG DirectDac(LONG baseChannel) noexcept {
  switch (baseChannel) {
    case dbcVyxDirectOutput1: return 1;
    case dbcVyxDirectOutput2: return 2;
    case dbcVyxDirectOutput3: return 3;
    default: return 0;
  }
}

// Pads to two digits: 7 gives Channel07 and 12 gives Channel12.
std::u16string ChannelName(LONG number) {
  std::u16string name = u"Channel";
  if (number < 10) name += u'0';
  for (const char digit : std::to_string(number)) name += static_cast<char16_t>(digit);
  return name;
}

}  // namespace

HRESULT OutputChannelCore::Report(HRESULT code, const char* text) const noexcept {
  return ReportModelError(code, kind_.classId, kind_.iid, text);
}

// The name is built from the channel number, which must be set by then; OutputChannel::Init puts
// it back after the base's reset. The starting value is only stored, not written to the hardware.
HRESULT OutputChannelCore::Init() noexcept {
  self_.SetObjectType(otOutputChannel);
  scannable_.SetEngrUnitsUnchecked(utVolts);
  LONG number = 0;
  RETURN_IF_FAILED(scannable_.GetChannelNumber(&number));
  try {
    RETURN_IF_FAILED(self_.SetName(ChannelName(number)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  scannable_.SetScannable(false);
  value_ = kind_.initialValue;
  jumper_ = orjBipolar10;
  return S_OK;
}

// ---- values and ranges ----

OutputRange OutputChannelCore::Range() noexcept { return kind_.range(scannable_.FetchDeviceType(), jumper_); }

HRESULT OutputChannelCore::GetMinimum(FLOAT* minimum) noexcept {
  return Deliver(minimum, Range().minimum);
}

HRESULT OutputChannelCore::GetMaximum(FLOAT* maximum) noexcept {
  return Deliver(maximum, Range().maximum);
}

HRESULT OutputChannelCore::GetOutputValue(FLOAT* value) const noexcept {
  return Deliver(value, value_);
}

HRESULT OutputChannelCore::PutOutputValue(FLOAT value) noexcept {
  // Putting the stored value again succeeds without a range test, even if a jumper change has
  // since left it outside the range. Not a number equals nothing, itself included, so it goes on
  // to the test.
  if (value == value_.load()) return S_OK;
  // Not a number is outside every range, as the loader finds it.
  const OutputRange range = Range();
  if (!(value >= range.minimum && value <= range.maximum))
    return Report(VYX_E_OUT_OF_RANGE, kind_.rangeText(scannable_.FetchDeviceType(), jumper_));
  value_ = value;
  return S_OK;
}

HRESULT OutputChannelCore::GetJumper(OutputRangeJumper* jumper) const noexcept {
  return Deliver(jumper, static_cast<OutputRangeJumper>(jumper_.load()));
}

HRESULT OutputChannelCore::PutJumper(OutputRangeJumper jumper) noexcept {
  if (jumper == jumper_.load()) return S_OK;
  if (!IsOutputRangeJumper(jumper)) return Report(VYX_E_INVALID_VALUE, kBadJumper);
  // The stored value is not tested against the new range; Update tests it.
  jumper_ = jumper;
  return S_OK;
}

// ---- the hardware ----

LONG OutputChannelCore::FetchVqxChannel() noexcept {
  const CComPtr<IAnalogOutput> expansion = self_.ParentAs<IAnalogOutput>();
  // 0 is the answer when no channel can be found: no parent, a failed call, or a base channel that
  // DirectDac does not know.
  if (!expansion) return 0;
  if (kind_.type == octDirect) {
    DeviceBaseChannel base = dbcUnknown;
    if (FAILED(expansion->get_BaseChannel(&base))) return 0;
    return DirectDac(base);
  }
  CComPtr<_IIntAnalogOutput> card;
  LONG first = 0;
  if (FAILED(expansion.QueryInterface(&card)) || FAILED(card->get_VqxChannel(&first))) return 0;
  // Ids count from 1: on a card whose first channel is 20, the channel with id 3 is 22.
  return first + self_.Id() - 1;
}

// Writes the counts only if the mode was set, unlike RewriteFirstChannel, which makes both calls
// regardless. A non-zero return from the hardware is a failure.
HRESULT OutputChannelCore::WriteCounts(LONG handle, LONG channel, LONG counts) const noexcept {
  const HardwareApi& api = Hardware();
  if (api.vyxSetOutputMode(handle, kind_.outputType, channel, kDirectValues) != 0)
    return Report(VYX_E_OUTPUT_UPDATE, kind_.modeFailure);
  if (api.vyxWriteOutput(handle, kind_.outputType, channel, counts) != 0)
    return Report(VYX_E_OUTPUT_UPDATE, kind_.writeFailure);
  return S_OK;
}

// The card's first channel again, with the counts of the value it was last
// updated to on its own range; nothing before its first update.
HRESULT OutputChannelCore::RewriteFirstChannel(LONG handle, LONG channel) noexcept {
  const CComPtr<IAnalogOutput> card = self_.ParentAs<IAnalogOutput>();
  if (!card) return VYX_E_NULL_POINTER;
  FLOAT last = 0.0f;
  const HRESULT kept = kind_.fetchFirstValue(card, &last);
  // A success other than S_OK means there is nothing to rewrite, so a plain SUCCEEDED test would
  // not do here.
  if (kept != S_OK) return FAILED(kept) ? kept : S_OK;
  CComPtr<IOutputChannels> channels;
  RETURN_IF_FAILED(card->get_Channels(&channels));
  CComPtr<IOutputChannel> first;
  RETURN_IF_FAILED(channels->get_Item(1, &first));
  OutputRange range;
  // The limits are asked of channel 1 itself: its jumper can differ from this channel's, and the
  // same value then has different counts.
  RETURN_IF_FAILED(first->get_Minimum(&range.minimum));
  RETURN_IF_FAILED(first->get_Maximum(&range.maximum));
  LONG counts = 0;
  if (!OutputCounts(last, range, &counts)) return Report(VYX_E_OUT_OF_RANGE, kind_.writeFailure);
  // Both calls are made; the first failure is the answer.
  const HardwareApi& api = Hardware();
  HRESULT result = S_OK;
  if (api.vyxSetOutputMode(handle, kind_.outputType, channel, kDirectValues) != 0)
    result = Report(VYX_E_OUTPUT_UPDATE, kind_.modeFailure);
  if (api.vyxWriteOutput(handle, kind_.outputType, channel, counts) != 0) {
    const HRESULT written = Report(VYX_E_OUTPUT_UPDATE, kind_.writeFailure);
    if (SUCCEEDED(result)) result = written;
  }
  return result;
}

HRESULT OutputChannelCore::Update() noexcept {
  return com::Guarded(kind_.classId, kind_.iid, [&]() -> HRESULT {
    // One copy serves both the conversion and storeFirstValue, so a put from another thread can't
    // make the card remember a value that was not written.
    const FLOAT value = value_;
    LONG counts = 0;
    // A loaded value or one left behind by a jumper change may lie outside
    // the range: it is refused before any conversion.
    if (!OutputCounts(value, Range(), &counts))
      return Report(VYX_E_OUT_OF_RANGE, kind_.rangeText(scannable_.FetchDeviceType(), jumper_));
    const CComPtr<IVyxBase> expansion = self_.ParentAs<IVyxBase>();
    if (!expansion) return VYX_E_NULL_POINTER;
    CComPtr<IVyxBase> parent;
    RETURN_IF_FAILED(expansion->get_Parent(&parent));
    if (!parent) return VYX_E_NULL_POINTER;
    CComPtr<_IIntDevice> device;
    RETURN_IF_FAILED(parent.QueryInterface(&device));
    LONG handle = 0;
    RETURN_IF_FAILED(device->GetVqxHandle(&handle));
    // The writing sits in a lambda so that each early return in it still comes to
    // ReleaseVqxHandle.
    const HRESULT written = [&]() -> HRESULT {
      const LONG channel = FetchVqxChannel();
      const LONG index = self_.Id();
      // Undoes the sum in FetchVqxChannel: channel 22 with id 3 gives 22 - 3 + 1 = 20.
      const LONG firstChannel = channel - index + 1;
      // A negative bank type marks a kind that selects no bank. For the others the selection comes
      // before the mode and the counts are written.
      if (kind_.bankType >= 0) {
        const LONG bankChannel = kind_.bankOfFirstChannel ? firstChannel : channel;
        if (Hardware().vyxSelectExpansionBank(handle, bankChannel, kind_.bankType) != 0)
          return Report(VYX_E_OUTPUT_UPDATE, kind_.bankFailure);
      }
      RETURN_IF_FAILED(WriteCounts(handle, channel, counts));
      if (!kind_.storeFirstValue) return S_OK;
      // Stored only once the hardware has taken the value, so a failed write leaves the earlier
      // one for later rewrites.
      if (index == 1) return kind_.storeFirstValue(expansion, value);
      return RewriteFirstChannel(handle, firstChannel);
    }();
    const HRESULT released = device->ReleaseVqxHandle();
    // A write failure outweighs the result of the release, which counts only after a good write.
    return FAILED(written) ? written : released;
  });
}

// ---- persistence ----

HRESULT OutputChannelCore::WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept {
  RETURN_IF_FAILED(scannable_.WriteNode(document, node));
  return com::Guarded(kind_.classId, IQvnPersist::iid, [&]() -> HRESULT {
    HRESULT hr = WriteKeyProperty(*node, pkOutputChannelType, CComVariant(static_cast<LONG>(kind_.type)));
    if (SUCCEEDED(hr)) hr = WriteKeyProperty(*node, pkValue, CComVariant(value_.load()));
    if (SUCCEEDED(hr) && kind_.type == octPxm2)
      hr = WriteKeyProperty(*node, pkOutputRangeJumper, CComVariant(jumper_.load()));
    // The node is already in the caller's pointer, so a failure has to release it and clear the
    // pointer, or the caller would be left with a half-written node.
    if (FAILED(hr)) {
      (*node)->Release();
      *node = nullptr;
    }
    return hr;
  });
}

HRESULT OutputChannelCore::ReadNode(IUnknown* node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(scannable_.ReadNode(node));
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  const SavedElement saved(own, kind_.classId, kind_.iid);
  // An element of another channel type is refused before its jumper or value is taken over.
  RETURN_IF_FAILED(saved.Expect(pkOutputChannelType, kind_.type));
  if (kind_.type == octPxm2) {
    RETURN_IF_FAILED(saved.Apply<LONG>(pkOutputRangeJumper, SavedDomain::Any(), [&](LONG jumper) {
      if (!IsOutputRangeJumper(jumper)) return VYX_E_INVALID_VALUE;
      jumper_ = jumper;
      return S_OK;
    }));
  }
  // The value is stored without writing the hardware. The jumper may have
  // changed after it was set, so any range of the channel's kind holds it.
  const DeviceType device = scannable_.FetchDeviceType();
  OutputRange widest = kind_.range(device, orjBipolar5);
  const OutputRange other = kind_.range(device, orjBipolar10);
  // If the two jumpers gave -5 to 5 and -10 to 10, a value of 8 would load under either; Update
  // still refuses it while the narrower range is set.
  widest = {std::min(widest.minimum, other.minimum), std::max(widest.maximum, other.maximum)};
  const HRESULT hr = saved.Apply<FLOAT>(pkValue, SavedDomain::Between(widest.minimum, widest.maximum), [&](FLOAT value) {
    value_ = value;
    return S_OK;
  });
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace quendo
