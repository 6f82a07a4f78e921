// Counter: the one class template of the counter expansions. The 16- and
// 32-bit classes differ in their identities (class id, own interface, its
// typed channel collection) and their CounterKind row; all behaviour is
// CounterCore's.
#pragma once

#include "channels/core_expansion.h"
#include "channels/device_expansion_ops.h"
#include "counters/counter_core.h"
#include "quendo/counters_timers.h"

namespace quendo {

template <class Own>
using CounterExpansionBase =
    CoreExpansion<CounterCore, Own, ICounter, _IIntCounter, _IIntExpansion, IQvnPersist, _IIntExpansionScans>;

template <class Own, class OwnChannels, const CLSID& Identity>
class Counter final : public CounterExpansionBase<Own> {
  using Base = CounterExpansionBase<Own>;
  using Base::core_;

 public:
  explicit Counter(const CounterKind& kind) : Base(kind) { this->SetName(u"Counter"); }

  const CLSID& ClassId() const noexcept override { return Identity; }

  // IExpansion
  // A counter channel keeps its own sampling interval.
  HRESULT SetSamplingInterval(ChannelSamplingInterval) override { return S_OK; }

  // ICounter, the class's own interface and _IIntCounter
  HRESULT get_Channels(ICounterChannels** channels) override {
    return core_.GetChannels(ICounterChannels::iid, reinterpret_cast<void**>(channels));
  }
  HRESULT get_Channels(OwnChannels** channels) override {
    return core_.GetChannels(OwnChannels::iid, reinterpret_cast<void**>(channels));
  }
  HRESULT get_CounterPosition(DeviceCounterPosition* position) override { return core_.GetPosition(position); }
  HRESULT put_CounterPosition(DeviceCounterPosition position) override { return core_.PutPosition(position); }
  HRESULT get_CounterType(DeviceCounterType* type) override { return core_.GetType(type); }
  // Stored without any check.
  HRESULT put_CounterType(DeviceCounterType type) override {
    core_.SetType(type);
    return S_OK;
  }
  HRESULT UpdateACPs() override { return core_.UpdateACPs(); }
  HRESULT SetCounterPosition(DeviceCounterPosition position) override { return core_.SetPosition(position); }
};

}  // namespace quendo
