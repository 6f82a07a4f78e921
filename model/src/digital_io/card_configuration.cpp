#include "digital_io/card_configuration.h"

#include "com/com_ptr.h"
#include "com/guarded.h"
#include "devices/hardware_api.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "quendo/devices.h"

namespace quendo {
namespace {

constexpr char kNoP3Configuration[] = "Pelmora P3 does not support asynchronous calls, only synchronous input.";

HRESULT Refused(const CardSetup& setup, std::string_view text) noexcept {
  return ReportModelError(VYX_E_SETUP_FAILED, setup.card.ClassId(), IDigitalIO::iid, text);
}

// Port `item` (from 1) of the card.
HRESULT PortAt(const CardSetup& setup, LONG item, IPort** port) noexcept {
  return setup.ports->get_Item(item, port);
}

// 1 when port `item` is an input, 0 when it is an output.
HRESULT InputBit(const CardSetup& setup, LONG item, LONG* bit) noexcept {
  CComPtr<IPort> port;
  RETURN_IF_FAILED(PortAt(setup, item, &port));
  PortConfiguration configuration = pcInput;
  RETURN_IF_FAILED(port->get_Configuration(&configuration));
  *bit = configuration == pcInput ? 1 : 0;
  return S_OK;
}

// The device's handle for the duration of `calls`, given back on every path.
template <class Calls>
HRESULT WithHandle(const CardSetup& setup, Calls&& calls) {
  CComPtr<IVyxBase> device;
  CComPtr<IVyxBase> card;
  RETURN_IF_FAILED(setup.card.IdentityNoRef()->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&card)));
  RETURN_IF_FAILED(card->get_Parent(&device));
  if (!device) return VYX_E_NULL_POINTER;
  CComPtr<_IIntDevice> owner;
  RETURN_IF_FAILED(device.QueryInterface(&owner));
  LONG handle = 0;
  RETURN_IF_FAILED(owner->GetVqxHandle(&handle));
  const HRESULT hr = calls(handle);
  owner->ReleaseVqxHandle();
  return hr;
}

// Unmarks ports `first` to `last`; an output port gets its WriteValue again,
// so that its lines show the last value under the new direction.
HRESULT Settle(const CardSetup& setup, LONG first, LONG last) noexcept {
  for (LONG item = first; item <= last; ++item) {
    CComPtr<IPort> port;
    RETURN_IF_FAILED(PortAt(setup, item, &port));
    CComPtr<_IIntPort> inner;
    RETURN_IF_FAILED(port.QueryInterface(&inner));
    RETURN_IF_FAILED(inner->put_NeedSetConfiguration(VARIANT_FALSE));
    PortConfiguration configuration = pcInput;
    RETURN_IF_FAILED(port->get_Configuration(&configuration));
    if (configuration != pcOutput) continue;
    LONG value = 0;
    RETURN_IF_FAILED(port->get_WriteValue(&value));
    RETURN_IF_FAILED(port->Write(value));
  }
  return S_OK;
}

// One 8255 word per bank of three ports; bank i's word goes to the channel
// four above bank i - 1's.
HRESULT WriteBanks(const CardSetup& setup) noexcept {
  const DigitalIOKind& kind = setup.kind;
  const LONG banks = kind.portCount / 3;
  RETURN_IF_FAILED(WithHandle(setup, [&](LONG handle) -> HRESULT {
    const HardwareApi& api = Hardware();
    for (LONG bank = 0; bank < banks; ++bank) {
      LONG a = 0;
      LONG b = 0;
      LONG c = 0;
      RETURN_IF_FAILED(InputBit(setup, 3 * bank + 1, &a));
      RETURN_IF_FAILED(InputBit(setup, 3 * bank + 2, &b));
      RETURN_IF_FAILED(InputBit(setup, 3 * bank + 3, &c));
      DWORD word = 0;
      if (api.vyxBuildPortConfig(handle, a, b, c, c, &word) != VYX_ERROR_NONE)
        return Refused(setup, kind.configurationTexts[2 * bank]);
      if (api.vyxWriteIO(handle, kind.cfgDevice, setup.cfgPort, setup.baseChannel + 4 * bank, kind.cfgExpansion,
                         word) != VYX_ERROR_NONE)
        return Refused(setup, kind.configurationTexts[2 * bank + 1]);
    }
    return S_OK;
  }));
  return Settle(setup, 1, kind.portCount);
}

// The P3 port's direction bit: 1 for an output (the other kinds' sense reversed).
HRESULT WriteP3(const CardSetup& setup) noexcept {
  if (!IsSeries2000Device(setup.device))
    return ReportModelError(E_NOINTERFACE, CLSID_DirectP3, IDirectP3::iid, kNoP3Configuration);
  LONG input = 0;
  RETURN_IF_FAILED(InputBit(setup, 1, &input));
  RETURN_IF_FAILED(WithHandle(setup, [&](LONG handle) -> HRESULT {
    const DigitalIOKind& kind = setup.kind;
    if (Hardware().vyxWriteIO(handle, kind.cfgDevice, setup.cfgPort, 0, kind.cfgExpansion, input ? 0 : 1) !=
        VYX_ERROR_NONE)
      return Refused(setup, kind.configurationTexts[1]);
    return S_OK;
  }));
  CComPtr<IPort> port;
  RETURN_IF_FAILED(PortAt(setup, 1, &port));
  CComPtr<_IIntPort> inner;
  RETURN_IF_FAILED(port.QueryInterface(&inner));
  return inner->put_NeedSetConfiguration(VARIANT_FALSE);
}

// The Tremolux port's direction; the port stays marked, so it is sent
// before every access.
HRESULT WriteTremolux(const CardSetup& setup) noexcept {
  LONG input = 0;
  RETURN_IF_FAILED(InputBit(setup, 1, &input));
  return WithHandle(setup, [&](LONG handle) -> HRESULT {
    const DigitalIOKind& kind = setup.kind;
    if (Hardware().vyxWriteIO(handle, kind.cfgDevice, setup.cfgPort, 0, kind.cfgExpansion,
                              static_cast<DWORD>(input)) != VYX_ERROR_NONE)
      return Refused(setup, kind.configurationTexts[1]);
    return S_OK;
  });
}

}  // namespace

HRESULT WriteCardConfiguration(const CardSetup& setup) noexcept {
  if (!setup.ports) return VYX_E_NULL_POINTER;
  return com::Guarded(setup.card.ClassId(), IDigitalIO::iid, [&]() -> HRESULT {
    switch (setup.kind.configuration) {
      case CardConfiguration::kDirectP2:
      case CardConfiguration::kTwoBanks:
        return WriteBanks(setup);
      case CardConfiguration::kDirectP3:
        return WriteP3(setup);
      case CardConfiguration::kTremolux:
        return WriteTremolux(setup);
      case CardConfiguration::kNone:
        break;
    }
    return S_OK;
  });
}

}  // namespace quendo
