// An acquisition for tests of the objects below it: a real configuration,
// stops (Manual, and ScanCount selected) and starts (Immediate selected,
// and Manual), and the condition host's members forwarded to them. Running
// stays with the contract stubs.
#pragma once

#include <gtest/gtest.h>

#include "base/create.h"
#include "conditions/condition_collections.h"
#include "config/config.h"
#include "contract_stubs.h"
#include "quendo/conditions.h"
#include "quendo/scan_list.h"

namespace contract_stubs {

template <class Impl, LONG kScanCount>
class FakeAcqCore : public AcqStubs<Impl> {
 public:
  FakeAcqCore() { this->SetObjectType(otAcq); }

  HRESULT Init() override {
    RETURN_IF_FAILED(quendo::CreateChild<quendo::Config>(this->GetUnknown(), &config));
    RETURN_IF_FAILED(quendo::CreateChild<quendo::Stops>(this->GetUnknown(), &stops));
    RETURN_IF_FAILED(stops->Add(sptManual, nullptr));
    CComPtr<IStop> scanCount;
    RETURN_IF_FAILED(stops->Add(sptScanCount, &scanCount));
    RETURN_IF_FAILED(scanCount.template As<IStopScans>()->put_ScanCount(kScanCount));
    RETURN_IF_FAILED(scanCount->UseAsAcqStop());
    RETURN_IF_FAILED(quendo::CreateChild<quendo::Starts>(this->GetUnknown(), &starts));
    CComPtr<IStart> immediate;
    RETURN_IF_FAILED(starts->Add(sttImmediate, &immediate));
    RETURN_IF_FAILED(immediate->UseAsAcqStart());
    return starts->Add(sttManual, nullptr);
  }

  CComPtr<IScanList> List() {
    CComPtr<IScanList> list;
    EXPECT_EQ(config->get_ScanList(&list), S_OK);
    return list;
  }

  // IAcq: what the configuration and the scan list ask.
  HRESULT get_Config(IConfig** out) override { return config.template As<IConfig>().CopyTo(out); }
  HRESULT get_Stops(IStops** out) override { return stops.template As<IStops>().CopyTo(out); }
  HRESULT get_Starts(IStarts** out) override { return starts.template As<IStarts>().CopyTo(out); }
  HRESULT get_Index(LONG* index) override {
    *index = this->Id();
    return S_OK;
  }

  // _IIntConditionHost
  HRESULT get_SelectedStart(IStart** start) override { return config->get_SelectedStart(start); }
  HRESULT put_SelectedStart(IStart* start) override { return config->put_SelectedStart(start); }
  HRESULT get_SelectedStop(IStop** stop) override { return config->get_SelectedStop(stop); }
  HRESULT put_SelectedStop(IStop* stop) override { return config->put_SelectedStop(stop); }
  HRESULT IsInScanList(IUnknown* channel, VARIANT_BOOL* found) override {
    return List()->IsInScanList(CComPtr<IUnknown>(channel).template As<IScannable>(), found);
  }
  HRESULT FetchFirstScanned(IUnknown** channel) override {
    CComPtr<IScannable> first;
    RETURN_IF_FAILED(List()->get_Item(1, &first));
    return first.template As<IUnknown>().CopyTo(channel);
  }

  CComPtr<quendo::Config> config;
  CComPtr<quendo::Stops> stops;
  CComPtr<quendo::Starts> starts;

 protected:
  // Derived fakes let go of their own members first, then call this.
  void FinalRelease() noexcept override {
    config.Release();
    stops.Release();
    starts.Release();
  }
};

}  // namespace contract_stubs
