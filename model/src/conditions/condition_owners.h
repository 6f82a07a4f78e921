// How a condition reaches the objects above it: the acquisition that owns it
// (for selection and the scan list) and the device whose family decides what
// the hardware starts allow. Conditions hold their parent without a
// reference; every walk goes through the parents' IVyxBase::Parent.
#pragma once

#include "com/com_ptr.h"
#include "quendo/conditions.h"

namespace quendo {

// The owning acquisition of a condition whose parent is `parent`, found by the
// parent's ObjectType: an acquisition is its own owner, a device is one step
// below it, an input channel, port or counter channel three steps. A parent
// of another kind fails with VYX_E_NOT_SUPPORTED, reported for `source`/`iid`;
// failures on the walk are returned as they are.
HRESULT FindConditionHost(IUnknown* parent, const CLSID& source, const IID& iid, _IIntConditionHost** host);

// The DeviceType of the device above a condition's parent: the parent itself
// when it is a device, two steps up from an input channel. An acquisition,
// any other parent or a failing step answer dtOstrane2000.
DeviceType FetchConditionDeviceType(IUnknown* parent) noexcept;

// Whether a parent of this ObjectType is a scannable channel.
bool IsChannelObjectType(ObjectType type) noexcept;

}  // namespace quendo
