#include "sheets/tqm14_update.h"

#include "com/model_call.h"
#include "com/model_client.h"
#include "quendo/devices.h"
#include "sheets/model_page.h"
#include "unit_call.h"

namespace explorer::sheets {

void LockAndUpdate(const CComPtr<ITqm14>& module) {
  CComPtr<IVyxBase> parent;
  MODEL_CALL(module, get_Parent(&parent));
  const CComPtr<IDeviceNoExpansion> device = com::Query<IDeviceNoExpansion>(parent);
  const std::string unit = com::NameOf(CComPtr<IVyxBase>(parent)).ToUtf8();
  const std::string name = com::NameOf(CComPtr<ITqm14>(module)).ToUtf8();
  // The lock opens the unit and the update writes to it: a late unit takes
  // seconds for each. Given up, a lock the pages took is given back.
  bool lockedHere = false;
  const bool kept = CallUnit(
      "Updating " + name,
      {{"Locking " + unit + "...",
        [&] {
          VARIANT_BOOL locked = VARIANT_FALSE;
          MODEL_CALL(device, get_ManualLock(&locked));
          if ((locked & 0xFFFF) != 0) return;
          MODEL_CALL(device, put_ManualLock(VARIANT_TRUE));
          lockedHere = true;
        },
        [&] {
          if (lockedHere) MODEL_CALL(device, put_ManualLock(VARIANT_FALSE));
        }},
       {"Sending the settings of " + name + " to " + unit + "...", [&] { MODEL_CALL(module, Update()); }}});
  if (!kept) throw PageStepCancelled{};
}

}  // namespace explorer::sheets
