// The model objects a properties page reaches from the dialog's object: the
// object itself (a channel, port, counter channel, timer output or
// configuration), its parent (card, module, digital I/O, counter or
// acquisition) and that one's parent (the device).
#pragma once

#include "com/com_ptr.h"
#include "quendo/base_interfaces.h"

namespace lumetra::properties {

enum class Subject { Object, Parent, Device };

struct PageObjects {
  CComPtr<IVyxBase> object;
  CComPtr<IVyxBase> parent;
  CComPtr<IVyxBase> device;

  IUnknown* Of(Subject subject) const;
};

// The object's parent; fails when it has none.
CComPtr<IVyxBase> ParentOf(IVyxBase* object);
// The object with its parent and, where there is one, its device.
PageObjects ObjectsOf(const CComPtr<IVyxBase>& object);

}  // namespace lumetra::properties
