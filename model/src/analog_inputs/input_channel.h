// InputChannel: the class template every analog input channel builds on. It
// answers IInputChannel (selected range, ranges), the conversion to its
// output units, the default scan flags and _IIntConditionChannel, so that
// conditions on the channel get its scan-entry numbers. A kind supplies
// FetchGain and FetchGainCode and its own Init, which calls InitInputChannel
// first and then adds its ranges.
#pragma once

#include "analog_inputs/input_channel_core.h"
#include "base/deliver.h"
#include "channels/condition_face.h"
#include "channels/scannable.h"
#include "quendo/conditions.h"

namespace quendo {

// `Identity` is the class's own interface (derived from IInputChannel).
template <class Identity, class... More>
class InputChannel : public Scannable<Identity, _IIntInputChannel, More...> {
  using ScannableBase = Scannable<Identity, _IIntInputChannel, More...>;

 public:
  InputChannel() {
    this->SetName(u"CHANNEL");
    this->Core().SetEngrUnitsUnchecked(utVolts);
  }

  // IInputChannel
  HRESULT get_SelectedRange(IRange** range) override { return input_.GetSelectedRange(range); }
  HRESULT put_SelectedRange(IRange* range) override { return input_.SetSelectedRange(range); }
  HRESULT get_Ranges(IRanges** ranges) override { return input_.GetRanges(ranges); }

  // _IIntScannable
  HRESULT ConvertToOutputUnits(FLOAT value, FLOAT* result) override {
    return input_.ConvertToOutputUnits(value, result);
  }
  HRESULT ConvertFromOutputUnits(FLOAT value, FLOAT* result) override {
    return input_.ConvertFromOutputUnits(value, result);
  }

  // _IIntScannableOps (the conditions reach them through _IIntConditionChannel)
  HRESULT FetchScanFlags(LONG* flags) override {
    return Deliver(flags, input_.DefaultScanFlags());
  }

  // IQvnPersist
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return input_.WriteNode(document, node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return input_.ReadNode(node); }

 protected:
  HRESULT InitInputChannel() {
    // The base's Init resets its members; the number was set before Init.
    LONG number = 0;
    RETURN_IF_FAILED(this->Core().GetChannelNumber(&number));
    RETURN_IF_FAILED(this->InitScannable());
    RETURN_IF_FAILED(this->Core().PutChannelNumber(number));
    return input_.Init();
  }
  InputChannelCore& Input() noexcept { return input_; }
  const InputChannelCore& Input() const noexcept { return input_; }
  // Adds the ranges of `types` in order; the first becomes the selected one
  // through the class's own put. The first failure ends the walk.
  template <class Types>
  HRESULT AddRanges(const Types& types) {
    bool first = true;
    for (RangeType type : types) {
      CComPtr<IRange> range;
      RETURN_IF_FAILED(input_.RangeList()->AddRangeOfType(type, &range));
      if (first) RETURN_IF_FAILED(this->put_SelectedRange(range));
      first = false;
    }
    return S_OK;
  }

  // _IIntConditionChannel is answered by a member that forwards to the channel.
  void* QueryExtra(REFIID iid) override {
    return iid == _IIntConditionChannel::iid ? static_cast<_IIntConditionChannel*>(&conditionFace_) : nullptr;
  }

  void FinalRelease() noexcept override {
    input_.Release();
    ScannableBase::FinalRelease();
  }

 private:
  InputChannelCore input_{*this, this->Core()};
  ConditionFace<InputChannel> conditionFace_{*this, this->Core()};
};

}  // namespace quendo
