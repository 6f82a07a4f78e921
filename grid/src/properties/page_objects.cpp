#include "page_objects.h"

#include "com/model_call.h"

namespace lumetra::properties {

IUnknown* PageObjects::Of(Subject subject) const {
  switch (subject) {
    case Subject::Object: return object.Get();
    case Subject::Parent: return parent.Get();
    case Subject::Device: return device.Get();
  }
  return nullptr;
}

CComPtr<IVyxBase> ParentOf(IVyxBase* object) {
  CComPtr<IVyxBase> parent;
  com::ThrowIfFailed(com::Use(CComPtr<IVyxBase>(object))->get_Parent(&parent), object);
  if (!parent) throw com::ComError(E_POINTER);
  return parent;
}

PageObjects ObjectsOf(const CComPtr<IVyxBase>& object) {
  PageObjects objects{object, nullptr, nullptr};
  objects.parent = ParentOf(object.Get());
  // A configuration's parent is its acquisition, which has no device.
  ObjectType type = otUnknown;
  MODEL_CALL(object, get_ObjectType(&type));
  if (type != otConfig && type != otTimerOutput) objects.device = ParentOf(objects.parent.Get());
  // A timer output's parent is the device itself.
  if (type == otTimerOutput) objects.device = objects.parent;
  return objects;
}

}  // namespace lumetra::properties
