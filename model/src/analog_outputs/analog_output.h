// AnalogOutput: the one class template of the output expansions (DirectAO,
// Pxm2, Pxm5). What tells them apart is their kind's row and their
// identities (class id, own interface, typed channel collection, and the
// cards' interface for their first channel's last value); all behaviour is
// AnalogOutputCore's. Outputs are never scanned.
#pragma once

#include "analog_outputs/analog_output_core.h"
#include "base/deliver.h"
#include "base/vyx_base.h"
#include "quendo/expansions.h"

namespace quendo {

template <class Own, class OwnChannels, const CLSID& Identity, class... Card>
class AnalogOutput final
    : public VyxBase<Own, IAnalogOutput, _IIntAnalogOutput, _IIntExpansion, IQvnPersist, Card...> {
 public:
  explicit AnalogOutput(const AnalogOutputKind& kind) : core_(*this, kind) {}

  const CLSID& ClassId() const noexcept override { return Identity; }
  HRESULT Init() override { return core_.Init(); }

  // IExpansion: nothing to scan, nothing to test.
  HRESULT AddToScanList() override { return S_OK; }
  HRESULT SetSamplingInterval(ChannelSamplingInterval) override { return S_OK; }
  HRESULT Test(VARIANT_BOOL*, LONG, TestStatus*) override { return E_NOTIMPL; }
  HRESULT get_Index(LONG* index) override {
    return Deliver(index, this->Id());
  }

  // IAnalogOutputVirtual, IAnalogOutput and the class's own interface
  // (_IIntAnalogOutput's position puts are the same members)
  HRESULT get_BaseChannel(DeviceBaseChannel* channel) override { return core_.GetBaseChannel(channel); }
  HRESULT put_BaseChannel(DeviceBaseChannel channel) override { return core_.PutBaseChannel(channel); }
  HRESULT get_ModulePosition(DeviceModulePosition* position) override { return core_.GetModulePosition(position); }
  HRESULT put_ModulePosition(DeviceModulePosition position) override { return core_.PutModulePosition(position); }
  HRESULT get_ModuleLimit(LONG* limit) override { return core_.GetModuleLimit(limit); }
  HRESULT get_AnalogOutputType(AnalogOutputType* type) override { return core_.GetAnalogOutputType(type); }
  HRESULT get_Channels(IOutputChannels** channels) override {
    return core_.GetChannels(IOutputChannels::iid, reinterpret_cast<void**>(channels));
  }
  HRESULT get_Channels(OwnChannels** channels) override {
    return core_.GetChannels(OwnChannels::iid, reinterpret_cast<void**>(channels));
  }

  // _IIntAnalogOutput
  HRESULT SetModulePosition(DeviceModulePosition position) override { return core_.SetModulePosition(position); }
  HRESULT SetBaseChannel(DeviceBaseChannel channel) override { return core_.SetBaseChannel(channel); }
  HRESULT UpdateABCs() override { return core_.UpdateABCs(); }
  HRESULT put_AnalogOutputType(AnalogOutputType type) override { return core_.PutAnalogOutputType(type); }
  HRESULT get_VqxChannel(LONG* channel) override { return core_.GetVqxChannel(channel); }

  // _IIntPxm2 / _IIntPxm5 (the cards only)
  HRESULT get_LastUpdatedValue(FLOAT* value) { return core_.GetLastUpdatedValue(value); }
  HRESULT put_LastUpdatedValue(FLOAT value) { return core_.PutLastUpdatedValue(value); }

  // _IIntExpansion (put_ID comes from VyxBase): the scan vector stays empty.
  HRESULT AddToVector(LONG, LONG, IScannable*) override { return S_OK; }
  HRESULT ClearVector() override { return S_OK; }
  HRESULT FetchSamplingIntervals(LONG* five, LONG* ten) override {
    if (!five || !ten) return VYX_E_NULL_POINTER;
    *five = *ten = 0;
    return S_OK;
  }
  HRESULT SetVqxConfig(LONG) override { return S_OK; }

  // IQvnPersist
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return core_.WriteNode(document, node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return core_.ReadNode(node); }

 protected:
  void FinalRelease() noexcept override { core_.Release(); }

 private:
  AnalogOutputCore core_;
};

}  // namespace quendo
