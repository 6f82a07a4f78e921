// Stand-ins for the objects conditions live under: an acquisition (which
// holds the selected start and stop and a scan list), a device, an
// expansion and a channel, linked as the model links them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com/testing/error_text.h"
#include "base/create.h"
#include "base/vyx_base.h"
#include "com/ccombstr.h"
#include "com/error_info.h"
#include "conditions/condition_collections.h"
#include "quendo/conditions.h"

namespace conditions_test {

inline constexpr CLSID CLSID_FakeOwner = com::Guid("3E9A1C57-0B6D-4F28-9C41-7D2E5F8A6B13");

class FakeOwner : public quendo::VyxBase<IVyxBase, _IIntConditionHost, _IIntConditionDevice> {
 public:
  FakeOwner(ObjectType type, DeviceType deviceType) : type_(type), deviceType_(deviceType) {}
  const CLSID& ClassId() const noexcept override { return CLSID_FakeOwner; }
  HRESULT Init() override { return SetObjectType(type_); }

  // _IIntConditionHost, as a configuration and a scan list answer
  HRESULT get_SelectedStart(IStart** start) override { return start_.CopyTo(start); }
  HRESULT put_SelectedStart(IStart* start) override { return Select(start, otStart, start_); }
  HRESULT get_SelectedStop(IStop** stop) override { return stop_.CopyTo(stop); }
  HRESULT put_SelectedStop(IStop* stop) override { return Select(stop, otStop, stop_); }
  HRESULT IsInScanList(IUnknown* channel, VARIANT_BOOL* found) override {
    *found = std::ranges::any_of(scanned_, [&](const CComPtr<IUnknown>& item) { return item.IsEqualObject(channel); })
                 ? VARIANT_TRUE
                 : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT FetchFirstScanned(IUnknown** channel) override {
    if (scanned_.empty()) return VYX_E_INDEX_OUT_OF_RANGE;
    return scanned_.front().CopyTo(channel);
  }

  // _IIntConditionDevice
  HRESULT get_DeviceType(DeviceType* type) override {
    ++deviceTypeQueries;
    *type = deviceType_;
    return S_OK;
  }

  void Scan(IUnknown* channel) { scanned_.emplace_back(channel); }
  int deviceTypeQueries = 0;

 protected:
  void FinalRelease() noexcept override {
    start_.Release();
    stop_.Release();
    scanned_.clear();
  }

 private:
  // Refuses what is not a condition of the family, as the configuration does.
  template <class I>
  static HRESULT Select(I* condition, ObjectType expected, CComPtr<I>& slot) {
    if (!condition) return VYX_E_NULL_POINTER;
    ObjectType type = otUnknown;
    if (FAILED(condition->get_ObjectType(&type)) || type != expected) return VYX_E_INVALID_VALUE;
    slot = condition;
    return S_OK;
  }

  ObjectType type_;
  DeviceType deviceType_;
  CComPtr<IStart> start_;
  CComPtr<IStop> stop_;
  std::vector<CComPtr<IUnknown>> scanned_;
};

inline CComPtr<FakeOwner> MakeOwner(ObjectType type, IUnknown* parent, DeviceType deviceType = dtPelmora100) {
  CComPtr<FakeOwner> owner;
  EXPECT_EQ(quendo::CreateChild<FakeOwner>(parent, &owner, type, deviceType), S_OK);
  return owner;
}

// The thread's error object: its description, or "<none>".
using com::testing::TakeErrorText;

inline std::u16string NameOf(IUnknown* object) {
  CComPtr<IVyxBase> base;
  object->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base));
  CComBSTR name;
  if (base) base->get_Name(&name);
  return std::u16string(name.View());
}

inline bool Answers(IUnknown* object, REFIID iid) {
  CComPtr<IUnknown> answer;
  return object->QueryInterface(iid, reinterpret_cast<void**>(&answer)) == S_OK;
}

// An acquisition with a device, an expansion and an input channel on it.
class OwnersFixture : public ::testing::Test {
 protected:
  explicit OwnersFixture(DeviceType deviceType = dtPelmora100)
      : acq(MakeOwner(otAcq, nullptr)),
        device(MakeOwner(otDevice, acq->GetUnknown(), deviceType)),
        expansion(MakeOwner(otAI, device->GetUnknown())),
        channel(MakeOwner(otInputChannel, expansion->GetUnknown())) {}

  template <class Collection>
  CComPtr<Collection> MakeCollection(FakeOwner* owner) {
    CComPtr<Collection> collection;
    EXPECT_EQ(quendo::CreateChild<Collection>(owner->GetUnknown(), &collection), S_OK);
    return collection;
  }

  CComPtr<FakeOwner> acq, device, expansion, channel;
};

}  // namespace conditions_test
