// A streaming network unit's command side carries nothing during a run (the
// samples come on the data connection), so a unit whose commands went
// unanswered while its data flowed would never be noticed. The event step
// asks it a cheap question each second of host time, outside the run lock:
// a silent or slow unit holds that question until the link's bound drops the
// link, and the run then ends as a unit that stopped answering. A client's
// disarm that comes while the question is out does not wait behind it: it is
// handed over to the step that follows the question.
//
// Every member is called under the engine's run lock.
#pragma once

#include <cstdint>
#include <utility>

#include "drivers/common/net/net_link.h"
#include "kernel/clock.h"

namespace drivers::common {

class CommandSideWatch {
 public:
  static constexpr std::int64_t kAskEveryTicks = kernel::kTicksPerSecond;

  // Whether the step asks now (a streaming unit not asked for a second);
  // marks the question out. The step then asks with the run lock released.
  bool questionDue(const NetLink* net) {
    if (net == nullptr || !net->streaming()) return false;
    const std::int64_t now = kernel::HostTimeTicks();
    if (now - askedAt_ < kAskEveryTicks) return false;
    askedAt_ = now;
    asking_ = true;
    return true;
  }
  // The step holds the run lock again after its question: whether a
  // client's disarm was handed over meanwhile.
  bool questionAnswered() {
    asking_ = false;
    return std::exchange(disarmHandedOver_, false);
  }
  // A client's stop does not wait for the step while its question is out.
  bool questionOut() const { return asking_; }
  // A client's disarm: true when a question is out, and the step after it
  // disarms instead.
  bool handOverDisarm() {
    if (!asking_) return false;
    disarmHandedOver_ = true;
    return true;
  }

 private:
  std::int64_t askedAt_ = 0;
  bool asking_ = false;
  bool disarmHandedOver_ = false;
};

}  // namespace drivers::common
