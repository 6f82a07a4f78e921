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
// A client that goes on to stop meanwhile waits only until the step has
// stopped the transfer: once the halted unit's rest is in the caller's
// buffer, the step lets go of the buffer and finishes the disarm (its FIFO
// reset, the stream's end) alone, holding the run lock, so that the next
// arm, start or close comes after it. The client abandons the link's
// exchanges (see NetLink) only when the unit has sent nothing at all for the
// link's own bound.
//
// Every member is called under the engine's run lock, except disarmPending,
// askStop and transferStopped, and a resumed hand-over while the step holds
// the lock (the step reads what it sets after the pending flag, set last).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "drivers/common/net/net_background.h"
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
    if (!disarmPending_) {
      askedToDisarmAt_ = KeQueryInterruptTime();
      stopAsked_ = false;
      transferStopped_ = false;
    }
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

  // A client's stop while the disarm it handed over is under way (without
  // the run lock): the step is to stop the transfer as soon as the caller's
  // buffer has the run's rest, rather than at the end of the disarm. A stop
  // that came as the step finished asks nothing of a later disarm.
  void askStop() { stopAsked_ = true; }
  bool stopAsked() const { return disarmPending_.load() && stopAsked_.load(); }
  bool transferStopped() const { return transferStopped_.load(); }

  // The step's side of a client's stop, the same on every engine (under the
  // run lock). Once a stop was asked during a handed-over disarm and the
  // caller's buffer has the halted unit's rest, `stopTransfer` (the
  // engine's own: the unit no longer armed, its transfer stopped, the
  // caller's buffer let go of) runs once, the client's stop returns, and
  // the run's stream ends unread (the next arm starts one anew); the step
  // then finishes the disarm alone. Nothing happens when no stop was asked,
  // or once done.
  void stopTransferForStop(NetLink* net, const std::function<void()>& stopTransfer);

  // The rest of a halted unit's stream at a client's disarm of a running
  // transfer, into the engine through `movePass` (one pass of its reading;
  // true: it wants no more), the halt sent at `haltSentAt` (under the run
  // lock). When a stop was asked while the halting exchange waited on a
  // late unit, the rest has had the stream's bound to come: it is taken as
  // it has arrived, without asking the unit to end its stream (one more
  // late answer for the client to wait), and when the unit's last frame
  // said it held nothing more, the transfer stops for the stop. Otherwise
  // the unit is asked to stop streaming and its stream read to its end.
  // How the stream ended (HeldMore: samples are missing).
  NetStreamEnd takeRestOfHaltedStream(NetLink& net, ULONGLONG haltSentAt, const std::function<bool()>& movePass,
                                      const std::function<void()>& stopTransfer);

 private:
  std::int64_t askedAt_ = 0;
  std::uint32_t streamBytes_ = 0;
  std::int64_t streamHeardAt_ = 0;
  bool asking_ = false;
  ULONGLONG askedToDisarmAt_ = 0;
  std::atomic<bool> disarmPending_{false};
  std::atomic<bool> stopAsked_{false};
  std::atomic<bool> transferStopped_{false};
};

// What a client's stop does while a disarm it handed over is under way: asks
// the step to stop the transfer and waits until it has, or has finished the
// disarm, while the unit answers or streams, however late within the link's
// bound (the disarm keeps its own bound); abandons the link's exchanges once
// the unit has sent nothing on either connection for the link's bound of an
// exchange, or once a close of a unit that sends nothing is past its bound,
// so that the step ends at once. True when the step stopped the transfer:
// the client then leaves the run alone (the step still disarms under the
// run lock). Called without the run lock.
bool settleHandedOverDisarm(CommandSideWatch& watch, NetLink* net);

// What a client's disarm does after handing one over to a step it resumed:
// waits a short while for it (a prompt unit is disarmed when the call
// returns), never for a late unit's answers. Called without the run lock.
void awaitHandedOverDisarm(const CommandSideWatch& watch);

}  // namespace drivers::common
