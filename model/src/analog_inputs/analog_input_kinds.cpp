#include "analog_inputs/analog_input_kinds.h"

#include <new>

#include "analog_inputs/analog_input.h"
#include "analog_inputs/input_channels.h"
#include "base/create.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "quendo/cards_pxm.h"
#include "quendo/direct_inputs.h"

namespace quendo {
namespace {

template <class Collection>
HRESULT CreateChannels(IUnknown* expansion, IInputChannels** channels) noexcept {
  return CreateChild<Collection>(expansion, channels);
}

template <class Collection>
HRESULT AddChannel(IInputChannels* channels, LONG number, AnalogInputType type, DeviceType device) noexcept {
  CComPtr<IInputChannel> channel;
  return static_cast<Collection*>(channels)->AddChannel(number, type, device, &channel);
}

template <class Collection>
constexpr ExpansionKind Kind(AnalogInputType type, LONG moduleLimit, LONG channels) {
  return {type, moduleLimit, channels, CreateChannels<Collection>, AddChannel<Collection>};
}

constexpr ExpansionKind kVyx2000Direct = Kind<Vyx2000DirectAIChannels>(aitDirect, 1, 1);
constexpr ExpansionKind kVyx100Direct = Kind<Vyx100DirectAIChannels>(aitDirect, 1, 1);
constexpr ExpansionKind kVyx200Direct = Kind<Vyx200DirectAIChannels>(aitDirect, 1, 1);
constexpr ExpansionKind kPxm80 = Kind<Pxm80Channels>(aitPxm80, 1, 16);

using Vyx2000DirectAI = AnalogInput<IVyx2000DirectAI, IVyx2000DirectAIChannels, CLSID_Vyx2000DirectAI>;
using Vyx100DirectAI = AnalogInput<IVyx100DirectAI, IVyx100DirectAIChannels, CLSID_Vyx100DirectAI>;
using Vyx200DirectAI = AnalogInput<IVyx200DirectAI, IVyx200DirectAIChannels, CLSID_Vyx200DirectAI>;
using Pxm80 = AnalogInput<IPxm80, IPxm80Channels, CLSID_Pxm80>;

using MakeExpansion = HRESULT (*)(IAnalogInput** expansion);

template <class T, const ExpansionKind& kind>
HRESULT Make(IAnalogInput** expansion) {
  CComPtr<T> object(new T(kind));
  RETURN_IF_FAILED(object->FinalConstruct());
  return object->QueryInterface(IAnalogInput::iid, reinterpret_cast<void**>(expansion));
}

// The direct-input class by device family, tested in this order (the
// Tremolux unit's direct input is not among these classes yet).
struct DirectFamily {
  bool (*matches)(LONG) noexcept;
  MakeExpansion make;
};
const DirectFamily kDirectFamilies[] = {
    {IsTremoluxDevice, nullptr},
    {IsSeries2000Device, Make<Vyx2000DirectAI, kVyx2000Direct>},
    {IsSeries100Device, Make<Vyx100DirectAI, kVyx100Direct>},
    {IsSeries200Device, Make<Vyx200DirectAI, kVyx200Direct>},
    {IsVyxPcCard, Make<Vyx2000DirectAI, kVyx2000Direct>},
};

struct CardClass {
  AnalogInputType type;
  MakeExpansion make;
};
// One row per card type; the cards still to come are further rows.
const CardClass kCardClasses[] = {
    {aitPxm80, Make<Pxm80, kPxm80>},
};

}  // namespace

HRESULT CreateExpansion(AnalogInputType type, DeviceType device, IAnalogInput** expansion) noexcept {
  if (!expansion) return VYX_E_NULL_POINTER;
  *expansion = nullptr;
  MakeExpansion make = nullptr;
  if (type == aitDirect) {
    for (const DirectFamily& family : kDirectFamilies) {
      if (!family.matches(device)) continue;
      make = family.make;
      break;
    }
    if (!make) return VYX_E_INVALID_VALUE;
  } else {
    for (const CardClass& card : kCardClasses)
      if (card.type == type) make = card.make;
    if (!make)
      return ReportModelError(VYX_E_INVALID_VALUE, CLSID_AnalogInputs, IAnalogInputs::iid,
                              "AnalogInput type not supported.");
  }
  try {
    return make(expansion);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quendo
