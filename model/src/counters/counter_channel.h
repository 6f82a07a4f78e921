// CounterChannel: the one class template of the counter channels. The 16-
// and 32-bit classes differ in their identities and their CounterKind row;
// all behaviour is the scannable base's and CounterChannelCore's.
#pragma once

#include "base/deliver.h"
#include "channels/condition_face.h"
#include "channels/scannable.h"
#include "com/guarded.h"
#include "counters/counter_channel_core.h"

namespace quendo {

template <class Own, const CLSID& Identity>
class CounterChannel final : public Scannable<Own> {
 public:
  explicit CounterChannel(const CounterKind& kind) : counter_(*this, this->Core(), kind) {
    this->SetName(u"CHANNEL");
  }

  const CLSID& ClassId() const noexcept override { return Identity; }
  HRESULT Init() override {
    RETURN_IF_FAILED(this->InitScannable());
    return counter_.Init();
  }

  // ICounterChannel
  HRESULT get_Mode(CounterMode* mode) override { return counter_.GetMode(mode); }
  HRESULT put_Mode(CounterMode mode) override { return counter_.PutMode(mode); }
  HRESULT get_RisingEdge(VARIANT_BOOL* rising) override { return counter_.GetRisingEdge(rising); }
  HRESULT put_RisingEdge(VARIANT_BOOL rising) override { return counter_.PutRisingEdge(rising); }
  HRESULT Start() override { return counter_.Start(); }
  HRESULT Stop() override { return counter_.Stop(); }
  HRESULT Update() override { return counter_.Update(); }
  HRESULT Read(FLOAT* value) override { return counter_.Read(value); }
  HRESULT get_Value(FLOAT* value) override { return counter_.GetValue(value); }
  HRESULT Reset() override { return counter_.Reset(); }

  // _IIntScannable
  HRESULT ConvertToOutputUnits(FLOAT value, FLOAT* result) override {
    return counter_.ConvertToOutputUnits(value, result);
  }
  HRESULT ConvertFromOutputUnits(FLOAT value, FLOAT* result) override {
    return counter_.ConvertFromOutputUnits(value, result);
  }

  // _IIntScannableOps
  HRESULT FetchGain(FLOAT* gain) override { return counter_.FetchGain(gain); }
  HRESULT FetchScanFlags(LONG* flags) override {
    return Deliver(flags, counter_.FetchScanFlags());
  }
  HRESULT FetchGainCode(LONG* code) override {
    return Deliver(code, 0);
  }
  HRESULT FetchVqxChannel(LONG* channel) override {
    return Deliver(channel, counter_.FetchVqxCounter());
  }

  // IQvnPersist: the scannable element with the counter's attributes added.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    if (!node) return VYX_E_NULL_POINTER;
    *node = nullptr;
    return com::Guarded(Identity, IQvnPersist::iid, [&]() -> HRESULT {
      CComPtr<IQvnPersistNode> own;
      RETURN_IF_FAILED(this->WriteScannableNode(document, &own));
      RETURN_IF_FAILED(counter_.WriteNode(own));
      *node = own.Detach();
      return S_OK;
    });
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override {
    CComPtr<IQvnPersistNode> own;
    if (!node) return VYX_E_NULL_POINTER;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    // The mode first: it decides which units the base may read back.
    RETURN_IF_FAILED(counter_.ReadMode(own));
    RETURN_IF_FAILED(this->ReadScannableNode(node));
    return counter_.ReadNode(own);
  }

 protected:
  // Start and stop conditions watching the channel reach it through
  // _IIntConditionChannel.
  void* QueryExtra(REFIID iid) override {
    return iid == _IIntConditionChannel::iid ? static_cast<_IIntConditionChannel*>(&conditionFace_) : nullptr;
  }

 private:
  CounterChannelCore counter_;
  ConditionFace<CounterChannel> conditionFace_{*this, this->Core()};
};

}  // namespace quendo
