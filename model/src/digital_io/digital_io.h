// DigitalIO: the one class template of the digital I/O cards. What tells the
// kinds apart is data (their DigitalIOKind row) and their identities (class
// id, own interface and its typed port collection), which are the
// template's arguments; all behaviour is DigitalIOCore's.
#pragma once

#include "channels/core_expansion.h"
#include "channels/device_expansion_ops.h"
#include "digital_io/digital_io_core.h"

namespace quendo {

template <class Own>
using DigitalIOExpansionBase =
    CoreExpansion<DigitalIOCore, Own, IDigitalIO, _IIntDigitalIO, _IIntExpansion, IQvnPersist, _IIntExpansionScans>;

template <class Own, class OwnPorts, const CLSID& Identity>
class DigitalIO final : public DigitalIOExpansionBase<Own> {
  using Base = DigitalIOExpansionBase<Own>;
  using Base::core_;

 public:
  explicit DigitalIO(const DigitalIOKind& kind) : Base(kind) { this->SetName(u"DIO"); }

  const CLSID& ClassId() const noexcept override { return Identity; }

  // IExpansion
  HRESULT SetSamplingInterval(ChannelSamplingInterval interval) override {
    return core_.SetSamplingInterval(interval);
  }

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
};

}  // namespace quendo
