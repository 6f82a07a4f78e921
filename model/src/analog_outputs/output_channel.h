// OutputChannel: the one class template of the output channels (direct,
// Pxm2, Pxm5). A channel is a scannable channel that is never scanned; what
// tells the classes apart is their kind's row and their identities.
#pragma once

#include "analog_outputs/output_channel_core.h"
#include "channels/scannable.h"

namespace quendo {

template <class Own, const CLSID& Identity>
class OutputChannel final : public Scannable<IScannable, Own> {
 public:
  explicit OutputChannel(const OutputChannelKind& kind) : output_(*this, this->Core(), kind) {
    this->SetName(u"Scannable");
  }

  const CLSID& ClassId() const noexcept override { return Identity; }
  HRESULT Init() override {
    // The base's Init resets its members; the number was set before Init.
    LONG number = 0;
    RETURN_IF_FAILED(this->Core().GetChannelNumber(&number));
    RETURN_IF_FAILED(this->InitScannable());
    RETURN_IF_FAILED(this->Core().PutChannelNumber(number));
    return output_.Init();
  }

  // IOutputChannel and the class's own interface
  HRESULT get_Maximum(FLOAT* maximum) override { return output_.GetMaximum(maximum); }
  HRESULT get_Minimum(FLOAT* minimum) override { return output_.GetMinimum(minimum); }
  HRESULT get_OutputValue(FLOAT* value) override { return output_.GetOutputValue(value); }
  HRESULT put_OutputValue(FLOAT value) override { return output_.PutOutputValue(value); }
  HRESULT Update() override { return output_.Update(); }
  // IPxm2Channel only (other classes have no such member to override).
  HRESULT get_OutputRangeJumper(OutputRangeJumper* jumper) { return output_.GetJumper(jumper); }
  HRESULT put_OutputRangeJumper(OutputRangeJumper jumper) { return output_.PutJumper(jumper); }

  // _IIntScannableOps: gain 2 to the power of the gain code 0, flags 6.
  HRESULT FetchGain(FLOAT* gain) override {
    if (!gain) return VYX_E_NULL_POINTER;
    *gain = 1.0f;
    return S_OK;
  }
  HRESULT FetchScanFlags(LONG* flags) override {
    if (!flags) return VYX_E_NULL_POINTER;
    *flags = 6;
    return S_OK;
  }
  HRESULT FetchGainCode(LONG* code) override {
    if (!code) return VYX_E_NULL_POINTER;
    *code = 0;
    return S_OK;
  }
  HRESULT FetchVqxChannel(LONG* channel) override {
    if (!channel) return VYX_E_NULL_POINTER;
    *channel = output_.FetchVqxChannel();
    return S_OK;
  }

  // IQvnPersist
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return output_.WriteNode(document, node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return output_.ReadNode(node); }

 private:
  OutputChannelCore output_;
};

}  // namespace quendo
