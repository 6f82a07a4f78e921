// OutputChannel: the one class template of the output channels (direct,
// Pxm2, Pxm5). A channel is a scannable channel that is never scanned; what
// tells the classes apart is their kind's row and their identities.
#pragma once

#include "analog_outputs/output_channel_core.h"
#include "base/deliver.h"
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
    return Deliver(gain, 1.0f);
  }
  HRESULT FetchScanFlags(LONG* flags) override {
    return Deliver(flags, 6);
  }
  HRESULT FetchGainCode(LONG* code) override {
    return Deliver(code, 0);
  }
  HRESULT FetchVqxChannel(LONG* channel) override {
    return Deliver(channel, output_.FetchVqxChannel());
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
