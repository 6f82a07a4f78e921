// Counter: the one class template of the counter expansions. The 16- and
// 32-bit classes differ in their identities (class id, own interface, its
// typed channel collection) and their CounterKind row; all behaviour is
// CounterCore's.
#pragma once

#include "base/vyx_base.h"
#include "counters/counter_core.h"
#include "devices/device_expansion_ops.h"
#include "quendo/counters_timers.h"

namespace quendo {

template <class Own, class OwnChannels, const CLSID& Identity>
class Counter final
    : public VyxBase<Own, ICounter, _IIntCounter, _IIntExpansion, IQvnPersist, _IIntExpansionScans> {
 public:
  explicit Counter(const CounterKind& kind) : core_(*this, kind) { this->SetName(u"Counter"); }

  const CLSID& ClassId() const noexcept override { return Identity; }
  HRESULT Init() override { return core_.Init(); }

  // IExpansion
  HRESULT AddToScanList() override { return core_.AddToScanList(); }
  HRESULT get_Index(LONG* index) override {
    if (!index) return VYX_E_NULL_POINTER;
    *index = this->Id();
    return S_OK;
  }
  // A counter channel keeps its own sampling interval.
  HRESULT SetSamplingInterval(ChannelSamplingInterval) override { return S_OK; }
  HRESULT Test(VARIANT_BOOL* working, LONG, TestStatus* result) override { return core_.Test(working, result); }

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

  // _IIntExpansion (put_ID comes from VyxBase)
  HRESULT AddToVector(LONG, LONG position, IScannable* channel) override {
    return core_.AddToVector(position, channel);
  }
  HRESULT ClearVector() override {
    core_.ClearVector();
    return S_OK;
  }
  HRESULT FetchSamplingIntervals(LONG* five, LONG* ten) override { return core_.FetchSamplingIntervals(five, ten); }
  HRESULT SetVqxConfig(LONG) override { return S_OK; }

  // IQvnPersist
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return core_.WriteNode(document, node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return core_.ReadNode(node); }

  // _IIntExpansionScans (counter channels send no options)
  HRESULT BuildScanArrays(LONG, bool, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                          std::vector<DWORD>& flags) override {
    return core_.BuildScanArrays(channels, gains, flags);
  }
  HRESULT ConvertScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) override {
    return core_.ConvertScans(block, rawColumn, column);
  }
  // Simulated counts convert as the hardware's do.
  HRESULT ConvertSimulatedScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) override {
    return ConvertScans(block, rawColumn, column);
  }

 protected:
  void FinalRelease() noexcept override { core_.Release(); }

 private:
  CounterCore core_;
};

}  // namespace quendo
