/*
 * Runs one counter of a device, from creating its channel to turning raw scan data into user
 * values. Init takes an id from the device's counters, then creates the channel collection and has
 * it make the channel. For a scan, BuildScanArrays writes the entries of the channels listed in
 * scanned_, and ConvertScans walks the same list to find their raw columns, so the list must stay
 * the same between the two. Both ways of setting the position end in UpdateACPs, which has the
 * device refresh its available positions.
 */
#include "counters/counter_core.h"

#include <cstdint>
#include <new>

#include "base/deliver.h"
#include "channels/part_node.h"
#include "channels/scannable_ops.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/catalogues.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

HRESULT Report(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Counter, ICounter::iid, text);
}

// The bits that tell the driver a scan entry is the high half of a counter pair.
constexpr DWORD kLowPairBit = 0x400;
constexpr DWORD kHighPairBits = 0x800 | 0x001;

}  // namespace

// ---- life ----

HRESULT CounterCore::Init() noexcept {
  return com::Guarded(CLSID_Counter, _IIntBase::iid, [&]() -> HRESULT {
    RETURN_IF_FAILED(self_.SetName(u"Counter"));
    self_.SetObjectType(otCounter);
    const CComPtr<IDevice> device = self_.ParentAs<IDevice>();
    if (!device) return VYX_E_NULL_POINTER;
    CComPtr<ICounters> counters;
    // Unlike the channel's Init, this one fails when the device or its collection cannot be
    // reached. With two counters already there, the new one gets id 3.
    RETURN_IF_FAILED(device->get_Counters(&counters));
    LONG count = 0;
    RETURN_IF_FAILED(counters->get_Count(&count));
    self_.SetId(count + 1);  // not appended yet
    RETURN_IF_FAILED(self_.SetName(kind_.name));
    type_ = kind_.type;
    RETURN_IF_FAILED(kind_.createChannels(self_.IdentityNoRef(), kind_.channelsName, &channels_));
    CComPtr<_IIntCounterChannels> inner;
    RETURN_IF_FAILED(channels_.QueryInterface(&inner));
    // channels_ must be set before this call: the new channel's Init asks its counter for the
    // collection and takes its count plus one as id. Add also returns a failure of that Init,
    // which then becomes the answer here.
    return inner->Add(kind_.channelType);
  });
}

void CounterCore::Release() noexcept {
  // Empties the scan list and then drops the collection; from here on AddToScanList answers
  // VYX_E_NULL_POINTER.
  scanned_.Clear();
  channels_.Release();
}

// ---- IExpansion ----

HRESULT CounterCore::AddToScanList() noexcept {
  if (!channels_) return VYX_E_NULL_POINTER;
  LONG count = 0;
  RETURN_IF_FAILED(channels_->get_Count(&count));
  // Items are numbered from 1. The loop stops at the first refusal, and channels that joined
  // before it stay listed.
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ICounterChannel> channel;
    RETURN_IF_FAILED(channels_->get_Item(i, &channel));
    RETURN_IF_FAILED(channel->AddToScanList());
  }
  return S_OK;
}

HRESULT CounterCore::Test(VARIANT_BOOL* working, TestStatus* result) noexcept {
  if (!working || !result) return VYX_E_NULL_POINTER;
  *working = VARIANT_TRUE;
  *result = tsNotTestable;
  // The results above are filled even so: a caller that ignores the code reads tsNotTestable, not
  // a broken counter.
  return E_NOTIMPL;
}

// ---- position and type ----

HRESULT CounterCore::GetChannels(REFIID iid, void** channels) const noexcept {
  return QueryPart(channels_, iid, channels);
}

HRESULT CounterCore::GetPosition(DeviceCounterPosition* position) const noexcept {
  return Deliver(position, static_cast<DeviceCounterPosition>(position_.load()));
}

HRESULT CounterCore::GetType(DeviceCounterType* type) const noexcept {
  return Deliver(type, static_cast<DeviceCounterType>(type_.load()));
}

HRESULT CounterCore::PutPosition(DeviceCounterPosition position) noexcept {
  return com::Guarded(CLSID_Counter, _IIntCounter::iid, [&]() -> HRESULT {
    CComPtr<_IIntDevice> device;
    RETURN_IF_FAILED(self_.GetParentAs(&device));
    // The device judges the position together with the counter's type, so type_ has to be set
    // beforehand, as Init does. A refusal leaves the old position in place.
    BOOL occupied = FALSE;
    RETURN_IF_FAILED(
        device->IsCounterPositionOccupied(position, static_cast<DeviceCounterType>(type_.load()), &occupied));
    if (occupied)
      return Report(VYX_E_POSITION_OCCUPIED,
                    "The counter position is already occupied or invalid for that counter type.");
    position_ = position;
    return UpdateACPs();
  });
}

HRESULT CounterCore::SetPosition(DeviceCounterPosition position) noexcept {
  // Stored without asking the device whether the place is free, so that check falls to the caller;
  // PutPosition is the one that makes it.
  position_ = position;
  return UpdateACPs();
}

HRESULT CounterCore::UpdateACPs() noexcept {
  CComPtr<IDevice> device;
  RETURN_IF_FAILED(self_.GetParentAs(&device));
  CComPtr<IAvailableCounterPositions> places;
  RETURN_IF_FAILED(device->get_AvailableCounterPositions(&places));
  CComPtr<_IIntAvailableCounterPositions> inner;
  RETURN_IF_FAILED(places.QueryInterface(&inner));
  return inner->Update();
}

// ---- scan entries ----

HRESULT CounterCore::BuildScanArrays(std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                                     std::vector<DWORD>& flags) noexcept {
  return com::Guarded(CLSID_Counter, ICounter::iid, [&]() -> HRESULT {
    const std::vector<ScannedChannels::Entry> entries = scanned_.Entries();
    // The arrays grow once, to every entry this counter adds.
    try {
      // Two listed wide channels added to arrays of 8 entries give 8 + 2 x 2 = 12. The size is
      // taken from channels alone because the three arrays run in parallel and are expected to
      // arrive equally long.
      const std::size_t size = channels.size() + entries.size() * static_cast<std::size_t>(RawWidth());
      channels.reserve(size);
      gains.reserve(size);
      flags.reserve(size);
    } catch (const std::bad_alloc&) {
      return ReportModelError(VYX_E_OUT_OF_MEMORY, CLSID_Counter, ICounter::iid);
    }
    for (const ScannedChannels::Entry& entry : entries) {
      CComPtr<_IIntScannableOps> ops;
      RETURN_IF_FAILED(entry.channel.QueryInterface(&ops));
      LONG counter = 0;
      LONG bits = 0;
      RETURN_IF_FAILED(ops->FetchVqxChannel(&counter));
      RETURN_IF_FAILED(ops->FetchScanFlags(&bits));
      channels.push_back(static_cast<DWORD>(counter));
      // The scan entry carries no gain; ConvertScans fetches the channel's gain and applies it to
      // the counts.
      gains.push_back(0);
      flags.push_back(static_cast<DWORD>(bits));
      if (!kind_.wide) continue;
      channels.push_back(static_cast<DWORD>(counter + kHighCounterOffset));
      gains.push_back(0);
      // The high half takes the channel's flags with the low-half bit exchanged for its own:
      // 0x40400 loses 0x400 and becomes 0x40000 | 0x801 = 0x40801. The low entry keeps the flags
      // as fetched.
      flags.push_back((static_cast<DWORD>(bits) & ~kLowPairBit) | kHighPairBits);
    }
    return S_OK;
  });
}

// ---- conversion ----

HRESULT CounterCore::ConvertScans(const ConversionBlock& block, LONG* rawColumnInOut, LONG* columnInOut) noexcept {
  // With no scans to convert the buffers may be null; the two column counters are still needed, as
  // they are advanced regardless.
  if (!rawColumnInOut || !columnInOut || (block.scans > 0 && (!block.out || !block.raw))) return VYX_E_NULL_POINTER;
  return com::Guarded(CLSID_Counter, ICounter::iid, [&]() -> HRESULT {
    LONG rawColumn = *rawColumnInOut;
    LONG column = *columnInOut;
    const LONG width = RawWidth();
    HRESULT result = S_OK;
    for (const ScannedChannels::Entry& entry : scanned_.Entries()) {
      const LONG p = entry.position;
      // After a failure the later channels are passed over, not converted.
      if (SUCCEEDED(result)) {
        result = [&]() -> HRESULT {
          // The channel's raw columns must fit in one scan row: with a stride of 8 a wide channel
          // may begin at column 6 but not at 7. The output column p is held to its own stride in
          // the same way.
          if (rawColumn < 0 || rawColumn + width > block.rawStride || p < 0 || p >= block.outStride)
            return VYX_E_INVALID_VALUE;
          CComPtr<_IIntScannableOps> ops;
          RETURN_IF_FAILED(entry.channel.QueryInterface(&ops));
          CComPtr<_IIntScannable> scaling;
          RETURN_IF_FAILED(entry.channel.QueryInterface(&scaling));
          FLOAT gain = 1.0f;
          // Fetched once per channel and block, so in PulseRate all scans of the block use one
          // scan rate.
          RETURN_IF_FAILED(ops->FetchGain(&gain));
          for (LONG k = 0; k < block.scans; ++k) {
            // Rows are scans and columns are raw channels: with a stride of 4, column 1 of scan 2
            // lies at index 1 + 2 x 4 = 9.
            const std::int16_t* in = block.raw + rawColumn + k * block.rawStride;
            // The samples are stored signed, so the cast to 16 unsigned bits must come before
            // widening: -1 has to count as 65535, not as 4294967295.
            std::uint32_t count = static_cast<std::uint16_t>(in[0]);
            // The next raw column holds the high half: 65535 in the low and 1 in the high give
            // 65535 + 65536 = 131071.
            if (kind_.wide) count += static_cast<std::uint32_t>(static_cast<std::uint16_t>(in[1])) << 16;
            FLOAT value = gain * static_cast<FLOAT>(count);
            HRESULT hr = scaling->ConvertToOutputUnits(value, &value);
            if (SUCCEEDED(hr)) hr = scaling->ConvertToUserScale(value, &value);
            // Written before the failure check, so the scan that failed still gets its value,
            // while the channel's later scans are left as they were.
            block.out[p + k * block.outStride] = value;
            if (FAILED(hr)) return hr;
          }
          return S_OK;
        }();
      }
      rawColumn += width;
      // Only counted on for the caller, one per channel whatever its raw width; the output itself
      // goes to entry.position.
      ++column;
    }
    *rawColumnInOut = rawColumn;
    *columnInOut = column;
    return result;
  });
}

// ---- persistence ----

HRESULT CounterCore::WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(CLSID_Counter, IQvnPersist::iid, [&]() -> HRESULT {
    // Built in a local and handed over only when complete, so a failure on the way leaves the
    // caller's node null.
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkCounter, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(self_.Name())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkCounterType, CComVariant(type_.load())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkCounterPosition, CComVariant(position_.load())));
    RETURN_IF_FAILED(AppendPartNode(document, own, channels_));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT CounterCore::ReadNode(IUnknown* node) noexcept {
  return com::Guarded(CLSID_Counter, IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    CComBSTR name;
    const SavedElement saved(own, CLSID_Counter, IQvnPersist::iid);
    RETURN_IF_FAILED(saved.ReadText(pkName, &name));
    // A name the counter refuses does not stop the load; the channels are read all the same.
    IgnoreFailure(self_.PutName(name));
    return ConsumePartNode(saved, pkCounterChannels, channels_);
  });
}

}  // namespace quendo
