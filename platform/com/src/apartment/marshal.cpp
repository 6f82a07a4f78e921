// Releases of marshalled interfaces, in the apartment that owns them.
#include "com/marshal.h"

#include <new>

#include "thread_state.h"

namespace com::detail {

void ReleaseInApartment(const ApartmentRef& apartment, IUnknown* object) {
  const auto target = ApartmentAccess::Lock(apartment);
  if (target && target->kind == ApartmentKind::SingleThreaded && target != CurrentThread().apartment) {
    try {
      auto call = std::make_shared<CallRecord>();
      call->work = [object] {
        object->Release();
        return S_OK;
      };
      if (target->queue->PostCall(target.get(), std::move(call))) return;
    } catch (const std::bad_alloc&) {
      // Released here rather than leaked; see the header.
    }
  }
  object->Release();
}

}  // namespace com::detail
