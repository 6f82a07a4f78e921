// CoreExpansion: the part of an expansion class that only hands its calls
// to its core (a CounterCore, a DigitalIOCore): Init, joining the scan
// list, the index, the test, the scan vector, persistence, the scan arrays
// and the conversion of its samples (simulated ones convert as the
// hardware's do). The expansion class adds its own interfaces' calls and
// reaches the core as core_.
#pragma once

#include <vector>

#include "base/deliver.h"
#include "base/vyx_base.h"
#include "channels/device_expansion_ops.h"

namespace quendo {

template <class Core, class... Interfaces>
class CoreExpansion : public VyxBase<Interfaces...> {
 public:
  template <class Kind>
  explicit CoreExpansion(const Kind& kind) : core_(*this, kind) {}

  HRESULT Init() override { return core_.Init(); }

  // IExpansion
  HRESULT AddToScanList() override { return core_.AddToScanList(); }
  HRESULT get_Index(LONG* index) override {
    return Deliver(index, this->Id());
  }
  HRESULT Test(VARIANT_BOOL* working, LONG, TestStatus* result) override { return core_.Test(working, result); }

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

  // _IIntExpansionScans: no options of the expansion's own.
  HRESULT BuildScanArrays(LONG, bool, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                          std::vector<DWORD>& flags) override {
    return core_.BuildScanArrays(channels, gains, flags);
  }
  HRESULT ConvertScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) override {
    return core_.ConvertScans(block, rawColumn, column);
  }
  HRESULT ConvertSimulatedScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) override {
    return ConvertScans(block, rawColumn, column);
  }

 protected:
  void FinalRelease() noexcept override { core_.Release(); }

  Core core_;
};

}  // namespace quendo
