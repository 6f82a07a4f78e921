// The transport of a network unit: a command connection the driver opens to
// the unit's port 2n + 50001, and a data connection the unit opens back to
// the driver's port 2n + 50002 once streaming starts. The command
// connection carries one exchange at a time (a request, its queue flush, its
// answer, or the accept after a start), serialised by the link's own
// exchange mutex. The unit's transport mutex guards the link's state and is
// never held while an exchange waits on the unit, so the event task's polls
// of the data connection go on while a slow unit answers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "drivers/common/net/net_frame.h"
#include "drivers/common/net/net_subcommand_queue.h"
#include "kernel/mutex.h"
#include "kernel/ntstatus.h"
#include "kernel/tcp.h"

namespace drivers::common {

class DebugLog;

inline constexpr USHORT kNetDefaultBasePort = 50001;
// Each connection's receive buffer; a response frame longer than this is
// refused and drops the link.
inline constexpr std::size_t kNetReceiveBuffer = 16 * 1024;

// Bounds of the transport's waits, in milliseconds of host time. Tests
// shorten them; the defaults are the unit's. An exchange's bound covers the
// whole of it: the queue flush it starts, sending its request and receiving
// every byte of the answer, however the bytes trickle in.
struct NetTimeouts {
  ULONG connect = 5'000;
  ULONG transaction = 30'000;  // an exchange, the accept, the transport mutex
  ULONG flashCommit = 120'000;  // the unit writes its flash before it answers
  // A closing unit that sends nothing at all: its close gives up this long
  // after it began. A unit that answers meanwhile has each exchange's own
  // bound, so a slow unit's teardown is done.
  ULONG close = 3'000;
  // A stream that a stop kept open, with neither the unit's end mark nor its
  // close: it ends this long after its last byte. A TCP retransmission can
  // hold a tail for a second or more, so this is seconds, not a few polls.
  ULONG streamSilence = 3'000;
};

// nTransFlags of a request.
namespace nettrans {
inline constexpr std::uint32_t kCopyBack = 0x1;  // copy the response into the request
inline constexpr std::uint32_t kSend = 0x2;
inline constexpr std::uint32_t kSendNow = 0x4;  // send the queued sub commands at once
}  // namespace nettrans

// One transaction as the link layer hands it over.
struct NetRequest {
  NetSuperCommand super;
  NetSubCommand* subs = nullptr;
  std::size_t subCount = 0;
  std::uint8_t* data = nullptr;  // request data, or room for the response's
  std::uint32_t dataLength = 0;
  std::uint32_t remaining = 0;  // response data bytes left unread
  std::uint32_t copied = 0;     // response data bytes copied
  std::uint32_t transFlags = 0;
  bool dataPort = false;
  // SUP_CMD_STOP_ACQ only: the data connection stays after the answer, so
  // that what the unit still sends can be read (closeStream ends it).
  bool keepStream = false;
};

// The interrupt id of a frame with no samples that some units end their
// stream with after a stop; others close the connection, or just stop
// sending.
inline constexpr std::uint8_t kNetStreamEndIntId = 0x80;

// The driver's side of one connection, with its receive buffering.
struct NetEndpoint {
  ULONG remoteAddress = 0;
  USHORT port = 0;
  kernel::TcpConnection* connection = nullptr;
  kernel::TcpListener* listener = nullptr;
  std::uint32_t transactionNumber = 0;
  std::vector<std::uint8_t> buffer;  // kNetReceiveBuffer bytes
  std::size_t held = 0;
  ULONGLONG heldSince = 0;  // interrupt time when the first byte of an unfinished frame came in
  // The frame being read.
  bool inProgress = false;
  std::size_t frameLength = 0;
  NetFrameView frame;
  std::uint32_t dataHandedOut = 0;
  bool streaming = false;  // the data endpoint, between start and stop
  bool ending = false;     // the data endpoint, between a stop that keeps it and the stream's end
  NetSubCommandQueue queue;

  bool connected() const { return connection != nullptr; }
  void resetReceive();
};

class NetLink {
 public:
  // The mutex is the unit's transport mutex, initialised at every open.
  NetLink(KMUTEX& mutex, DebugLog* log);
  ~NetLink();
  NetLink(const NetLink&) = delete;
  NetLink& operator=(const NetLink&) = delete;

  void setBasePort(USHORT port) { basePort_ = port; }
  // Where the command connection leaves this host, and where the data
  // listener is bound (0 when not open).
  ULONG commandLocalAddress() const;
  ULONG dataListenAddress() const;
  USHORT basePort() const { return basePort_; }
  void setTimeouts(const NetTimeouts& timeouts) { timeouts_ = timeouts; }
  const NetTimeouts& timeouts() const { return timeouts_; }
  // What a failed transaction does to the link (the owner drops it to
  // mode 0); without one the link disconnects itself.
  void setOfflineHandler(std::function<void()> handler) { offlineHandler_ = std::move(handler); }
  DebugLog* log() const { return log_; }

  USHORT commandPort(std::uint32_t portPairIndex) const;  // 2n + base
  USHORT dataPort(std::uint32_t portPairIndex) const;     // 2n + base + 1

  bool online() const { return online_.load(); }
  bool streaming() const { return streaming_.load(); }

  // ioctlConnect: STATUS_DEVICE_ALREADY_ATTACHED when online; a failure
  // leaves nothing open.
  NTSTATUS ioctlConnect(ULONG address, std::uint32_t portPairIndex);
  // ioctlDisconnect: stops streaming first; offline: logs and succeeds.
  NTSTATUS ioctlDisconnect();
  // ioctlExecuteZntCmd: runs one transaction under the transport mutex.
  NTSTATUS ioctlExecuteZntCmd(NetRequest& request);
  // SendZntCmd: as above; a failure drops the link.
  NTSTATUS sendZntCmd(NetRequest& request);
  // Sends the register writes still queued on the command connection (the
  // end of a request: the unit must see them before the caller goes on);
  // a failure drops the link. Nothing queued or offline: nothing happens,
  // and nothing waits for an exchange another thread has with the unit (a
  // status question must not wait out a unit that stopped answering).
  NTSTATUS flushQueued();

  // A client that will not wait on the unit (its abort, its close) gives
  // up what the link has under way: an exchange waiting on the unit returns
  // at once, and so does every exchange after it until the next connect;
  // each fails and drops the link. The unit is told to stop streaming.
  void abandonExchanges();
  bool exchangesAbandoned() const { return abandoned_.load(); }

  // The unit is being closed: a unit that sends nothing at all from now on
  // has its exchanges, whichever thread has them or begins them, over within
  // the close's bound; past it they fail at once (and drop the link), so the
  // closer is never held long by a silent unit. A unit heard after the close
  // began is answering: each exchange then has its own bound of silence, so
  // a slow unit's teardown is done whole. Until the next connect. Only an
  // answer to a request sent after the close began counts: one already on
  // its way says nothing of whether the unit still answers. A close begun
  // keeps its bound when asked again.
  void closeWithinBound();
  // A closing unit has sent nothing the close counts, and the close's bound
  // has passed: whoever waits on it gives up now.
  bool closeOverdue() const;

  // Interrupt time the unit was last heard on its command connection: an
  // answer, or a piece of one (a unit that trickles a long answer is still
  // answering). 0: not yet.
  ULONGLONG lastAnswerAt() const { return lastAnswerAt_.load(); }
  // Interrupt time the unit was last heard on either connection: its
  // stream's bytes count too. 0: not yet.
  ULONGLONG lastHeardAt() const { return std::max(lastAnswerAt_.load(), lastStreamedAt_.load()); }

  // Bytes received on data connections so far: whether a stream still brings anything.
  std::uint32_t dataBytesReceived() const { return dataReceived_.load(); }
  // What the unit said it still held (bufrem) in the last sample frame of
  // the current or last stream.
  std::uint32_t streamHeldByUnit() const { return streamHeldByUnit_.load(); }
  // The interrupt ids the sample frames of the current or last stream
  // carried, together: whether the unit said an event (its conversion's
  // end) on it.
  std::uint8_t streamIdsSeen() const { return streamIdsSeen_.load(); }
  // The driver's end of a stream a stop kept open: the data connection
  // goes. Nothing happens when no stream is ending.
  void closeStream();
  // The release of a stream a stop kept open: the driver's end sends no
  // more. A unit may answer with its own close once it has sent what it
  // still holds, which ends the stream sooner; none has to. Nothing happens
  // when no stream is ending.
  void releaseStream();

  // The running byte sum of the flash image being written.
  std::uint32_t& flashChecksum() { return flashChecksum_; }
  // Streaming started by the engine (the background transfer).
  bool backgroundTransfer() const { return backgroundTransfer_.load(); }
  void setBackgroundTransfer(bool started) { backgroundTransfer_ = started; }

 private:
  bool lock();
  void unlock();
  // An exchange on the command connection: the exchange mutex, then the
  // transport mutex. false (nothing held) when either wait times out.
  // `what` names it to the windows' thread check (kernel/window_thread.h).
  bool beginExchange(const char* what = "an exchange with a network unit");
  void endExchange();
  // Around a wait on the unit: inside an exchange the transport mutex is
  // released for the wait (true) and taken back after it.
  bool releaseForWait();
  void retakeAfterWait(bool released);
  // When an exchange begun now must be over: host time in 100-ns units.
  ULONGLONG deadlineAfter(ULONG ms) const;
  // The deadline, or the close's when that comes first and the unit has
  // not been heard since the close began.
  ULONGLONG withinClose(ULONGLONG deadline) const;
  // The close's bound, while it applies (0: none).
  ULONGLONG closeBound() const;
  NTSTATUS executeLocked(NetRequest& request);
  NTSTATUS openClient(NetEndpoint& endpoint);
  NTSTATUS openListener(NetEndpoint& endpoint);
  void disconnectPort(NetEndpoint& endpoint);
  void disconnectLocked();
  NTSTATUS acceptData();
  NTSTATUS addSubCmdToQueue(NetEndpoint& endpoint, NetRequest& request, ULONGLONG deadline);
  NTSTATUS flushSubCmdQueue(NetEndpoint& endpoint, NetRequest* copyTo, ULONGLONG deadline);
  // Sends the request and takes its answer, which must answer it; all by
  // the deadline.
  NTSTATUS writeTransaction(NetEndpoint& endpoint, NetRequest& request, NetRequest* copyTo, ULONGLONG deadline);
  // Sends the request's frame alone: its answer is neither waited for nor
  // read (the connection closes after it).
  void sendWithoutAnswer(NetEndpoint& endpoint, NetRequest& request);
  // The request's frame, numbered as the endpoint's next; empty when the
  // request is malformed.
  std::vector<std::uint8_t> requestFrame(const NetEndpoint& endpoint, NetRequest& request) const;
  NTSTATUS readTransaction(NetEndpoint& endpoint, NetRequest* copyTo, ULONGLONG deadline, bool probe);
  NTSTATUS fill(NetEndpoint& endpoint, std::size_t need, ULONGLONG deadline);
  // Counts what a receive brought: stream bytes, or a sign of life of the
  // command side.
  void countReceived(const NetEndpoint& endpoint, ULONG got);
  // The request a response must answer, as it went out.
  struct SentRequest {
    NetSuperCommand super;
    std::span<const NetSubCommand> subs;
  };
  NTSTATUS startFrame(NetEndpoint& endpoint, ULONGLONG deadline, const SentRequest* answering = nullptr);
  NTSTATUS pollFrame(NetEndpoint& endpoint, bool* ready);
  static bool wholeFrameHeld(const NetEndpoint& endpoint);
  void dropAfterFailure();
  // The stream a stop kept open has ended: the data connection goes.
  void endStream();
  // Keeps commandQueued_ with the command queue; under the exchange.
  void noteCommandQueue() { commandQueued_ = !command_.queue.empty(); }
  void handOut(NetEndpoint& endpoint, NetRequest* copyTo);
  void endFrame(NetEndpoint& endpoint);

  KMUTEX& mutex_;
  KMUTEX exchange_{};
  bool inExchange_ = false;  // written by the exchange's owner, under both mutexes
  DebugLog* log_;
  USHORT basePort_ = kNetDefaultBasePort;
  NetTimeouts timeouts_;
  std::function<void()> offlineHandler_;
  std::atomic<bool> abandoned_{false};
  std::atomic<ULONGLONG> closeBy_{0};  // interrupt time a silent closing unit's exchanges end by; 0: not closing
  std::atomic<ULONGLONG> closeFrom_{0};  // interrupt time the close began
  std::atomic<std::uint32_t> dataReceived_{0};
  std::atomic<std::uint32_t> streamHeldByUnit_{0};
  std::atomic<std::uint8_t> streamIdsSeen_{0};
  std::atomic<ULONGLONG> lastAnswerAt_{0};
  std::atomic<ULONGLONG> requestSentAt_{0};   // interrupt time the last request went out on the command connection
  std::atomic<ULONGLONG> answeredSentAt_{0};  // when the request the unit was last heard answering went out
  std::atomic<ULONGLONG> lastStreamedAt_{0};
  bool waitingOnUnit_ = false;  // an exchange waits with the transport mutex released; under it
  std::atomic<bool> droppingLink_{false};  // a failure while the link is being dropped drops nothing more
  ULONG address_ = 0;
  std::atomic<bool> online_{false};
  std::atomic<bool> streaming_{false};
  NetEndpoint command_;
  NetEndpoint data_;
  std::atomic<bool> commandQueued_{false};  // writes wait in command_'s queue
  std::uint32_t flashChecksum_ = 0;
  std::atomic<bool> backgroundTransfer_{false};
};

// What a caller's bound holds for its thread.
struct NetCallerScope {
  ULONGLONG since = 0;  // interrupt time the bound runs from
  ULONG ms = 0;
  bool renewed = false;  // by every answer
  bool active = false;
};

// A caller's request waits on its unit's link for one transaction time-out
// of silence: while a scope lives, every exchange its thread begins must be
// over within that time of the thread's last answered exchange (or of the
// scope's start), so a request that makes progress goes on however long it
// takes, and one the unit stopped answering fails at its first exchange past
// the bound, which drops the link; the rest of the request finds the unit
// offline at once. A scope that counts everything bounds all of its
// exchanges together instead, from `since` (a disarm the client handed over
// must end within one time-out of the client's asking). A flash commit keeps
// its own, longer bound.
class NetCallerBound {
 public:
  enum class Counts { Silence, Everything };
  // ms: the request's bound (the link's transaction time-out by default);
  // since: interrupt time the bound runs from (0: now).
  explicit NetCallerBound(ULONG ms = NetTimeouts{}.transaction, Counts counts = Counts::Silence,
                          ULONGLONG since = 0);
  ~NetCallerBound();
  NetCallerBound(const NetCallerBound&) = delete;
  NetCallerBound& operator=(const NetCallerBound&) = delete;

  // The calling thread's bound in interrupt time (100-ns units); 0: none.
  static ULONGLONG deadline();
  // The calling thread's exchange was answered: a bound of silence starts
  // again from now.
  static void answered();

 private:
  NetCallerScope outer_;
};

// The unit's address as the registry keeps it ("DMAChannel": the lowest
// byte is the first number) in the host order of kernel/tcp.h.
ULONG netAddressFromRegistry(std::uint32_t value);

}  // namespace drivers::common
