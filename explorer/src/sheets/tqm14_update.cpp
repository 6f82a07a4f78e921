#include "sheets/tqm14_update.h"

#include "com/model_call.h"
#include "quendo/devices.h"

namespace explorer::sheets {

void LockAndUpdate(const CComPtr<ITqm14>& module) {
  CComPtr<IVyxBase> parent;
  MODEL_CALL(module, get_Parent(&parent));
  const CComPtr<IDeviceNoExpansion> device = com::Query<IDeviceNoExpansion>(parent);
  VARIANT_BOOL locked = VARIANT_FALSE;
  MODEL_CALL(device, get_ManualLock(&locked));
  if ((locked & 0xFFFF) == 0) MODEL_CALL(device, put_ManualLock(VARIANT_TRUE));
  MODEL_CALL(module, Update());
}

}  // namespace explorer::sheets
