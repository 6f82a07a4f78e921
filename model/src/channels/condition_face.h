// ConditionFace: how a scannable channel answers _IIntConditionChannel, so
// that the start and stop conditions watching it get its scan-entry numbers
// and its channel word. The interface's members share their names with
// _IIntScannableOps, so the channel answers it through this member, which
// forwards to the channel (see QueryExtra in the channel templates).
#pragma once

#include "base/deliver.h"
#include "channels/scannable_core.h"
#include "quendo/conditions.h"

namespace quendo {

template <class Channel>
class ConditionFace final : public _IIntConditionChannel {
 public:
  ConditionFace(Channel& owner, const ScannableCore& core) noexcept : owner_(owner), core_(core) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return owner_.QueryInterface(iid, object); }
  ULONG AddRef() override { return owner_.AddRef(); }
  ULONG Release() override { return owner_.Release(); }
  HRESULT FetchVqxChannel(LONG* channel) override { return owner_.FetchVqxChannel(channel); }
  HRESULT FetchGainCode(LONG* code) override { return owner_.FetchGainCode(code); }
  HRESULT FetchScanFlags(LONG* flags) override { return owner_.FetchScanFlags(flags); }
  HRESULT get_ChannelWord(LONG* word) override {
    return Deliver(word, core_.ChannelWord());
  }

 private:
  Channel& owner_;
  const ScannableCore& core_;
};

}  // namespace quendo
