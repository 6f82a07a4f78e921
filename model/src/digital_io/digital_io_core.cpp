/*
 * Runs one digital I/O card from its kind row, its place on the device and its ports. Init must
 * come first, because it fills the module limit, the configuration port code and the port
 * collection that the rest relies on. The checked setters ask the device about a place and then
 * share the NoVerify path, which stores the value and refreshes the device's available addresses.
 * The stored place yields the base channel that SetConfiguration hands to the card write. For a
 * scan, the entry list and the conversion walk the same scanned_ list in the same order, which
 * keeps hardware entries and raw columns matched.
 */
#include "digital_io/digital_io_core.h"

#include "base/deliver.h"
#include "channels/expansion_device.h"
#include "channels/part_node.h"
#include "channels/scannable_ops.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "digital_io/card_configuration.h"
#include "errors/report.h"
#include "errors/type_names.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/catalogues.h"
#include "quendo/devices.h"

namespace quendo {

// ---- life ----

HRESULT DigitalIOCore::Init() noexcept {
  return com::Guarded(CLSID_DigitalIO, _IIntBase::iid, [&]() -> HRESULT {
    const DeviceType device = FetchExpansionDeviceType(self_);
    moduleLimit_ = kind_.moduleLimit;
    // A Tremolux row cannot hold the final code, since it depends on the device: 32 for the 516
    // family, otherwise 0. It is kept per card because the row is shared and const.
    cfgPort_ = kind_.tremoluxCodes ? TremoluxPortCode(device) : kind_.cfgPort;
    // The common part: the future position among the device's cards.
    RETURN_IF_FAILED(self_.SetName(u"Digital IO"));
    self_.SetObjectType(otDIO);
    const CComPtr<IDevice> owner = self_.ParentAs<IDevice>();
    if (!owner) return VYX_E_NULL_POINTER;
    CComPtr<IDigitalIOs> cards;
    RETURN_IF_FAILED(owner->get_DigitalIOs(&cards));
    LONG count = 0;
    RETURN_IF_FAILED(cards->get_Count(&count));
    // With two cards already in the collection this one gets id 3, which is right only while the
    // card itself has not been added yet.
    self_.SetId(count + 1);
    const std::string_view typeName = DigitalIOTypeName(kind_.type);
    // Widens char by char, which is correct for ASCII names only.
    RETURN_IF_FAILED(self_.SetName(std::u16string(typeName.begin(), typeName.end())));

    RETURN_IF_FAILED(kind_.createPorts(self_.IdentityNoRef(), kind_, &ports_));
    // Every port is added; the last one's result is the answer.
    HRESULT hr = S_OK;
    for (LONG number = 0; number < kind_.portCount; ++number) hr = kind_.addPort(ports_, number);
    return hr;
  });
}

void DigitalIOCore::Release() noexcept {
  scanned_.Clear();
  ports_.Release();
}

// ---- IExpansion ----

template <class Visit>
HRESULT DigitalIOCore::ForEachPort(Visit&& visit) noexcept {
  // The collection counts from 1, although port numbers start at 0. The first failing get_Item or
  // visit ends the walk, and an empty collection gives S_OK. The visitor borrows the port; the
  // reference is dropped after each turn.
  if (!ports_) return VYX_E_NULL_POINTER;
  LONG count = 0;
  RETURN_IF_FAILED(ports_->get_Count(&count));
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IPort> port;
    RETURN_IF_FAILED(ports_->get_Item(i, &port));
    RETURN_IF_FAILED(visit(port.Get()));
  }
  return S_OK;
}

HRESULT DigitalIOCore::AddToScanList() noexcept {
  // A port the scan list refuses is the caller's to hear of, with its text.
  return ForEachPort([](IPort* port) { return port->AddToScanList(); });
}

HRESULT DigitalIOCore::SetSamplingInterval(ChannelSamplingInterval interval) noexcept {
  // A port that refuses the interval keeps its own.
  return ForEachPort([&](IPort* port) {
    // The refusal is swallowed, so its error object is cleared too; otherwise a caller that gets
    // S_OK could still find the text of a failure.
    if (FAILED(port->put_SamplingInterval(interval))) SetErrorInfo(0, nullptr);
    return S_OK;
  });
}

HRESULT DigitalIOCore::Test(VARIANT_BOOL* working, TestStatus* result) noexcept {
  if (!working || !result) return VYX_E_NULL_POINTER;
  *working = VARIANT_TRUE;
  *result = tsNotTestable;
  // Both outputs are already filled, although the call itself fails.
  return E_NOTIMPL;
}

// ---- place on the device ----

HRESULT DigitalIOCore::GetDigitalIOType(DigitalIOType* type) const noexcept {
  return Deliver(type, kind_.type);
}

HRESULT DigitalIOCore::GetBaseAddress(DeviceBaseAddress* address) const noexcept {
  return Deliver(address, static_cast<DeviceBaseAddress>(baseAddress_.load()));
}

HRESULT DigitalIOCore::GetModulePosition(DeviceModulePosition* position) const noexcept {
  return Deliver(position, static_cast<DeviceModulePosition>(modulePosition_.load()));
}

HRESULT DigitalIOCore::GetModuleLimit(LONG* limit) const noexcept {
  return Deliver(limit, moduleLimit_);
}

HRESULT DigitalIOCore::GetPorts(REFIID iid, void** ports) const noexcept {
  return QueryPart(ports_, iid, ports);
}

HRESULT DigitalIOCore::AskOccupied(DeviceBaseAddress address, DeviceModulePosition position) noexcept {
  CComPtr<_IIntDevice> device;
  RETURN_IF_FAILED(self_.GetParentAs(&device));
  BOOL occupied = FALSE;
  // The kind is part of the question. A failed query is returned as it is and never taken for a
  // free place.
  RETURN_IF_FAILED(device->IsDigitalModulePositionOccupied(address, position, kind_.type, &occupied));
  return occupied ? ReportModelError(VYX_E_POSITION_OCCUPIED, CLSID_DigitalIO, IDigitalIO::iid) : S_OK;
}

HRESULT DigitalIOCore::PutBaseAddress(DeviceBaseAddress address) noexcept {
  // Returns before the occupancy question, which could otherwise find this very card at its own
  // place.
  if (address == baseAddress_) return S_OK;
  RETURN_IF_FAILED(AskOccupied(address, static_cast<DeviceModulePosition>(modulePosition_.load())));
  return PutBaseAddressNoVerify(address);
}

HRESULT DigitalIOCore::PutModulePosition(DeviceModulePosition position) noexcept {
  // Tested before the range, so writing back the initial dmpUnknown succeeds. With Pxm25's limit
  // of 4, a change to 0 through 4 goes on to the occupancy question, while 5 and -1 are refused.
  if (position == modulePosition_) return S_OK;
  // The limit itself is accepted.
  if (position > moduleLimit_ || position < 0)
    return ReportModelError(VYX_E_OUT_OF_RANGE, CLSID_DigitalIO, IDigitalIO::iid);
  RETURN_IF_FAILED(AskOccupied(static_cast<DeviceBaseAddress>(baseAddress_.load()), position));
  return PutModulePositionNoVerify(position);
}

HRESULT DigitalIOCore::PutBaseAddressNoVerify(DeviceBaseAddress address) noexcept {
  // Stored before the update and kept even if the update fails.
  baseAddress_ = address;
  return UpdateABAs();
}

HRESULT DigitalIOCore::PutModulePositionNoVerify(DeviceModulePosition position) noexcept {
  modulePosition_ = position;
  return UpdateABAs();
}

HRESULT DigitalIOCore::UpdateABAs() noexcept {
  CComPtr<IDevice> device;
  RETURN_IF_FAILED(self_.GetParentAs(&device));
  CComPtr<IAvailableBaseAddresses> places;
  RETURN_IF_FAILED(device->get_AvailableBaseAddresses(&places));
  CComPtr<_IIntAvailableBaseAddresses> inner;
  RETURN_IF_FAILED(places.QueryInterface(&inner));
  return inner->Update();
}

// ---- hardware ----

HRESULT DigitalIOCore::GetVqxChannel(LONG* channel) const noexcept {
  if (!channel) return VYX_E_NULL_POINTER;
  const LONG address = baseAddress_;
  const LONG position = modulePosition_;
  // An address step spans 8 channels on Pxm20 and Pxm21 and 4 on the other addressed kinds; only
  // Pxm208 and Pxm25 add the position. Pxm20 at address 2 starts at 16, Pxm208 at address 1,
  // position 1 at (1 + 2) * 2 = 6, and Pxm25 at address 1, position 3 at 7.
  switch (kind_.type) {
    case diotDirectP2:
    case diotDirectP3:
    case diotTrxDirect:
      *channel = 0;
      break;
    case diotPxm20:
    case diotPxm21:
      *channel = address * 8;
      break;
    case diotPxm23:
    case diotPxm24:
      *channel = address * 4;
      break;
    case diotPxm208:
      *channel = (position + address * 2) * 2;
      break;
    default:  // Pxm25
      *channel = position + address * 4;
      break;
  }
  return S_OK;
}

HRESULT DigitalIOCore::SetConfiguration() noexcept {
  LONG base = 0;
  RETURN_IF_FAILED(GetVqxChannel(&base));
  // The device type is fetched anew for each write, while cfgPort_ keeps the value found by Init.
  return WriteCardConfiguration({kind_, self_, ports_, base, cfgPort_, FetchExpansionDeviceType(self_)});
}

// ---- scan entries and conversion ----

HRESULT DigitalIOCore::BuildScanArrays(std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                                       std::vector<DWORD>& flags) noexcept {
  return com::Guarded(CLSID_DigitalIO, IDigitalIO::iid, [&]() -> HRESULT {
    for (const ScannedChannels::Entry& entry : scanned_.Entries()) {
      CComPtr<_IIntScannableOps> ops;
      RETURN_IF_FAILED(entry.channel.QueryInterface(&ops));
      LONG channel = 0;
      LONG bits = 0;
      // Both values are fetched before the first push, so a refusing port leaves the three vectors
      // equally long. They are appended to, not cleared, and earlier entries stay after a failure.
      RETURN_IF_FAILED(ops->FetchVqxChannel(&channel));
      RETURN_IF_FAILED(ops->FetchScanFlags(&bits));
      channels.push_back(static_cast<DWORD>(channel));
      gains.push_back(0);
      flags.push_back(static_cast<DWORD>(bits));
    }
    return S_OK;
  });
}

HRESULT DigitalIOCore::ConvertScans(const ConversionBlock& block, LONG* rawColumnInOut, LONG* columnInOut) noexcept {
  if (!rawColumnInOut || !columnInOut || (block.scans > 0 && (!block.out || !block.raw))) return VYX_E_NULL_POINTER;
  return com::Guarded(CLSID_DigitalIO, IDigitalIO::iid, [&]() -> HRESULT {
    LONG rawColumn = *rawColumnInOut;
    LONG column = *columnInOut;
    HRESULT result = S_OK;
    for (const ScannedChannels::Entry& entry : scanned_.Entries()) {
      // The output column comes from the entry; `column` is only counted for the caller.
      const LONG p = entry.position;
      // The lambda confines a failure to this port: the counters below still advance, so the next
      // port reads its own raw column.
      result = [&]() -> HRESULT {
        if (rawColumn < 0 || rawColumn >= block.rawStride || p < 0 || p >= block.outStride) return VYX_E_INVALID_VALUE;
        CComPtr<_IIntScannable> scaling;
        RETURN_IF_FAILED(entry.channel.QueryInterface(&scaling));
        const SHORT* in = block.raw + rawColumn;
        // Samples are interleaved by scan: with rawStride 4 and rawColumn 1 the loop reads raw[1],
        // raw[5], raw[9]. A raw -1 enters the scaling as 65535.
        for (LONG k = 0; k < block.scans; ++k) {
          // The lines as an unsigned pattern.
          FLOAT value = static_cast<FLOAT>(static_cast<std::uint16_t>(in[k * block.rawStride]));
          RETURN_IF_FAILED(scaling->ConvertToUserScale(value, &value));
          block.out[p + k * block.outStride] = value;
        }
        return S_OK;
      }();
      ++rawColumn;
      ++column;
    }
    *rawColumnInOut = rawColumn;
    *columnInOut = column;
    return result;
  });
}

// ---- persistence ----

HRESULT DigitalIOCore::WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  // `own` holds the node until everything is written, so a failure at any step leaves *node null.
  return com::Guarded(CLSID_DigitalIO, IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkDigitalIO, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(self_.Name())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkDigitalIOType, CComVariant(static_cast<LONG>(kind_.type))));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkBaseAddress, CComVariant(baseAddress_.load())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkModulePosition, CComVariant(modulePosition_.load())));
    RETURN_IF_FAILED(AppendPartNode(document, own, ports_));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT DigitalIOCore::ReadNode(IUnknown* node) noexcept {
  // Restores the name and the ports; the type, address and position written by WriteNode are not
  // read here.
  return com::Guarded(CLSID_DigitalIO, IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    CComBSTR name;
    const SavedElement saved(own, CLSID_DigitalIO, IQvnPersist::iid);
    RETURN_IF_FAILED(saved.ReadText(pkName, &name));
    // A name that PutName refuses does not stop the load, but a failed read of the name does.
    IgnoreFailure(self_.PutName(name));
    return ConsumePartNode(saved, pkPorts, ports_);
  });
}

}  // namespace quendo
