// The device's element of a saved acquisition. Quirks kept for files
// already written: "IdleInterval" carries the buffer size again (the idle
// interval itself is not saved) and the reader takes it into BufferSize.
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "devices/device.h"
#include "persist/load_refusal.h"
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

// Hands the child element `key` to `child`; a missing or repeated one, or a
// failure of its reader, ends the device's.
HRESULT ConsumeChild(const SavedElement& saved, UINT key, IUnknown* child) {
  CComPtr<IQvnPersistNode> element;
  RETURN_IF_FAILED(saved.ReadChild(key, &element));
  CComPtr<IQvnPersist> persist;
  RETURN_IF_FAILED(child->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persist)));
  return persist->ConsumeOwnNode(element);
}

// The buffer sizes a device keeps (see put_BufferSize).
constexpr SavedDomain kSavedBufferSize = SavedDomain::Between(1, 5000000);
constexpr SavedDomain kSavedClockDivisor = SavedDomain::Between(1, 65535);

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
        {pkExternalClockDivisor, CComVariant(ArmClockDivisor())},
        {pkName, CComVariant(Name())},
        {pkDeviceType, CComVariant(deviceType_)},
        {pkInternalBufferSize, CComVariant(buffer)},
        {pkClockSource, CComVariant(static_cast<LONG>(clockSource_))},
        {pkAutoSizeBuffer, CComVariant(static_cast<SHORT>(autoSizeBuffers_))},
        {pkIdleInterval, CComVariant(buffer)},
    };
    for (const auto& attribute : attributes) RETURN_IF_FAILED(WriteKeyProperty(own, attribute.key, attribute.value));
    if (model_.savedDiffMode != SavedDiffMode::kNone) {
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
    const SavedElement saved(own, ClassId(), IQvnPersist::iid);
    // The option first: the direct inputs read below take their ranges from it.
    if (IsTremoluxModel()) RETURN_IF_FAILED(ReadTremoluxSettings(saved));
    // Each value through its setter: what it refuses this system never wrote.
    RETURN_IF_FAILED(saved.Apply<LONG>(pkExternalClockDivisor, kSavedClockDivisor, [&](LONG divisor) {
      if (model_.hasClockDivisor && !IsTremoluxModel()) return put_ExternalClockDivisor(divisor);
      // A unit takes back the divisor its put took; a larger one, which no
      // unit wrote, loads as it did before, leaving the unit's as it is.
      if (IsTremoluxModel() && SUCCEEDED(PutUnitClockDivisor(divisor))) return S_OK;
      SetErrorInfo(0, nullptr);
      externalClockDivisor_ = divisor;
      return S_OK;
    }));
    CComBSTR name;
    RETURN_IF_FAILED(saved.ReadText(pkName, &name));
    RETURN_IF_FAILED(SetName(name.View()));
    RETURN_IF_FAILED(saved.Apply<LONG>(pkClockSource, SavedDomain::Any(), [&](LONG clock) {
      return put_ClockSource(static_cast<DeviceClockSource>(clock));
    }));
    LONG buffer = 0;
    RETURN_IF_FAILED(saved.Apply<LONG>(pkInternalBufferSize, kSavedBufferSize, [&](LONG scans) {
      buffer = scans;
      return put_BufferSize(scans);
    }));
    RETURN_IF_FAILED(saved.Apply<LONG>(pkAutoSizeBuffer, kSavedOneFlag, [&](LONG autoSize) {
      return put_AutoSizeBuffers(static_cast<VARIANT_BOOL>(autoSize));
    }));
    // The buffer size written again: put once more after AutoSizeBuffer.
    RETURN_IF_FAILED(saved.Apply<LONG>(pkIdleInterval, kSavedBufferSize, [&](LONG scans) {
      return scans == buffer ? put_BufferSize(scans) : VYX_E_INVALID_VALUE;
    }));
    // Before the inputs are read back: those added to a differential device follow it.
    if (model_.savedDiffMode == SavedDiffMode::kAlways ||
        (model_.savedDiffMode == SavedDiffMode::kSinceLater && saved.Holds(pkDifferentialMode))) {
      RETURN_IF_FAILED(saved.Apply<LONG>(pkDifferentialMode, kSavedOneFlag, [&](LONG differential) {
        return put_DiffMode(static_cast<VARIANT_BOOL>(differential));
      }));
    } else if (model_.savedDiffMode == SavedDiffMode::kSinceLater &&
               saved.HoldsBelow(pkScannable, pkDifferentialMode, "1")) {
      // Earlier versions saved the board's mode on its direct inputs alone,
      // each of which followed the board.
      RETURN_IF_FAILED(put_DiffMode(static_cast<VARIANT_BOOL>(1)));
    }
    if (model_.bipolarJumper) {
      RETURN_IF_FAILED(saved.Apply<LONG>(pkBipolarJumperSetting, kSavedOneFlag, [&](LONG bipolar) {
        return put_BipolarJumperSetting(static_cast<VARIANT_BOOL>(bipolar));
      }));
    }
    SetErrorInfo(0, nullptr);
    const std::pair<UINT, IUnknown*> children[] = {{pkAnalogInputs, analogInputs_},
                                                   {pkAnalogOutputs, analogOutputs_},
                                                   {pkDigitalIOs, digitalIOs_},
                                                   {pkCounters, counters_},
                                                   {pkTimerOutputs, timerOutputs_}};
    for (const auto& [key, child] : children) RETURN_IF_FAILED(ConsumeChild(saved, key, child));
    return S_OK;
  });
}

}  // namespace quendo
