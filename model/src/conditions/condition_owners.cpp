#include "conditions/condition_owners.h"

#include <algorithm>
#include <array>

#include "com/error_info.h"
#include "errors/report.h"
#include "quendo/errors.h"

namespace quendo {

namespace {

// How many parent steps lead from a condition's owner to its acquisition.
struct OwnerSteps {
  ObjectType type;
  int toAcquisition;
};

constexpr std::array kOwnerSteps = std::to_array<OwnerSteps>({
    {otAcq, 0},
    {otDevice, 1},
    {otInputChannel, 3},  // channel, expansion, device, acquisition
    {otPort, 3},
    {otCounterChannel, 3},
});

HRESULT TypeOf(IUnknown* object, CComPtr<IVyxBase>& base, ObjectType& type) {
  if (!object) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(object->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base)));
  return base->get_ObjectType(&type);
}

HRESULT WalkUp(CComPtr<IVyxBase>& node, int steps) {
  for (int i = 0; i < steps; ++i) {
    CComPtr<IVyxBase> next;
    RETURN_IF_FAILED(node->get_Parent(&next));
    node = next;
  }
  return S_OK;
}

}  // namespace

bool IsChannelObjectType(ObjectType type) noexcept {
  return type == otInputChannel || type == otPort || type == otCounterChannel;
}

HRESULT FindConditionHost(IUnknown* parent, const CLSID& source, const IID& iid, _IIntConditionHost** host) {
  if (!host) return VYX_E_NULL_POINTER;
  *host = nullptr;
  if (!parent) return ReportModelError(VYX_E_NULL_POINTER, source, iid);
  CComPtr<IVyxBase> node;
  ObjectType type = otUnknown;
  RETURN_IF_FAILED(TypeOf(parent, node, type));
  const auto steps = std::ranges::find(kOwnerSteps, type, &OwnerSteps::type);
  if (steps == kOwnerSteps.end()) return ReportModelError(VYX_E_NOT_SUPPORTED, source, iid);
  RETURN_IF_FAILED(WalkUp(node, steps->toAcquisition));
  return node->QueryInterface(_IIntConditionHost::iid, reinterpret_cast<void**>(host));
}

namespace {

HRESULT DeviceTypeAbove(IUnknown* parent, DeviceType& deviceType) {
  CComPtr<IVyxBase> node;
  ObjectType type = otUnknown;
  RETURN_IF_FAILED(TypeOf(parent, node, type));
  if (type == otInputChannel) {
    RETURN_IF_FAILED(WalkUp(node, 2));  // channel, expansion, device
  } else if (type != otDevice) {
    return S_FALSE;
  }
  CComPtr<_IIntConditionDevice> device;
  RETURN_IF_FAILED(node.QueryInterface(&device));
  return device->get_DeviceType(&deviceType);
}

}  // namespace

DeviceType FetchConditionDeviceType(IUnknown* parent) noexcept {
  DeviceType deviceType = dtOstrane2000;
  const HRESULT hr = DeviceTypeAbove(parent, deviceType);
  if (hr == S_OK) return deviceType;
  if (FAILED(hr)) SetErrorInfo(0, nullptr);  // the fallback answers; nothing failed for the caller
  return dtOstrane2000;
}

}  // namespace quendo
