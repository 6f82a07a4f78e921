// Port: the one class template of the digital ports. `Identity` is the
// kind's class id, `Own` its own interface; `Faces` are IPort for the kinds
// whose own interface repeats only some of IPort's members (every port
// answers IPort in full). All behaviour is PortCore's; what tells the
// kinds apart is their DigitalIOKind row.
#pragma once

#include "base/deliver.h"
#include "channels/condition_face.h"
#include "channels/scannable.h"
#include "digital_io/port_core.h"

namespace quendo {

template <const CLSID& Identity, class Own, class... Faces>
class Port final : public Scannable<Own, Faces..., _IIntPort> {
 public:
  explicit Port(const DigitalIOKind& kind) : port_(*this, this->Core(), kind) { this->SetName(u"Port"); }

  const CLSID& ClassId() const noexcept override { return Identity; }
  HRESULT Init() override {
    RETURN_IF_FAILED(this->InitScannable());
    return port_.Init();
  }
  // The port's number in its card, set before Init.
  void SetPortNumber(LONG number) noexcept { port_.SetNumber(number); }
  LONG GetPortNumber() const noexcept { return port_.Number(); }

  // IPort (and the kinds' interfaces that repeat its members)
  HRESULT get_Configuration(PortConfiguration* configuration) override {
    return port_.GetConfiguration(configuration);
  }
  HRESULT put_Configuration(PortConfiguration configuration) override {
    return port_.PutConfiguration(configuration);
  }
  HRESULT Read(LONG* value) override { return port_.Read(value); }
  HRESULT Write(LONG value) override { return port_.Write(value); }
  HRESULT get_ReadValue(LONG* value) override { return port_.GetReadValue(value); }
  HRESULT get_WriteValue(LONG* value) override { return port_.GetWriteValue(value); }
  HRESULT put_WriteValue(LONG value) override { return port_.PutWriteValue(value); }
  HRESULT Update() override { return port_.Update(); }
  HRESULT get_PortAddress(LONG* address) override { return port_.GetPortAddress(address); }

  // IPxm208Port: the jumper is the direction, stored without a test.
  HRESULT get_ConfigurationJumper(PortConfiguration* configuration) {
    return port_.GetConfiguration(configuration);
  }
  HRESULT put_ConfigurationJumper(PortConfiguration configuration) {
    port_.SetJumper(configuration);
    return S_OK;
  }

  // _IIntPort
  HRESULT get_NeedSetConfiguration(VARIANT_BOOL* need) override { return port_.GetNeedSetConfiguration(need); }
  HRESULT put_NeedSetConfiguration(VARIANT_BOOL need) override {
    port_.SetNeedSetConfiguration((need & 0xFFFF) != 0);
    return S_OK;
  }

  // _IIntScannableOps: a port's samples are its lines, unscaled.
  HRESULT FetchGain(FLOAT* gain) override {
    return Deliver(gain, 1.0f);
  }
  HRESULT FetchGainCode(LONG* code) override {
    return Deliver(code, 0);
  }
  HRESULT FetchScanFlags(LONG* flags) override {
    return Deliver(flags, port_.ScanFlags());
  }
  HRESULT FetchVqxChannel(LONG* channel) override { return port_.FetchPortChannel(channel); }

  // IQvnPersist
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return port_.WriteNode(document, node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return port_.ReadNode(node); }

 protected:
  // Conditions watching the port reach it through _IIntConditionChannel.
  void* QueryExtra(REFIID iid) override {
    return iid == _IIntConditionChannel::iid ? static_cast<_IIntConditionChannel*>(&conditionFace_) : nullptr;
  }

 private:
  PortCore port_;
  ConditionFace<Port> conditionFace_{*this, this->Core()};
};

}  // namespace quendo
