// DigitalIO: the one class template of the digital I/O cards. What tells the
// kinds apart is data (their DigitalIOKind row) and their identities (class
// id, own interface and its typed port collection), which are the
// template's arguments; all behaviour is DigitalIOCore's.
#pragma once

#include "base/vyx_base.h"
#include "devices/device_expansion_ops.h"
#include "digital_io/digital_io_core.h"

namespace quendo {

template <class Own, class OwnPorts, const CLSID& Identity>
class DigitalIO final
    : public VyxBase<Own, IDigitalIO, _IIntDigitalIO, _IIntExpansion, IQvnPersist, _IIntExpansionScans> {
 public:
  explicit DigitalIO(const DigitalIOKind& kind) : core_(*this, kind) { this->SetName(u"DIO"); }

  const CLSID& ClassId() const noexcept override { return Identity; }
  HRESULT Init() override { return core_.Init(); }

  // IExpansion
  HRESULT AddToScanList() override { return core_.AddToScanList(); }
  HRESULT get_Index(LONG* index) override {
    if (!index) return VYX_E_NULL_POINTER;
    *index = this->Id();
    return S_OK;
  }
  HRESULT SetSamplingInterval(ChannelSamplingInterval interval) override {
    return core_.SetSamplingInterval(interval);
  }
  HRESULT Test(VARIANT_BOOL* working, LONG, TestStatus* result) override { return core_.Test(working, result); }

  // IDigitalIOVirtual, IDigitalIO and the class's own interface
  HRESULT get_DigitalIOType(DigitalIOType* type) override { return core_.GetDigitalIOType(type); }
  HRESULT get_BaseAddress(DeviceBaseAddress* address) override { return core_.GetBaseAddress(address); }
  HRESULT put_BaseAddress(DeviceBaseAddress address) override { return core_.PutBaseAddress(address); }
  HRESULT get_ModulePosition(DeviceModulePosition* position) override { return core_.GetModulePosition(position); }
  HRESULT put_ModulePosition(DeviceModulePosition position) override { return core_.PutModulePosition(position); }
  HRESULT get_ModuleLimit(LONG* limit) override { return core_.GetModuleLimit(limit); }
  HRESULT get_Ports(IPorts** ports) override {
    return core_.GetPorts(IPorts::iid, reinterpret_cast<void**>(ports));
  }
  HRESULT get_Ports(OwnPorts** ports) override {
    return core_.GetPorts(OwnPorts::iid, reinterpret_cast<void**>(ports));
  }

  // _IIntDigitalIO
  HRESULT SetConfiguration() override { return core_.SetConfiguration(); }
  HRESULT put_BaseAddressNoVerify(DeviceBaseAddress address) override {
    return core_.PutBaseAddressNoVerify(address);
  }
  HRESULT put_ModulePositionNoVerify(DeviceModulePosition position) override {
    return core_.PutModulePositionNoVerify(position);
  }
  HRESULT UpdateABAs() override { return core_.UpdateABAs(); }
  HRESULT GetVqxChannel(LONG* channel) override { return core_.GetVqxChannel(channel); }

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

  // _IIntExpansionScans: the ports send no options of their own.
  HRESULT BuildScanArrays(LONG, bool, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                          std::vector<DWORD>& flags) override {
    return core_.BuildScanArrays(channels, gains, flags);
  }
  HRESULT ConvertScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) override {
    return core_.ConvertScans(block, rawColumn, column);
  }
  // Simulated samples convert as the hardware's do.
  HRESULT ConvertSimulatedScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) override {
    return ConvertScans(block, rawColumn, column);
  }

 protected:
  void FinalRelease() noexcept override { core_.Release(); }

 private:
  DigitalIOCore core_;
};

}  // namespace quendo
