/*
 * Keeps the window as one optional opening time; each look either tries to open it or tests its
 * stops, never both.
 */
#include "tremolux/trigger_window.h"

namespace sim::tremolux {

bool TriggerWindow::look(const std::array<TriggerEvent, TriggerEvent::kSlots>& events,
                         const std::array<bool, TriggerEvent::kSlots>& happened, std::int64_t atNs) {
  if (!open()) {
    if (happened[0] && events[0].opensWindow()) openedAtNs_ = atNs;
    return false;
  }
  // The ascending order settles which of several simultaneous stops counts.
  for (unsigned slot = 1; slot < TriggerEvent::kSlots; ++slot) {
    if (!happened[slot]) continue;
    close();
    return events[slot].validStop();
  }
  return false;
}

}  // namespace sim::tremolux
