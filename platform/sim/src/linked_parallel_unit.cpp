/*
 * Passes the host's parallel-port operations on to the link of a cabled unit, one at a time under
 * the unit's lock. All of them but status go through reach, which runs the operation only while
 * the cable is listening and otherwise returns a stand-still answer: writes vanish, transfers
 * report false or no byte, and the control lines read back as written.
 */
#include "sim/linked_parallel_unit.h"

#include "cabled_link.h"

namespace sim {
namespace {

// `step` on the link, under the unit's lock, while the host's cycles reach
// it; `away` otherwise.
template <typename Result, typename Step>
Result reach(std::mutex& lock, CabledLink& cable, Result away, Step step) {
  // Held over both the test and the step, so no other holder of the lock can change the cable
  // between them.
  std::lock_guard guard(lock);
  return cable.listening() ? step(cable.link) : away;
}

using Byte = std::optional<std::uint8_t>;

}  // namespace

void LinkedParallelUnit::dataWritten(std::uint8_t data) {
  // The bool only satisfies reach, which has to return something; it is dropped here.
  reach(unitLock(), cabledLink(), false, [&](UnitParallelLink& link) {
    link.dataWritten(data);
    return true;
  });
}

void LinkedParallelUnit::controlWritten(std::uint8_t control) {
  reach(unitLock(), cabledLink(), false, [&](UnitParallelLink& link) {
    link.controlWritten(control);
    return true;
  });
}

std::uint8_t LinkedParallelUnit::status() {
  std::lock_guard guard(unitLock());
  CabledLink& cable = cabledLink();
  // Status needs more than one fallback, so it bypasses reach: unplugged wins and reads 0, then a
  // lost handshake shows the frozen value.
  if (cable.unplugged) return 0;
  return cable.lostHandshake ? cable.frozenStatus : cable.link.status();
}

std::uint8_t LinkedParallelUnit::controlLines(std::uint8_t written) {
  return reach(unitLock(), cabledLink(), written, [&](UnitParallelLink& link) { return link.controlLines(written); });
}

Byte LinkedParallelUnit::dataLines() {
  return reach(unitLock(), cabledLink(), Byte(), [](UnitParallelLink& link) { return link.dataLines(); });
}

bool LinkedParallelUnit::eppWrite(EppRegister reg, std::uint8_t value) {
  return reach(unitLock(), cabledLink(), false, [&](UnitParallelLink& link) { return link.eppWrite(reg, value); });
}

Byte LinkedParallelUnit::eppRead(EppRegister reg) {
  return reach(unitLock(), cabledLink(), Byte(), [&](UnitParallelLink& link) { return link.eppRead(reg); });
}

bool LinkedParallelUnit::ecpForward(std::uint8_t byte, bool command) {
  return reach(unitLock(), cabledLink(), false,
               [&](UnitParallelLink& link) { return link.ecpForward(byte, command); });
}

Byte LinkedParallelUnit::ecpReverse() {
  return reach(unitLock(), cabledLink(), Byte(), [](UnitParallelLink& link) { return link.ecpReverse(); });
}

}  // namespace sim
