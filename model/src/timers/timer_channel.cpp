#include "timers/timer_channel.h"

#include <cmath>

#include "base/create.h"
#include "channels/fixed_collection_persist.h"
#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "conditions/condition_persist.h"
#include "devices/hardware_api.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/devices.h"
#include "timers/timer_divisor.h"

namespace quendo {
namespace {

constexpr LONG kChannelTarget = 0;
constexpr LONG kDivisorOption = 16385;
constexpr LONG kEnableOption = 16386;
constexpr char kBadFrequency[] = "TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz.";
constexpr char kDivisorTooLarge[] =
    "TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz: below 15.259 Hz the timer's clock "
    "divisor would not fit in its 16 bits.";
constexpr char kDivisorRefused[] = "Could not set clock divisor for timer.";
constexpr char kStartRefused[] = "Could not start timer.";
constexpr char kStopRefused[] = "Could not stop timer.";

HRESULT Report(HRESULT code, const char* text) noexcept {
  return ReportModelError(code, CLSID_TimerChannel, ITimerChannel::iid, text);
}

}  // namespace

HRESULT TimerChannel::Init() {
  RETURN_IF_FAILED(InitScannable());
  RETURN_IF_FAILED(SetName(u"TimerChannel"));
  SetObjectType(otTimerChannel);
  Core().SetScannable(false);
  frequency_ = 1000.0f;
  return S_OK;
}

HRESULT TimerChannel::get_Frequency(FLOAT* hertz) {
  return Deliver(hertz, frequency_);
}

HRESULT TimerChannel::put_Frequency(FLOAT hertz) {
  // Not a number compares as equal: nothing changes.
  if (std::isnan(hertz) || hertz == frequency_.load()) return S_OK;
  if (!IsTimerFrequency(hertz)) {
    const bool divisorTooLarge = hertz >= kLowestAskedTimerHz && hertz < kLowestTimerHz;
    return Report(VYX_E_OUT_OF_RANGE, divisorTooLarge ? kDivisorTooLarge : kBadFrequency);
  }
  frequency_ = TimerFrequency(TimerDivisor(hertz));
  return S_OK;
}

HRESULT TimerChannel::get_Running(VARIANT_BOOL* running) {
  return Deliver(running, running_ ? VARIANT_TRUE : VARIANT_FALSE);
}

template <class Body>
HRESULT TimerChannel::WithHandle(Body&& body) {
  CComPtr<ITimerOutput> output;
  RETURN_IF_FAILED(GetParentAs(&output));
  DeviceTimerPosition position = dtpTimerOutput0;
  RETURN_IF_FAILED(output->get_TimerPosition(&position));
  CComPtr<IVyxBase> parent;
  RETURN_IF_FAILED(output->get_Parent(&parent));
  if (!parent) return VYX_E_NULL_POINTER;
  CComPtr<_IIntDevice> device;
  RETURN_IF_FAILED(parent.QueryInterface(&device));
  LONG handle = 0;
  RETURN_IF_FAILED(device->GetVqxHandle(&handle));
  const HRESULT result = body(handle, static_cast<LONG>(position));
  const HRESULT released = device->ReleaseVqxHandle();
  return FAILED(result) ? result : released;
}

HRESULT TimerChannel::Start() {
  return com::Guarded(ClassId(), ITimerChannel::iid, [&]() -> HRESULT {
    return WithHandle([&](LONG handle, LONG position) -> HRESULT {
      const auto divisor = static_cast<float>(TimerDivisor(frequency_));
      if (Hardware().vyxSetOption(handle, position, kChannelTarget, kDivisorOption, divisor) != 0)
        return Report(VYX_E_SETUP_FAILED, kDivisorRefused);
      if (Hardware().vyxSetOption(handle, position, kChannelTarget, kEnableOption, 1.0f) != 0)
        return Report(VYX_E_TIMER, kStartRefused);
      running_ = true;
      return S_OK;
    });
  });
}

HRESULT TimerChannel::Stop() {
  return com::Guarded(ClassId(), ITimerChannel::iid, [&]() -> HRESULT {
    return WithHandle([&](LONG handle, LONG position) -> HRESULT {
      if (Hardware().vyxSetOption(handle, position, kChannelTarget, kEnableOption, 0.0f) != 0)
        return Report(VYX_E_TIMER, kStopRefused);
      running_ = false;
      return S_OK;
    });
  });
}

HRESULT TimerChannel::FetchGain(FLOAT* gain) {
  return Deliver(gain, 1.0f);
}

HRESULT TimerChannel::FetchScanFlags(LONG* flags) {
  return Deliver(flags, 0);
}

HRESULT TimerChannel::FetchGainCode(LONG* code) {
  return Deliver(code, 0);
}

HRESULT TimerChannel::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkTimerChannel, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(Name())));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkFrequency, CComVariant(frequency_.load())));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT TimerChannel::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(ClassId(), IQvnPersist::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    CComBSTR name;
    RETURN_IF_FAILED(SavedElement(own, ClassId(), IQvnPersist::iid).ReadText(pkName, &name));
    IgnoreFailure(PutName(name));
    SetErrorInfo(0, nullptr);
    // Through the put: a frequency it refuses refuses the file. One from
    // 15 Hz up to the lowest the 16-bit divisor gives, which a system that
    // kept the frequency asked for may have written, takes that lowest.
    const SavedElement saved(own, ClassId(), IQvnPersist::iid);
    const HRESULT hr = saved.Apply<FLOAT>(pkFrequency, SavedDomain::Any(), [&](FLOAT hertz) {
      const bool belowDivisor = hertz >= kLowestAskedTimerHz && hertz < kLowestTimerHz;
      return put_Frequency(belowDivisor ? TimerFrequency(kLargestTimerDivisor) : hertz);
    });
    return FAILED(hr) ? hr : S_OK;
  });
}

// ---- TimerChannels ----

HRESULT TimerChannels::Add(LONG) {
  CComPtr<ITimerChannel> channel;
  RETURN_IF_FAILED(CreateChild<TimerChannel>(GetParent(), &channel));
  RETURN_IF_FAILED(AppendItem(channel));
  CComPtr<_IIntScannable> inner;
  RETURN_IF_FAILED(channel.QueryInterface(&inner));
  return inner->put_ID(Count());
}

HRESULT TimerChannels::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  return WriteNamedNode(document, PersistKeyText(pkTimerChannels), node);
}

HRESULT TimerChannels::ConsumeOwnNode(IUnknown* node) {
  // The shared reader of the fixed channel collections, for elements of the
  // timer channel's own name.
  return ConsumeFixedCollectionNode(node, Items(), pkTimerChannel);
}

}  // namespace quendo
