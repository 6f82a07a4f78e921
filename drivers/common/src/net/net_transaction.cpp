// Writing requests, reading responses and streamed frames, and the
// sub-command queue of one endpoint. Called with the transport mutex held;
// an exchange on the command connection releases it while waiting on the unit.
#include <algorithm>
#include <cstring>

#include "drivers/common/net/net_dump.h"
#include "drivers/common/net/net_link.h"
#include "kernel/cancelled_requests.h"
#include "kernel/timing.h"
#include "net_log.h"

namespace drivers::common {

namespace {
// Every frame sent and received, when the log asks for the byte detail.
constexpr std::uint32_t kNetFrameDump = logcat::kNetwork | logcat::kMemoryDetail;
constexpr std::size_t kNetFrameDumpData = 64;
// The longest single receive of an exchange (ms): its deadline is looked at again after each.
constexpr ULONG kReceiveSlice = 100;

// Milliseconds left until the deadline, rounded up; 0 once it has passed.
ULONG msUntil(ULONGLONG deadline) {
  const ULONGLONG now = KeQueryInterruptTime();
  return now >= deadline ? 0 : static_cast<ULONG>((deadline - now + 9'999) / 10'000);
}

// Interrupt time `ms` from now.
ULONGLONG interruptTimeAfter(ULONG ms) { return KeQueryInterruptTime() + ULONGLONG{ms} * 10'000; }

// The bound of the request the calling thread serves.
thread_local NetCallerScope callerScope;
}  // namespace

NetCallerBound::NetCallerBound(ULONG ms, Counts counts, ULONGLONG since) : outer_(callerScope) {
  callerScope = {since != 0 ? since : KeQueryInterruptTime(), ms, counts == Counts::Silence, true};
}

NetCallerBound::~NetCallerBound() { callerScope = outer_; }

ULONGLONG NetCallerBound::deadline() {
  return callerScope.active ? callerScope.since + ULONGLONG{callerScope.ms} * 10'000 : 0;
}

void NetCallerBound::answered() {
  if (callerScope.active && callerScope.renewed) callerScope.since = KeQueryInterruptTime();
}

ULONGLONG NetLink::deadlineAfter(ULONG ms) const { return interruptTimeAfter(ms); }

ULONGLONG NetLink::closeBound() const {
  const ULONGLONG close = closeBy_.load();
  // A unit that answered a request of the close's answers: the silence
  // bound is not its. An answer sent before the close began is not that.
  if (close == 0 || answeredSentAt_.load() >= closeFrom_.load()) return 0;
  // An answer to a request from before the close, come since it began, is
  // not the close's; but the close's own exchange goes out only behind it,
  // and is given the whole bound of silence from there.
  const ULONGLONG heard = lastAnswerAt_.load();
  if (heard > closeFrom_.load()) return std::max(close, heard + ULONGLONG{timeouts_.close} * 10'000);
  return close;
}

bool NetLink::closeOverdue() const {
  const ULONGLONG close = closeBound();
  return close != 0 && KeQueryInterruptTime() >= close;
}

ULONGLONG NetLink::withinClose(ULONGLONG deadline) const {
  const ULONGLONG close = closeBound();
  return close != 0 && close < deadline ? close : deadline;
}

void NetLink::closeWithinBound() {
  // A close already begun (its caller's last handle went while another of
  // its calls waited on the unit) keeps its bound: the close that follows
  // that call does not give a silent unit a second one.
  if (closeBy_.load() != 0) return;
  closeFrom_ = KeQueryInterruptTime();
  closeBy_ = interruptTimeAfter(timeouts_.close);
}

NTSTATUS NetLink::addSubCmdToQueue(NetEndpoint& endpoint, NetRequest& request, ULONGLONG deadline) {
  const std::uint8_t type = request.super.command();
  if (endpoint.queue.mustSendBefore(type, request.subCount)) {
    const NTSTATUS status = flushSubCmdQueue(endpoint, nullptr, deadline);
    if (!NT_SUCCESS(status)) {
      NET_LOG(logcat::kNetwork | logcat::kError, "%s: ERROR...%s returned 0x%08x", "AddSubCmdToQueue",
              "FlushSubCmdQueue", static_cast<unsigned>(status));
      return status;
    }
  }
  endpoint.queue.append(type, {request.subs, request.subCount});
  noteCommandQueue();
  return STATUS_SUCCESS;
}

NTSTATUS NetLink::flushSubCmdQueue(NetEndpoint& endpoint, NetRequest* copyTo, ULONGLONG deadline) {
  if (endpoint.queue.empty()) {
    NET_LOG(logcat::kNetwork | logcat::kInfo, "FlushSubCmdQueue: Info...nothing to do, m_iSubCmdQueue=0");
    return STATUS_SUCCESS;
  }
  std::array<NetSubCommand, kNetSubCommandQueueSize> subs;
  const auto queued = endpoint.queue.items();
  std::ranges::copy(queued, subs.begin());
  NetRequest flush;
  flush.super = netSuper(endpoint.queue.superCommand(), static_cast<std::uint8_t>(queued.size()));
  flush.subs = subs.data();
  flush.subCount = queued.size();
  flush.transFlags = nettrans::kSend;
  endpoint.queue.clear();
  noteCommandQueue();
  return writeTransaction(endpoint, flush, copyTo, deadline);
}

namespace {
// The super command a request goes out with: a pass-through counts its sub commands.
NetSuperCommand sentSuper(const NetRequest& request) {
  NetSuperCommand super = request.super;
  if (super.command() == netcmd::kLptPassThrough) super.setByte(1, static_cast<std::uint8_t>(request.subCount));
  return super;
}
}  // namespace

std::vector<std::uint8_t> NetLink::requestFrame(const NetEndpoint& endpoint, NetRequest& request) const {
  if (request.subCount > kNetMaxSubCommands) return {};
  const NetSuperCommand super = sentSuper(request);
  const std::span<const NetSubCommand> subs{request.subs, request.subCount};
  const std::uint32_t dataLength = netDataLength(NetDirection::Request, super, subs);
  if (dataLength > request.dataLength || (dataLength && !request.data)) return {};
  return encodeNetFrame(NetDirection::Request, endpoint.transactionNumber, super, subs, {request.data, dataLength});
}

void NetLink::sendWithoutAnswer(NetEndpoint& endpoint, NetRequest& request) {
  const auto frame = requestFrame(endpoint, request);
  if (frame.empty() || !endpoint.connected()) return;
  dumpNetFrame(log(), kNetFrameDump, frame, kNetFrameDumpData);
  // Room in the connection's send buffer is all it needs.
  const NTSTATUS status =
      kernel::TcpSend(endpoint.connection, frame.data(), static_cast<ULONG>(frame.size()), timeouts_.connect);
  if (!NT_SUCCESS(status))
    NET_LOG(logcat::kNetwork | logcat::kError, "WriteTransaction: ERROR...send returned 0x%08x",
            static_cast<unsigned>(status));
}

NTSTATUS NetLink::writeTransaction(NetEndpoint& endpoint, NetRequest& request, NetRequest* copyTo,
                                   ULONGLONG deadline) {
  if (endpoint.inProgress) endFrame(endpoint);  // a new exchange; what was left of the last is dropped
  const auto frame = requestFrame(endpoint, request);
  if (frame.empty()) return STATUS_INVALID_PARAMETER;
  const NetSuperCommand super = sentSuper(request);
  const std::span<const NetSubCommand> subs{request.subs, request.subCount};
  dumpNetFrame(log(), kNetFrameDump, frame, kNetFrameDumpData);
  NTSTATUS status = STATUS_IO_TIMEOUT;
  if (kernel::RequestCancelled()) {
    // Its caller gave the request up: nothing more goes out for it.
    status = STATUS_CANCELLED;
  } else if (const ULONG left = abandoned_ ? 0 : msUntil(withinClose(deadline))) {
    if (&endpoint == &command_) requestSentAt_ = KeQueryInterruptTime();
    const bool released = &endpoint == &command_ && releaseForWait();
    status = kernel::TcpSend(endpoint.connection, frame.data(), static_cast<ULONG>(frame.size()), left);
    retakeAfterWait(released);
  }
  if (!NT_SUCCESS(status)) {
    NET_LOG(logcat::kNetwork | logcat::kError, "WriteTransaction: ERROR...send returned 0x%08x",
            static_cast<unsigned>(status));
    return status;
  }
  const SentRequest sent{super, subs};
  status = startFrame(endpoint, deadline, &sent);
  if (!NT_SUCCESS(status)) return status;
  lastAnswerAt_ = KeQueryInterruptTime();
  if (!copyTo) {
    endFrame(endpoint);  // the answer is not wanted
    return STATUS_SUCCESS;
  }
  handOut(endpoint, copyTo);
  if (endpoint.dataHandedOut == endpoint.frame.dataLength) endFrame(endpoint);
  return STATUS_SUCCESS;
}

// Receives until `need` bytes are held; the deadline bounds all of it, not
// each receive, so a unit that trickles its answer cannot stretch it.
NTSTATUS NetLink::fill(NetEndpoint& endpoint, std::size_t need, ULONGLONG deadline) {
  while (endpoint.held < need) {
    ULONG got = 0;
    NTSTATUS status = STATUS_IO_TIMEOUT;
    if (&endpoint == &command_ && kernel::RequestCancelled()) {
      // Its caller gave the request up: its answer is not waited for (the
      // failure drops the link, so no late answer is taken for another's).
      status = STATUS_CANCELLED;
    } else if (const ULONG left = abandoned_ ? 0 : msUntil(withinClose(deadline))) {
      const bool released = &endpoint == &command_ && releaseForWait();
      // In slices, so that a close begun, or the caller's giving up,
      // meanwhile ends this wait too.
      status = kernel::TcpReceive(endpoint.connection, endpoint.buffer.data() + endpoint.held,
                                  static_cast<ULONG>(endpoint.buffer.size() - endpoint.held),
                                  std::min(left, kReceiveSlice), &got);
      retakeAfterWait(released);
      if (status == STATUS_IO_TIMEOUT && left > kReceiveSlice) continue;
    }
    if (status == STATUS_GRACEFUL_DISCONNECT) {
      NET_LOG(logcat::kNetwork | logcat::kError, "%s", netFrameErrorText(NetFrameError::NoBytes).data());
      return STATUS_CONNECTION_DISCONNECTED;
    }
    if (!NT_SUCCESS(status)) {
      NET_LOG(logcat::kNetwork | logcat::kError, "ReadTransaction: ERROR...receive returned 0x%08x",
              static_cast<unsigned>(status));
      return status;
    }
    endpoint.held += got;
    countReceived(endpoint, got);
  }
  return STATUS_SUCCESS;
}

void NetLink::countReceived(const NetEndpoint& endpoint, ULONG got) {
  if (&endpoint == &data_) {
    dataReceived_ += got;
    if (got != 0) lastStreamedAt_ = KeQueryInterruptTime();
  } else if (got != 0) {
    lastAnswerAt_ = KeQueryInterruptTime();
    answeredSentAt_ = requestSentAt_.load();
  }
}

NTSTATUS NetLink::startFrame(NetEndpoint& endpoint, ULONGLONG deadline, const SentRequest* answering) {
  NTSTATUS status = fill(endpoint, kNetHeaderSize, deadline);
  if (!NT_SUCCESS(status)) return status;
  const NetHeader header = decodeNetHeader(std::span<const std::uint8_t, kNetHeaderSize>(endpoint.buffer.data(),
                                                                                        kNetHeaderSize));
  NetFrameError error = checkNetHeader(header, kNetFrameResponse, endpoint.transactionNumber);
  if (error == NetFrameError::None) {
    ++endpoint.transactionNumber;
    // A length below the fields can never complete, one beyond the buffer
    // never fits: refuse both before waiting.
    if (header.length < kNetMinFrame) error = NetFrameError::TooShort;
    if (header.length > endpoint.buffer.size()) error = NetFrameError::TooLong;
  }
  if (error == NetFrameError::None) {
    status = fill(endpoint, header.length, deadline);
    if (!NT_SUCCESS(status)) return status;
    error = parseNetFrame({endpoint.buffer.data(), header.length}, NetDirection::Response, endpoint.frame);
  }
  if (error == NetFrameError::None && answering)
    error = checkNetAnswer(answering->super, answering->subs, endpoint.frame);
  if (error != NetFrameError::None) {
    NET_LOG(logcat::kNetwork | logcat::kError, "%s", netFrameErrorText(error).data());
    // The stream cannot be trusted past a bad frame.
    endpoint.held = 0;
    return STATUS_UNSUCCESSFUL;
  }
  dumpNetFrame(log(), kNetFrameDump, {endpoint.buffer.data(), header.length}, kNetFrameDumpData);
  endpoint.inProgress = true;
  endpoint.frameLength = header.length;
  endpoint.dataHandedOut = 0;
  return STATUS_SUCCESS;
}

void NetLink::endFrame(NetEndpoint& endpoint) {
  const std::size_t rest = endpoint.held - endpoint.frameLength;
  std::memmove(endpoint.buffer.data(), endpoint.buffer.data() + endpoint.frameLength, rest);
  endpoint.held = rest;
  endpoint.heldSince = KeQueryInterruptTime();
  endpoint.inProgress = false;
  endpoint.frameLength = 0;
  endpoint.dataHandedOut = 0;
}

void NetLink::handOut(NetEndpoint& endpoint, NetRequest* copyTo) {
  NetFrameView& frame = endpoint.frame;
  copyTo->super = frame.super;
  // A flushed queue answers the caller's own operations last.
  const std::size_t n = std::min(copyTo->subCount, frame.subs.size());
  if (copyTo->subs)
    std::copy(frame.subs.end() - static_cast<std::ptrdiff_t>(n), frame.subs.end(), copyTo->subs);
  const std::uint32_t unread = frame.dataLength - endpoint.dataHandedOut;
  const std::uint32_t take = copyTo->data ? std::min(unread, copyTo->dataLength) : 0;
  if (take)
    std::memcpy(copyTo->data, endpoint.buffer.data() + frame.dataOffset + endpoint.dataHandedOut, take);
  endpoint.dataHandedOut += take;
  copyTo->copied = take;
  copyTo->remaining = unread - take;
}

// Whether the bytes held make a whole frame, or a header that is bad already.
bool NetLink::wholeFrameHeld(const NetEndpoint& endpoint) {
  if (endpoint.held < kNetHeaderSize) return false;
  const std::size_t length = static_cast<std::size_t>(endpoint.buffer[2]) << 8 | endpoint.buffer[3];
  return length < kNetMinFrame || length > endpoint.buffer.size() || endpoint.held >= length;
}

// Takes what has arrived without waiting and says whether a whole frame (or
// a header that is bad already) is in. A frame that stays unfinished past
// the transaction's time-out fails it, as a blocking read would have.
NTSTATUS NetLink::pollFrame(NetEndpoint& endpoint, bool* ready) {
  *ready = false;
  if (endpoint.held < endpoint.buffer.size()) {
    ULONG got = 0;
    const NTSTATUS status = kernel::TcpReceive(endpoint.connection, endpoint.buffer.data() + endpoint.held,
                                               static_cast<ULONG>(endpoint.buffer.size() - endpoint.held), 0, &got);
    // Frames that came before the unit closed its end are still its frames.
    if (status == STATUS_GRACEFUL_DISCONNECT && !wholeFrameHeld(endpoint)) {
      NET_LOG(logcat::kNetwork | logcat::kError, "%s", netFrameErrorText(NetFrameError::NoBytes).data());
      return STATUS_CONNECTION_DISCONNECTED;
    }
    if (!NT_SUCCESS(status) && status != STATUS_IO_TIMEOUT && status != STATUS_GRACEFUL_DISCONNECT) return status;
    if (endpoint.held == 0 && got != 0) endpoint.heldSince = KeQueryInterruptTime();
    endpoint.held += got;
    countReceived(endpoint, got);
  }
  *ready = wholeFrameHeld(endpoint);
  if (*ready || endpoint.held == 0) return STATUS_SUCCESS;
  const ULONGLONG waited = (KeQueryInterruptTime() - endpoint.heldSince) / 10'000;  // 100 ns units to ms
  if (waited <= timeouts_.transaction) return STATUS_SUCCESS;
  NET_LOG(logcat::kNetwork | logcat::kError, "ReadTransaction: ERROR...frame unfinished after %u ms",
          static_cast<unsigned>(waited));
  return STATUS_IO_TIMEOUT;
}

NTSTATUS NetLink::readTransaction(NetEndpoint& endpoint, NetRequest* copyTo, ULONGLONG deadline, bool probe) {
  if (!endpoint.inProgress) {
    if (probe) {
      // A poll of the data connection runs under the transport mutex: it
      // never waits for bytes, an unfinished frame is simply not there yet.
      bool ready = false;
      NTSTATUS status = pollFrame(endpoint, &ready);
      if (status == STATUS_CONNECTION_DISCONNECTED && endpoint.ending && endpoint.held == 0) {
        endStream();  // the unit closed its stream after the stop: all of it is in
        status = STATUS_SUCCESS;
      }
      if (!NT_SUCCESS(status)) return status;
      if (!ready) {
        copyTo->super = NetSuperCommand{};
        return STATUS_SUCCESS;
      }
    }
    const NTSTATUS status = startFrame(endpoint, deadline);
    if (!NT_SUCCESS(status)) return status;
    if (&endpoint == &data_ && endpoint.frame.super.command() == netcmd::kAcqData) {
      streamHeldByUnit_ = endpoint.frame.super.acqBufferRemaining();
      streamIdsSeen_.fetch_or(endpoint.frame.super.acqIntId());
    }
    if (endpoint.ending && endpoint.frame.dataLength == 0 &&
        endpoint.frame.super.acqIntId() == kNetStreamEndIntId) {
      endStream();  // the stream's last frame: all of it is in
      copyTo->super = NetSuperCommand{};
      return STATUS_SUCCESS;
    }
  }
  handOut(endpoint, copyTo);
  if (probe) endpoint.frame.super.setByte(6, 0);  // a streamed frame's interrupt id is reported once
  if (endpoint.dataHandedOut == endpoint.frame.dataLength) endFrame(endpoint);
  return STATUS_SUCCESS;
}

}  // namespace drivers::common
