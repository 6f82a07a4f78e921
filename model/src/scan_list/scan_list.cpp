#include "scan_list/scan_list.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "com/error_info.h"
#include "com/guarded.h"
#include "errors/report.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/errors.h"
#include "scan_list/scan_place.h"

namespace quendo {

namespace {

HRESULT Fail(HRESULT code, std::string_view text) {
  return ReportModelError(code, CLSID_ScanList, IScanList::iid, text);
}
HRESULT Fail(HRESULT code) { return ReportModelError(code, CLSID_ScanList, IScanList::iid); }

// What Add does with each kind of object.
enum class AddKind { Device, Expansion, Channel };
struct AddRule {
  ObjectType type;
  AddKind kind;
};
constexpr auto kAddRules = std::to_array<AddRule>({
    {otDevice, AddKind::Device},
    {otAI, AddKind::Expansion},
    {otDIO, AddKind::Expansion},
    {otCounter, AddKind::Expansion},
    {otInputChannel, AddKind::Channel},
    {otOutputChannel, AddKind::Channel},
    {otPort, AddKind::Channel},
    {otCounterChannel, AddKind::Channel},
});

// The expansions whose items RemoveDevice removes (outputs and timers stay).
constexpr auto kScannedExpansionTypes = std::to_array<ObjectType>({otAI, otDIO, otCounter});

// IndextoInsertAfter: missing means "append"; a number must be a whole
// 32-bit value (a NaN or a real out of range is refused, not wrapped).
HRESULT InsertPosition(const VARIANT& arg, LONG* index) {
  *index = 0;
  switch (arg.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:  // the optional argument left out
      return S_OK;
    case VT_R4:
    case VT_R8: {
      const double value = arg.vt == VT_R4 ? arg.fltVal : arg.dblVal;
      if (!std::isfinite(value) || value < -2147483648.0 || value > 2147483647.0) return Fail(VYX_E_INVALID_VALUE);
      break;
    }
    default:
      break;
  }
  CComVariant number;
  if (FAILED(VariantChangeType(&number, &arg, 0, VT_I4))) return Fail(VYX_E_INVALID_VALUE);
  *index = number.lVal;
  return S_OK;
}

// The Immediate start or the ScanCount stop of the acquisition above `self`
// takes over from a selected condition that watched a removed channel.
// Failures on the way are of no interest to the caller.
template <class Belongs>
void ReselectConditions(IUnknown* self, Belongs belongs) {
  const CComPtr<IConfig> config = ParentOf(self).As<IConfig>();
  const CComPtr<IAcq> acq = FindAcquisition(self).As<IAcq>();
  if (!config || !acq) return;
  CComPtr<IStart> start;
  if (SUCCEEDED(config->get_SelectedStart(&start)) && start && belongs(ParentOf(start))) {
    CComPtr<IStarts> starts;
    CComPtr<IStart> immediate;
    if (SUCCEEDED(acq->get_Starts(&starts)) && SUCCEEDED(starts->get_ItemByType(sttImmediate, &immediate))) {
      immediate->UseAsAcqStart();
    }
  }
  CComPtr<IStop> stop;
  if (SUCCEEDED(config->get_SelectedStop(&stop)) && stop && belongs(ParentOf(stop))) {
    CComPtr<IStops> stops;
    CComPtr<IStop> scanCount;
    if (SUCCEEDED(acq->get_Stops(&stops)) && SUCCEEDED(stops->get_ItemByType(sptScanCount, &scanCount))) {
      scanCount->UseAsAcqStop();
    }
  }
  SetErrorInfo(0, nullptr);
}

}  // namespace

ScanList::ScanList()
    : dataEvents_(AddConnectionPoint(DIID__IScanListDataEvents, com::SourceLock(ObjectLock()))),
      stateEvents_(AddConnectionPoint(DIID__IScanListStateEvents, com::SourceLock(ObjectLock()))) {}

HRESULT ScanList::Init() {
  return com::Guarded(CLSID_ScanList, _IIntBase::iid, [&] {
    SetCollectionType(ctScanList);
    RETURN_IF_FAILED(SetName(u"Acq. Scan List"));
    WeakObjectRef self;
    RETURN_IF_FAILED(WeakObjectRef::Make(GetUnknown(), &self));
    deviceSink_ = com::Make<com::DispatchSink>(DIID__IDeviceEvents, DeviceEventHandlers(self));
    return S_OK;
  });
}

void ScanList::FinalRelease() noexcept {
  UnsubscribeToDevices();
  {
    const std::lock_guard lock(ObjectLock());
    table_.clear();
  }
  deviceSink_.Release();
  Collection::FinalRelease();
}

// ---- IScanList ----

HRESULT ScanList::Add(IVyxBase* object, VARIANT indexToInsertAfter) {
  return com::Guarded(CLSID_ScanList, IScanList::iid, [&] {
    if (!object) return Fail(VYX_E_NULL_POINTER);
    ObjectType type = otUnknown;
    RETURN_IF_FAILED(object->get_ObjectType(&type));
    const auto rule = std::ranges::find(kAddRules, type, &AddRule::type);
    if (rule == kAddRules.end())
      return Fail(VYX_E_INVALID_VALUE, "*You may not add items of this type to the scan list.");
    switch (rule->kind) {
      case AddKind::Device:
        return Fail(E_NOTIMPL, "Not supported yet -- soon though...");
      case AddKind::Expansion: {
        if (!SameAcquisition(object, GetUnknown())) {
          return Fail(VYX_E_INVALID_VALUE, "You may not add items of another acquisition to the scan list.");
        }
        RETURN_IF_FAILED(CheckNotArmed());
        CComPtr<IExpansion> expansion;
        RETURN_IF_FAILED(object->QueryInterface(IExpansion::iid, reinterpret_cast<void**>(&expansion)));
        return expansion->AddToScanList();
      }
      case AddKind::Channel: {
        LONG insertAfter = 0;
        RETURN_IF_FAILED(InsertPosition(indexToInsertAfter, &insertAfter));
        return AddChannel(object, insertAfter);
      }
    }
    return E_UNEXPECTED;
  });
}

HRESULT ScanList::AddChannel(IVyxBase* object, LONG insertAfter) {
  CComPtr<IScannable> channel;
  RETURN_IF_FAILED(object->QueryInterface(IScannable::iid, reinterpret_cast<void**>(&channel)));
  VARIANT_BOOL scannable = VARIANT_FALSE;
  RETURN_IF_FAILED(channel->get_Scannable(&scannable));
  if (!scannable) return Fail(VYX_E_INVALID_VALUE, "You may not add items of this type to the scan list.");
  if (!SameAcquisition(channel, GetUnknown())) {
    return Fail(VYX_E_INVALID_VALUE, "You may not add items of another acquisition to the scan list.");
  }
  RETURN_IF_FAILED(CheckNotArmed());
  return InsertAndRebuild(insertAfter, channel);
}

HRESULT ScanList::IsInScanList(IScannable* channel, VARIANT_BOOL* found) {
  return com::Guarded(CLSID_ScanList, IScanList::iid, [&] {
    if (!found) return VYX_E_NULL_POINTER;
    *found = VARIANT_FALSE;
    if (!channel) return Fail(VYX_E_NULL_POINTER);
    const CComPtr<IUnknown> wanted = CComPtr<IScannable>(channel).As<IUnknown>();
    for (const CComPtr<IDispatch>& item : Items()) {
      if (item.As<IUnknown>().Get() == wanted.Get()) {
        *found = VARIANT_TRUE;
        break;
      }
    }
    return S_OK;
  });
}

// ---- the table ----

HRESULT ScanList::InsertAndRebuild(LONG index, IDispatch* item) {
  const LONG count = Count();
  const std::uint64_t before = ItemsRevision();
  RETURN_IF_FAILED(InsertAt(index, item));
  // An item appended to the items the table was built for only adds to it.
  if (index >= 1 && index <= count) return RebuildDeviceTable();
  RETURN_IF_FAILED(CheckNotArmed());
  {
    const std::lock_guard rebuild(rebuildMutex_);
    if (builtFor_ == before && ItemsRevision() == before + 1 && AllDevicesLive()) {
      const HRESULT result = AppendToDeviceTable(table_, ObjectLock(), item, count);
      builtFor_ = before + 1;
      builtResult_ = result;
      const std::lock_guard lock(ObjectLock());
      finished_ = 0;
      started_ = 0;
      return result;
    }
  }
  return RebuildDeviceTable();
}

HRESULT ScanList::CheckNotArmed() { return IsArmed() ? Fail(VYX_E_ARMED) : S_OK; }

HRESULT ScanList::RebuildDeviceTable() {
  RETURN_IF_FAILED(CheckNotArmed());
  const std::lock_guard rebuild(rebuildMutex_);
  const std::uint64_t revision = ItemsRevision();
  const std::vector<CComPtr<IDispatch>> items = Items();
  const bool same = builtFor_ == revision && AllDevicesLive();
  HRESULT result = builtResult_;
  std::vector<DeviceTableEntry> table;
  if (!same) {
    table = BuildDeviceTable(items, &result);
    builtFor_ = revision;
    builtResult_ = result;
  }
  const std::lock_guard lock(ObjectLock());
  if (!same) table_.swap(table);
  finished_ = 0;
  started_ = 0;
  return result;
}

std::vector<DeviceTableEntry> ScanList::DeviceTable() const {
  const std::lock_guard lock(ObjectLock());
  return table_;
}

std::vector<ScanList::LiveDevice> ScanList::LiveDevices() const {
  const std::vector<DeviceTableEntry> table = DeviceTable();
  std::vector<LiveDevice> live;
  live.reserve(table.size());
  for (const DeviceTableEntry& entry : table) {
    if (CComPtr<_IIntScanListDevice> device = entry.device.LockAs<_IIntScanListDevice>()) {
      live.push_back({std::move(device), entry.count, entry.positions});
    }
  }
  return live;
}

std::size_t ScanList::DeviceCount() const noexcept {
  const std::lock_guard lock(ObjectLock());
  return table_.size();
}

bool ScanList::AllDevicesLive() const noexcept {
  const std::lock_guard lock(ObjectLock());
  return std::ranges::all_of(table_, [](const DeviceTableEntry& entry) { return entry.device.Lock() != nullptr; });
}

std::vector<CComPtr<_IIntScanListDevice>> ScanList::LiveDevicePointers() const {
  std::vector<CComPtr<_IIntScanListDevice>> live;
  const std::lock_guard lock(ObjectLock());
  for (const DeviceTableEntry& entry : table_) {
    if (CComPtr<_IIntScanListDevice> device = entry.device.LockAs<_IIntScanListDevice>()) live.push_back(device);
  }
  return live;
}

bool ScanList::IsArmed() {
  {
    const std::lock_guard lock(ObjectLock());
    if (subscribed_) return true;
  }
  return AnyDeviceBusy();
}

bool ScanList::IsSimulated() const noexcept {
  const std::lock_guard lock(ObjectLock());
  return simulated_;
}

// ---- removing the items of an expansion or a device ----

template <class Belongs>
HRESULT ScanList::RemoveItemsWhere(Belongs belongs) {
  RETURN_IF_FAILED(CheckNotArmed());
  ReselectConditions(GetUnknown(), belongs);
  const std::vector<CComPtr<IDispatch>> items = Items();
  // From the back, so that the positions still to visit stay where they were.
  for (LONG index = static_cast<LONG>(items.size()); index >= 1; --index) {
    if (belongs(items[static_cast<std::size_t>(index) - 1].As<IUnknown>())) RETURN_IF_FAILED(RemoveByIndex(index));
  }
  return RebuildDeviceTable();
}

HRESULT ScanList::RemoveExp(IExpansion* expansion) {
  return com::Guarded(CLSID_ScanList, IScanList::iid, [&] {
    if (!expansion) return Fail(VYX_E_NULL_POINTER);
    const CComPtr<IUnknown> target = CComPtr<IExpansion>(expansion).As<IUnknown>();
    return RemoveItemsWhere([&](IUnknown* channel) {
      const CComPtr<IExpansion> owner = FindAncestor<IExpansion>(channel);
      return owner && owner.As<IUnknown>().Get() == target.Get();
    });
  });
}

HRESULT ScanList::RemoveDevice(IDevice* device) {
  return com::Guarded(CLSID_ScanList, IScanList::iid, [&] {
    if (!device) return Fail(VYX_E_NULL_POINTER);
    const CComPtr<IUnknown> target = CComPtr<IDevice>(device).As<IUnknown>();
    return RemoveItemsWhere([&](IUnknown* channel) {
      const CComPtr<IExpansion> expansion = FindAncestor<IExpansion>(channel);
      ObjectType type = otUnknown;
      if (!expansion || FAILED(expansion->get_ObjectType(&type))) return false;
      if (std::ranges::find(kScannedExpansionTypes, type) == kScannedExpansionTypes.end()) return false;
      const CComPtr<IDevice> owner = FindAncestor<IDevice>(expansion);
      return owner && owner.As<IUnknown>().Get() == target.Get();
    });
  });
}

}  // namespace quendo
