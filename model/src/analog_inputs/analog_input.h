// AnalogInput: the one class of the analog-input expansions. What tells
// the cards apart is data (their ExpansionKind row) and their identities
// (class id, own interface and its typed channel collection, further
// interfaces such as IAnalogInput5B), which are the template's arguments;
// all behaviour is AnalogInputCore's. A card whose own interface has
// settings derives from it and forwards them to the core's fields.
#pragma once

#include "analog_inputs/analog_input_core.h"
#include "analog_inputs/analog_input_ops.h"
#include "base/deliver.h"
#include "base/vyx_base.h"
#include "channels/device_expansion_ops.h"
#include "com/guarded.h"

namespace quendo {

template <class Own, class OwnChannels, const CLSID& Identity, class... More>
class AnalogInput : public VyxBase<Own, IAnalogInput, _IIntAnalogInput, _IIntExpansion, IQvnPersist,
                                   _IIntExpansionScans, _IIntLinearScans, _IIntAnalogInputOps, More...> {
 public:
  explicit AnalogInput(const ExpansionKind& kind) : core_(*this, kind) { this->SetName(u"AI"); }

  const CLSID& ClassId() const noexcept override { return Identity; }
  HRESULT Init() override { return core_.Init(); }

  // IExpansion
  HRESULT AddToScanList() override { return core_.AddToScanList(); }
  HRESULT get_Index(LONG* index) override {
    return Deliver(index, this->Id());
  }
  HRESULT SetSamplingInterval(ChannelSamplingInterval interval) override {
    return core_.SetSamplingInterval(interval);
  }
  HRESULT Test(VARIANT_BOOL* working, LONG, TestStatus* result) override { return core_.Test(working, result); }

  // IAnalogInputVirtual, IAnalogInput and the class's own interface
  HRESULT get_BaseChannel(DeviceBaseChannel* channel) override { return core_.GetBaseChannel(channel); }
  HRESULT put_BaseChannel(DeviceBaseChannel channel) override { return core_.PutBaseChannel(channel); }
  HRESULT get_ModulePosition(DeviceModulePosition* position) override { return core_.GetModulePosition(position); }
  HRESULT put_ModulePosition(DeviceModulePosition position) override { return core_.PutModulePosition(position); }
  HRESULT get_ModuleLimit(LONG* limit) override { return core_.GetModuleLimit(limit); }
  HRESULT get_AnalogInputType(AnalogInputType* type) override { return core_.GetAnalogInputType(type); }
  HRESULT get_Channels(IInputChannels** channels) override {
    return core_.GetChannels(IInputChannels::iid, reinterpret_cast<void**>(channels));
  }
  HRESULT get_Channels(OwnChannels** channels) override {
    return core_.GetChannels(OwnChannels::iid, reinterpret_cast<void**>(channels));
  }

  // _IIntAnalogInput
  HRESULT get_VqxChannel(LONG* channel) override { return core_.GetVqxChannel(channel); }
  HRESULT UpdateABCs() override { return core_.UpdateABCs(); }
  HRESULT SetModulePosition(DeviceModulePosition position) override { return core_.SetModulePosition(position); }
  HRESULT SetBaseChannel(DeviceBaseChannel channel) override { return core_.SetBaseChannel(channel); }

  // _IIntExpansion (put_ID comes from VyxBase)
  HRESULT AddToVector(LONG, LONG position, IScannable* channel) override {
    return core_.AddToVector(position, channel);
  }
  HRESULT ClearVector() override {
    core_.ClearVector();
    return S_OK;
  }
  HRESULT FetchSamplingIntervals(LONG* five, LONG* ten) override { return core_.FetchSamplingIntervals(five, ten); }
  HRESULT SetVqxConfig(LONG handle) override { return core_.SetVqxConfig(handle, Identity, Own::iid); }

  // IQvnPersist
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return core_.WriteNode(document, node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return core_.ReadNode(node); }

  // _IIntExpansionScans
  HRESULT BuildScanArrays(LONG handle, bool run, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                          std::vector<DWORD>& flags) override {
    return core_.BuildScanArrays(handle, run, channels, gains, flags, Identity, Own::iid);
  }
  HRESULT ConvertScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) override {
    return core_.ConvertScans(block, rawColumn, column);
  }
  // Simulated samples convert as the hardware's do.
  HRESULT ConvertSimulatedScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) override {
    return ConvertScans(block, rawColumn, column);
  }

  // _IIntLinearScans (simulated samples convert the same way)
  HRESULT FetchLinearColumns(const ConversionBlock& block, LONG* rawColumn, LONG* column,
                             std::vector<LinearColumn>& columns) override {
    return core_.FetchLinearColumns(block, rawColumn, column, columns);
  }

  // _IIntAnalogInputOps
  HRESULT FetchFirstVqxChannel(LONG* channel) override { return core_.FetchFirstVqxChannel(channel); }

 protected:
  void FinalRelease() noexcept override { core_.Release(); }
  AnalogInputCore& Core() noexcept { return core_; }
  // The card's settings, reported for the card's class and interface.
  template <class T>
  HRESULT GetField(std::size_t field, T* value) const noexcept {
    if (!value) return VYX_E_NULL_POINTER;
    LONG stored = 0;
    RETURN_IF_FAILED(core_.GetField(field, &stored));
    *value = static_cast<T>(stored);
    return S_OK;
  }
  HRESULT PutField(std::size_t field, LONG value) noexcept { return core_.PutField(field, value, Identity, Own::iid); }

 private:
  AnalogInputCore core_;
};

}  // namespace quendo
