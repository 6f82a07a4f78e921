#include "digital_io/port_core.h"

#include <array>

#include "base/deliver.h"
#include "channels/series2000_conditions.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "devices/device_text.h"
#include "devices/hardware_api.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

constexpr char kOutOfRange[] = "Value out of range for this Digital IO port.";
constexpr char kNoP3Access[] = "The P3 port of this device does not support asynchronous calls, only synchronous input.";
constexpr char kNoInput[] = "This port does not support asynchronous Input.";
constexpr char kNoOutput[] = "This port does not support asynchronous Output.";
constexpr char kBadDirection[] = "Invalid enumeration value -- must be Input or Output.";

HRESULT Report(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Port, IPort::iid, text);
}

// The conditions a port offers, by device family (the first that matches).
constexpr std::array<LONG, 2> kTremolux516Starts{sttDigitalPatternEQ, sttDigitalPatternNE};

struct PortConditions {
  bool (*matches)(LONG deviceType) noexcept;
  std::span<const LONG> stops;
  std::span<const LONG> starts;
};
const std::array kPortConditions = std::to_array<PortConditions>({
    {IsSeries2000Device, kSeries2000DigitalStops, kSeries2000DigitalStarts},
    {IsTremolux516Family, {}, kTremolux516Starts},
});

}  // namespace

// ---- life ----

HRESULT PortCore::Init() noexcept {
  return com::Guarded(CLSID_Port, _IIntBase::iid, [&]() -> HRESULT {
    self_.SetObjectType(otPort);
    scannable_.SetEngrUnitsUnchecked(utPattern);
    writeValue_ = 0;
    readValue_ = 0;
    // Appended after Init: the future position among the card's ports.
    if (const CComPtr<IDigitalIO> card = self_.ParentAs<IDigitalIO>()) {
      CComPtr<IPorts> ports;
      LONG count = 0;
      if (SUCCEEDED(card->get_Ports(&ports)) && ports && SUCCEEDED(ports->get_Count(&count))) self_.SetId(count + 1);
    }
    SetErrorInfo(0, nullptr);
    RETURN_IF_FAILED(scannable_.Units()->Add(utPattern));
    const DeviceType device = scannable_.FetchDeviceType();
    for (const PortConditions& family : kPortConditions) {
      if (!family.matches(device)) continue;
      for (LONG kind : family.stops) RETURN_IF_FAILED(scannable_.StopConditions()->Add(kind, nullptr));
      for (LONG kind : family.starts) RETURN_IF_FAILED(scannable_.StartConditions()->Add(kind, nullptr));
      break;
    }
    scannable_.SetScannable(IsOstrane2000Board(device) || IsPelmora2000Device(device));

    // The kind's values.
    const PortKind& port = kind_.port;
    const LONG number = number_;
    if (number >= 0 && static_cast<std::size_t>(number) < port.names.size() && !port.names[number].empty())
      RETURN_IF_FAILED(self_.SetName(port.names[number]));
    portCode_ = kind_.tremoluxCodes ? TremoluxPortCode(device) : port.portCode;
    scanFlags_ = kind_.tremoluxCodes ? TremoluxScanFlags(device) : port.scanFlags;
    configuration_ = port.initial;
    needSet_ = port.needSetAtStart;
    scannable_.SetChannelWord(port.channelWord);
    if (port.alwaysScannable) scannable_.SetScannable(true);
    return S_OK;
  });
}

// ---- direction ----

HRESULT PortCore::GetConfiguration(PortConfiguration* configuration) const noexcept {
  return Deliver(configuration, static_cast<PortConfiguration>(configuration_.load()));
}

HRESULT PortCore::PutConfiguration(PortConfiguration configuration) noexcept {
  if (configuration == configuration_) return S_OK;
  // Marked before any test: a refused change still sends the direction again.
  needSet_ = true;
  if (configuration != pcInput && configuration != pcOutput) return Report(VYX_E_INVALID_VALUE, kBadDirection);
  if (!kind_.directionSettable)
    return Report(VYX_E_NOT_SUPPORTED_BY_DEVICE, configuration == pcInput ? kNoInput : kNoOutput);
  configuration_ = configuration;
  return S_OK;
}

// ---- values ----

HRESULT PortCore::GetReadValue(LONG* value) const noexcept {
  return Deliver(value, readValue_);
}

HRESULT PortCore::GetWriteValue(LONG* value) const noexcept {
  return Deliver(value, writeValue_);
}

HRESULT PortCore::RefuseOutOfRange(LONG value) noexcept {
  const LONG highest = SixteenBit() ? 0xFFFF : 0xFF;
  return value < 0 || value > highest ? Report(VYX_E_OUT_OF_RANGE, kOutOfRange) : S_OK;
}

HRESULT PortCore::PutWriteValue(LONG value) noexcept {
  RETURN_IF_FAILED(RefuseOutOfRange(value));
  writeValue_ = value;
  return S_OK;
}

HRESULT PortCore::GetNeedSetConfiguration(VARIANT_BOOL* need) const noexcept {
  return Deliver(need, needSet_ ? VARIANT_TRUE : VARIANT_FALSE);
}

// ---- hardware ----

HRESULT PortCore::FetchPortChannel(LONG* channel) noexcept {
  if (!channel) return VYX_E_NULL_POINTER;
  *channel = 0;
  CComPtr<_IIntDigitalIO> card;
  RETURN_IF_FAILED(self_.GetParentAs(&card));
  LONG base = 0;
  RETURN_IF_FAILED(card->GetVqxChannel(&base));
  // Banks of three ports, four channels apart (the fourth is the bank's
  // configuration register).
  const LONG n = number_;
  *channel = base + n % 3 + (n > 2 ? 4 : 0);
  return S_OK;
}

HRESULT PortCore::GetPortAddress(LONG* address) noexcept {
  if (!address) return VYX_E_NULL_POINTER;
  return FetchPortChannel(address);
}

HRESULT PortCore::RefuseP3() noexcept {
  if (kind_.type != diotDirectP3 || IsSeries2000Device(scannable_.FetchDeviceType())) return S_OK;
  return ReportModelError(E_NOINTERFACE, CLSID_DirectP3, IDirectP3::iid, kNoP3Access);
}

HRESULT PortCore::Access(bool write, LONG value) noexcept {
  return com::Guarded(CLSID_Port, IPort::iid, [&]() -> HRESULT {
    CComPtr<_IIntDigitalIO> card;
    RETURN_IF_FAILED(self_.GetParentAs(&card));
    if (needSet_) RETURN_IF_FAILED(card->SetConfiguration());
    LONG channel = 0;
    RETURN_IF_FAILED(FetchPortChannel(&channel));
    CComPtr<IVyxBase> cardBase;
    RETURN_IF_FAILED(card.QueryInterface(&cardBase));
    CComPtr<IVyxBase> parent;
    RETURN_IF_FAILED(cardBase->get_Parent(&parent));
    if (!parent) return VYX_E_NULL_POINTER;
    CComPtr<_IIntDevice> device;
    RETURN_IF_FAILED(parent.QueryInterface(&device));
    LONG handle = 0;
    RETURN_IF_FAILED(device->GetVqxHandle(&handle));
    const HardwareApi& api = Hardware();
    DWORD read = 0;
    const LONG error = write ? api.vyxWriteIO(handle, kind_.port.ioDevice, portCode_, channel,
                                              kind_.port.expansionPort, static_cast<DWORD>(value))
                             : api.vyxReadIO(handle, kind_.port.ioDevice, portCode_, channel,
                                             kind_.port.expansionPort, &read);
    device->ReleaseVqxHandle();
    // A refused access is the caller's failure; the values stay as they were.
    if (error != VYX_ERROR_NONE) {
      return ReportFormattedError(VYX_E_HARDWARE_CALL, CLSID_Port, IPort::iid,
                                  write ? "Failed to write Digital IO port.  VqxError: %u."
                                        : "Failed to read Digital IO port.  VqxError: %u.",
                                  static_cast<unsigned>(error));
    }
    if (write) {
      writeValue_ = value;
    } else {
      readValue_ = static_cast<LONG>(read);
    }
    return S_OK;
  });
}

HRESULT PortCore::AccessAs(PortConfiguration direction, bool write, LONG value) noexcept {
  const auto before = static_cast<PortConfiguration>(configuration_.load());
  if (before == direction) return Access(write, value);
  RETURN_IF_FAILED(PutConfiguration(direction));
  const HRESULT accessed = Access(write, value);
  if (FAILED(accessed)) {
    // The access's own failure is the one to tell; its text stays.
    configuration_ = before;
    needSet_ = true;
    return accessed;
  }
  return PutConfiguration(before);
}

// ---- public operations ----

HRESULT PortCore::Read(LONG* value) noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(RefuseP3());
  const HRESULT hr = AccessAs(pcInput, false, 0);
  *value = readValue_;
  return hr;
}

HRESULT PortCore::Write(LONG value) noexcept {
  RETURN_IF_FAILED(RefuseOutOfRange(value));
  RETURN_IF_FAILED(RefuseP3());
  return AccessAs(pcOutput, true, value);
}

HRESULT PortCore::Update() noexcept {
  RETURN_IF_FAILED(RefuseP3());
  if (configuration_ == pcOutput) return Access(true, writeValue_);
  return Access(false, 0);
}

// ---- persistence ----

HRESULT PortCore::WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(CLSID_Port, IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(scannable_.WriteNode(document, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkReadValue, CComVariant(readValue_.load())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkWriteValue, CComVariant(writeValue_.load())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkPortConfiguration, CComVariant(configuration_.load())));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT PortCore::ReadNode(IUnknown* node) noexcept {
  return com::Guarded(CLSID_Port, IQvnPersist::iid, [&]() -> HRESULT {
    RETURN_IF_FAILED(scannable_.ReadNode(node));
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    // Stored as they stand (no hardware access, the configuration mark
    // kept); a value to write only as wide as the port (what was read is
    // the library's word).
    const SavedElement saved(own, CLSID_Port, IQvnPersist::iid);
    const SavedDomain width = SavedDomain::Between(0, SixteenBit() ? 0xFFFF : 0xFF);
    RETURN_IF_FAILED(saved.Apply<LONG>(pkReadValue, SavedDomain::Any(), [&](LONG value) {
      readValue_ = value;
      return S_OK;
    }));
    RETURN_IF_FAILED(saved.Apply<LONG>(pkWriteValue, width, [&](LONG value) {
      writeValue_ = value;
      return S_OK;
    }));
    // Only the two directions, which the port's put takes; a jumper (the
    // Pxm208's) stores whatever it is given, and comes back as stored.
    static constexpr LONG kDirections[] = {pcInput, pcOutput};
    const SavedDomain directions =
        kind_.type == diotPxm208 ? SavedDomain::Any() : SavedDomain::OneOf(kDirections);
    const HRESULT hr = saved.Apply<LONG>(pkPortConfiguration, directions, [&](LONG configuration) {
      configuration_ = configuration;
      return S_OK;
    });
    SetErrorInfo(0, nullptr);
    return FAILED(hr) ? hr : S_OK;
  });
}

}  // namespace quendo
