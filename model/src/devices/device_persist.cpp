// The device's element of a saved acquisition. Quirks kept for files
// already written: "IdleInterval" carries the buffer size again (the idle
// interval itself is not saved) and the reader takes it into BufferSize.
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "devices/device.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace quendo {

namespace {

HRESULT AppendChild(IUnknown* document, IUnknown* child, IQvnPersistNode* parent) {
  CComPtr<IQvnPersist> persist;
  RETURN_IF_FAILED(child->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persist)));
  CComPtr<IQvnPersistNode> node;
  RETURN_IF_FAILED(persist->CreateOwnNode(document, &node));
  return parent->AppendNode(node);
}

// Hands the child element `key`, when there is one, to `child`; its refusal
// is not the device's.
void ConsumeChild(IQvnPersistNode* node, UINT key, IUnknown* child) {
  CComPtr<IQvnPersistNode> element;
  if (FAILED(LoadKeyChild(node, key, &element)) || !element) return;
  CComPtr<IQvnPersist> persist;
  if (FAILED(child->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persist))) ||
      FAILED(persist->ConsumeOwnNode(element))) {
    SetErrorInfo(0, nullptr);
  }
}

// A stored value goes through its setter; a refusal keeps the current value.
template <class Setter>
void Apply(HRESULT read, Setter&& apply) {
  if (read == S_OK && FAILED(apply())) SetErrorInfo(0, nullptr);
}

}  // namespace

HRESULT Device::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkDevice, &own));
    LONG buffer = 0;
    RETURN_IF_FAILED(get_BufferSize(&buffer));
    const struct {
      UINT key;
      CComVariant value;
    } attributes[] = {
        {pkExternalClockDivisor, CComVariant(externalClockDivisor_)},
        {pkName, CComVariant(Name())},
        {pkDeviceType, CComVariant(deviceType_)},
        {pkInternalBufferSize, CComVariant(buffer)},
        {pkClockSource, CComVariant(static_cast<LONG>(clockSource_))},
        {pkAutoSizeBuffer, CComVariant(static_cast<SHORT>(autoSizeBuffers_))},
        {pkIdleInterval, CComVariant(buffer)},
    };
    for (const auto& attribute : attributes) RETURN_IF_FAILED(WriteKeyProperty(own, attribute.key, attribute.value));
    if (model_.savesDifferentialMode) {
      RETURN_IF_FAILED(WriteKeyProperty(own, pkDifferentialMode, CComVariant(static_cast<SHORT>(diffMode_))));
    }
    if (model_.bipolarJumper) {
      RETURN_IF_FAILED(WriteKeyProperty(own, pkBipolarJumperSetting, CComVariant(static_cast<SHORT>(bipolarJumper_))));
    }
    // The device collection reads the computer back to re-create the device there.
    RETURN_IF_FAILED(WriteKeyProperty(own, pkComputerName, CComVariant(CComBSTR(std::u16string_view(ComputerName())))));
    IUnknown* const children[] = {analogInputs_, analogOutputs_, digitalIOs_, counters_, timerOutputs_};
    for (IUnknown* child : children) RETURN_IF_FAILED(AppendChild(document, child, own));
    if (IsTremoluxModel()) RETURN_IF_FAILED(WriteTremoluxSettings(own));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT Device::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    // The option first: the direct inputs read below take their ranges from it.
    if (IsTremoluxModel()) ReadTremoluxSettings(own);
    LONG divisor = 0;
    Apply(ReadKeyLong(own, pkExternalClockDivisor, &divisor), [&] {
      if (model_.hasClockDivisor && !IsTremoluxModel()) return put_ExternalClockDivisor(divisor);
      externalClockDivisor_ = divisor;
      return S_OK;
    });
    CComBSTR name;
    Apply(ReadKeyText(own, pkName, &name), [&] { return SetName(name.View()); });
    LONG clock = 0;
    Apply(ReadKeyLong(own, pkClockSource, &clock), [&] { return put_ClockSource(static_cast<DeviceClockSource>(clock)); });
    LONG buffer = 0;
    Apply(ReadKeyLong(own, pkInternalBufferSize, &buffer), [&] { return put_BufferSize(buffer); });
    VARIANT_BOOL autoSize = 0;
    Apply(ReadKeyBool(own, pkAutoSizeBuffer, &autoSize), [&] { return put_AutoSizeBuffers(autoSize); });
    Apply(ReadKeyLong(own, pkIdleInterval, &buffer), [&] { return put_BufferSize(buffer); });
    if (model_.savesDifferentialMode) {
      SHORT differential = 0;
      Apply(ReadKeyShort(own, pkDifferentialMode, &differential), [&] { return put_DiffMode(differential ? 1 : 0); });
    }
    if (model_.bipolarJumper) {
      SHORT bipolar = 0;
      Apply(ReadKeyShort(own, pkBipolarJumperSetting, &bipolar),
            [&] { return put_BipolarJumperSetting(bipolar ? 1 : 0); });
    }
    const std::pair<UINT, IUnknown*> children[] = {{pkAnalogInputs, analogInputs_},
                                                   {pkAnalogOutputs, analogOutputs_},
                                                   {pkDigitalIOs, digitalIOs_},
                                                   {pkCounters, counters_},
                                                   {pkTimerOutputs, timerOutputs_}};
    for (const auto& [key, child] : children) ConsumeChild(own, key, child);
    return S_OK;
  });
}

}  // namespace quendo
