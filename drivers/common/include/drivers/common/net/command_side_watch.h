// A streaming network unit is judged by its data stream: while its frames
// come, it keeps up and is answering, however late its command side
// answers. A stream that has been quiet for a second (a unit that stopped,
// stalls, or waits for its trigger) makes the event step ask its command
// side a cheap question, once a second, outside the run lock: a silent unit
// holds that question until the link's time-out drops the link, and the run
// then ends as a unit that stopped answering; a slow one answers it late,
// and its run goes on. A streaming unit is never questioned, so the step
// never leaves its stream unread for a late answer.
//
// A client's disarm of a streaming network unit never waits on the unit: it
// is handed over to the step, which disarms as the client would have, each
// of its exchanges bound by the unit's silence (one link time-out).
// A client that goes on to stop meanwhile waits for the step to finish
// while the unit answers or streams, and abandons the link's exchanges (see
// NetLink) only when the unit has sent nothing at all for many times a slow
// unit's lateness.
//
// Every member is called under the engine's run lock, except disarmPending.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "drivers/common/net/net_link.h"
#include "kernel/clock.h"
#include "kernel/timing.h"

namespace drivers::common {

class CommandSideWatch {
 public:
  static constexpr std::int64_t kAskEveryTicks = kernel::kTicksPerSecond;

  // Whether the step asks now (a unit whose stream has been quiet for a
  // second, not asked for a second, and no disarm waiting); marks the
  // question out. The step then asks with the run lock released.
  bool questionDue(const NetLink* net) {
    if (net == nullptr || !net->streaming() || disarmPending_) return false;
    const std::int64_t now = kernel::HostTimeTicks();
    if (const std::uint32_t heard = net->dataBytesReceived(); heard != streamBytes_) {
      streamBytes_ = heard;
      streamHeardAt_ = now;
      return false;
    }
    if (now - streamHeardAt_ < kAskEveryTicks || now - askedAt_ < kAskEveryTicks) return false;
    askedAt_ = now;
    asking_ = true;
    return true;
  }
  // The step holds the run lock again after its question (or at its start):
  // whether a client's disarm was handed over meanwhile. The step then
  // disarms under disarmBound() and calls disarmDone().
  bool questionAnswered() {
    asking_ = false;
    return disarmPending_;
  }
  // A client's stop does not wait for the step while its question is out.
  bool questionOut() const { return asking_; }
  // A client's disarm: true when it is handed over to the step (a question
  // is out, the unit streams on the network, or `resumed`: the client
  // resumes the step for it, as after a run the step ended).
  bool handOverDisarm(const NetLink* net, bool resumed = false) {
    if (net == nullptr || (!resumed && !asking_ && !net->streaming())) return false;
    if (!disarmPending_) askedToDisarmAt_ = KeQueryInterruptTime();
    disarmPending_ = true;
    return true;
  }
  // The bound the step's disarm runs under: the unit's silence, one link
  // time-out from the client's asking or from the unit's last answer, so a
  // unit that answers late at every exchange is never dropped.
  NetCallerBound disarmBound(const NetLink& net) const {
    return NetCallerBound(net.timeouts().transaction, NetCallerBound::Counts::Silence, askedToDisarmAt_);
  }
  void disarmDone() { disarmPending_ = false; }
  // Read without the run lock: a disarm handed over is not yet done.
  bool disarmPending() const { return disarmPending_.load(); }

 private:
  std::int64_t askedAt_ = 0;
  std::uint32_t streamBytes_ = 0;
  std::int64_t streamHeardAt_ = 0;
  bool asking_ = false;
  ULONGLONG askedToDisarmAt_ = 0;
  std::atomic<bool> disarmPending_{false};
};

// What a client's stop does while a disarm it handed over is under way:
// waits for the step to finish it while the unit answers or streams, however
// late (the disarm keeps its own bound), and abandons the link's exchanges
// once the unit has sent nothing on either connection for ten seconds, or
// once a close of a unit that sends nothing is past its bound, so that the
// step ends at once rather than at the link's bound.
// Called without the run lock.
void settleHandedOverDisarm(const CommandSideWatch& watch, NetLink* net);

// What a client's disarm does after handing one over to a step it resumed:
// waits a short while for it (a prompt unit is disarmed when the call
// returns), never for a late unit's answers. Called without the run lock.
void awaitHandedOverDisarm(const CommandSideWatch& watch);

}  // namespace drivers::common
