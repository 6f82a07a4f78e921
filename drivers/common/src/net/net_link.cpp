// Connections, the transport mutex and the course of one transaction.
#include "drivers/common/net/net_link.h"

#include <algorithm>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/log/log_categories.h"
#include "kernel/cancelled_requests.h"
#include "kernel/dispatcher.h"
#include "kernel/timing.h"
#include "kernel/window_thread.h"
#include "net_log.h"

namespace drivers::common {

namespace {
// How long an exchange of a closing unit past its bound waits for its turn
// (ms): the one before it ends as fast.
constexpr ULONG kClosingTurn = 500;

USHORT portAt(USHORT base, std::uint32_t offset) { return static_cast<USHORT>((base + offset) & 0xFFFF); }

bool waitBounded(KMUTEX& mutex, ULONG ms) {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -static_cast<LONGLONG>(ms) * 10'000;
  return KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, &timeout) == STATUS_SUCCESS;
}
}  // namespace

ULONG netAddressFromRegistry(std::uint32_t value) {
  return kernel::MakeIpv4(static_cast<UCHAR>(value), static_cast<UCHAR>(value >> 8), static_cast<UCHAR>(value >> 16),
                          static_cast<UCHAR>(value >> 24));
}

void NetEndpoint::resetReceive() {
  transactionNumber = 0;
  held = 0;
  heldSince = 0;
  inProgress = false;
  frameLength = 0;
  dataHandedOut = 0;
  queue.clear();
}

NetLink::NetLink(KMUTEX& mutex, DebugLog* log) : mutex_(mutex), log_(log) {
  KeInitializeMutex(&exchange_, 0);
  command_.buffer.resize(kNetReceiveBuffer);
  data_.buffer.resize(kNetReceiveBuffer);
}

NetLink::~NetLink() {
  disconnectPort(data_);
  disconnectPort(command_);
}

USHORT NetLink::commandPort(std::uint32_t n) const { return portAt(basePort_, 2 * n); }
USHORT NetLink::dataPort(std::uint32_t n) const { return portAt(basePort_, 2 * n + 1); }

bool NetLink::lock() {
  if (waitBounded(mutex_, timeouts_.transaction)) return true;
  NET_LOG(logcat::kNetwork | logcat::kError,
          "WaitOnObject: ERROR...event or mutex timed out after %d usec, disconnecting",
          static_cast<int>(timeouts_.transaction * 1000));
  return false;
}

void NetLink::unlock() { KeReleaseMutex(&mutex_, FALSE); }

// An exchange lasts at most a transaction's time-out (a flash commit
// longer): the next one waits that long for its turn.
bool NetLink::beginExchange(const char* what) {
  // A late unit holds whoever begins an exchange: never the windows.
  kernel::CheckUnitWaitOffWindowThread(what);
  ULONG bound = std::max(timeouts_.transaction, timeouts_.flashCommit);
  if (const ULONGLONG close = closeBound(); close != 0) {
    // A closing unit's turn comes within its close's bound; past it, the
    // exchange still begins (it fails at once), so that the link's drop
    // and disconnect run.
    const ULONGLONG now = KeQueryInterruptTime();
    const ULONG left = now >= close ? 0 : static_cast<ULONG>((close - now) / 10'000);
    bound = std::min(bound, std::max(left, kClosingTurn));
  }
  if (!waitBounded(exchange_, bound)) {
    NET_LOG(logcat::kNetwork | logcat::kError,
            "WaitOnObject: ERROR...command connection busy after %d usec, disconnecting",
            static_cast<int>(bound * 1000));
    return false;
  }
  if (!lock()) {
    KeReleaseMutex(&exchange_, FALSE);
    return false;
  }
  inExchange_ = true;
  return true;
}

void NetLink::endExchange() {
  inExchange_ = false;
  unlock();
  KeReleaseMutex(&exchange_, FALSE);
}

bool NetLink::releaseForWait() {
  if (!inExchange_) return false;
  waitingOnUnit_ = true;
  unlock();
  return true;
}

void NetLink::retakeAfterWait(bool released) {
  // Nobody else holds the transport mutex while waiting on the unit, so
  // taking it back is brief.
  if (!released) return;
  KeWaitForSingleObject(&mutex_, Executive, KernelMode, FALSE, nullptr);
  waitingOnUnit_ = false;
}

void NetLink::abandonExchanges() {
  if (!lock()) return;
  if (online_) {
    NET_LOG(logcat::kNetwork | logcat::kInfo, "ioctlExecuteZntCmd: Info...exchanges abandoned by the client");
    abandoned_ = true;
    // The waiting exchange's receive returns; the connection itself goes
    // with the drop that follows, under the exchange.
    if (waitingOnUnit_) kernel::TcpDisconnect(command_.connection);
  }
  unlock();
}

ULONG NetLink::commandLocalAddress() const { return kernel::TcpLocalAddress(command_.connection); }
ULONG NetLink::dataListenAddress() const { return kernel::TcpListenerAddress(data_.listener); }

NTSTATUS NetLink::openClient(NetEndpoint& endpoint) {
  NET_LOG(logcat::kNetwork | logcat::kParams, "ConnectPort: Params...remoteAddress=%d:%d:%d:%d",
          static_cast<int>(endpoint.remoteAddress >> 24), static_cast<int>(endpoint.remoteAddress >> 16 & 0xFF),
          static_cast<int>(endpoint.remoteAddress >> 8 & 0xFF), static_cast<int>(endpoint.remoteAddress & 0xFF));
  NET_LOG(logcat::kNetwork | logcat::kParams, "ConnectPort: Params...port=%u, bClient=%d", endpoint.port, 1);
  endpoint.resetReceive();
  noteCommandQueue();
  return kernel::TcpConnect(endpoint.remoteAddress, endpoint.port, timeouts_.connect, &endpoint.connection);
}

NTSTATUS NetLink::openListener(NetEndpoint& endpoint) {
  NET_LOG(logcat::kNetwork | logcat::kParams, "ConnectPort: Params...port=%u, bClient=%d", endpoint.port, 0);
  endpoint.resetReceive();
  endpoint.streaming = false;
  // The unit connects back over the interface that reaches it: listen there
  // alone, not on every interface.
  const ULONG local = kernel::TcpLocalAddress(command_.connection);
  if (local == 0) return STATUS_UNSUCCESSFUL;
  return kernel::TcpListen(local, endpoint.port, &endpoint.listener);
}

void NetLink::disconnectPort(NetEndpoint& endpoint) {
  if (endpoint.connection) {
    kernel::TcpDisconnect(endpoint.connection);
    kernel::TcpClose(endpoint.connection);
    endpoint.connection = nullptr;
  }
  if (endpoint.listener) {
    kernel::TcpStopListening(endpoint.listener);
    kernel::TcpCloseListener(endpoint.listener);
    endpoint.listener = nullptr;
  }
  endpoint.streaming = false;
  endpoint.resetReceive();
  noteCommandQueue();
}

NTSTATUS NetLink::ioctlConnect(ULONG address, std::uint32_t portPairIndex) {
  if (!beginExchange("the open of a network unit")) return STATUS_UNSUCCESSFUL;
  NTSTATUS status = STATUS_DEVICE_ALREADY_ATTACHED;
  if (!online_) {
    address_ = address;
    command_.remoteAddress = data_.remoteAddress = address;
    command_.port = commandPort(portPairIndex);
    data_.port = dataPort(portPairIndex);
    abandoned_ = false;
    closeBy_ = 0;
    status = openClient(command_);
    if (NT_SUCCESS(status)) status = openListener(data_);
    if (NT_SUCCESS(status)) {
      online_ = true;
    } else {
      // Nothing stays open after a failed connect.
      NET_LOG(logcat::kNetwork | logcat::kError, "ioctlConnect: ERROR...connect returned 0x%08x",
              static_cast<unsigned>(status));
      disconnectPort(data_);
      disconnectPort(command_);
    }
  }
  endExchange();
  return status;
}

void NetLink::disconnectLocked() {
  // The register writes still queued are the last the unit is told (a
  // close's teardown ends in them): they go before the connection does,
  // unless the unit is being given up on.
  if (!droppingLink_ && !abandoned_ && command_.connected() && !command_.queue.empty())
    (void)flushSubCmdQueue(command_, nullptr, deadlineAfter(timeouts_.transaction));
  if (data_.streaming) {
    // Tell the unit to stop, whatever it answers; the connections go anyway.
    // After a failed exchange, or once the client gave up on the unit, its
    // answer is not waited for: the unit was slow or silent, and must still
    // hear the stop before the next connect.
    NetRequest stop;
    stop.super = netSuper(netcmd::kStopAcq);
    stop.transFlags = nettrans::kSend;
    if (droppingLink_ || abandoned_)
      sendWithoutAnswer(command_, stop);
    else
      executeLocked(stop);
  }
  online_ = false;
  streaming_ = false;
  disconnectPort(data_);
  disconnectPort(command_);
}

NTSTATUS NetLink::ioctlDisconnect() {
  // The unit hears its stop and last writes whoever gave up what.
  const kernel::UncancellableRequests teardown;
  if (!beginExchange("the close of a network unit")) return STATUS_UNSUCCESSFUL;
  if (online_)
    disconnectLocked();
  else
    NET_LOG(logcat::kNetwork | logcat::kError, "ioctlDisconnect: ERROR...Already offline");
  endExchange();
  return STATUS_SUCCESS;
}

NTSTATUS NetLink::acceptData() {
  // Only an exchange opens or closes the listener, so it stays while the
  // transport mutex is released.
  kernel::TcpListener* listener = data_.listener;
  kernel::TcpConnection* accepted = nullptr;
  const bool released = releaseForWait();
  const NTSTATUS status = kernel::TcpAccept(listener, timeouts_.transaction, address_, &accepted);
  retakeAfterWait(released);
  data_.connection = accepted;
  if (!NT_SUCCESS(status)) {
    NET_LOG(logcat::kNetwork | logcat::kError, "TdiWaitForListen: ERROR...no connection from the unit, 0x%08x",
            static_cast<unsigned>(status));
    return status;
  }
  NET_LOG(logcat::kNetwork | logcat::kInfo, "TdiWaitForListen: Info...Listen connection received");
  data_.resetReceive();
  data_.streaming = true;
  data_.ending = false;
  streamHeldByUnit_ = 0;
  streamIdsSeen_ = 0;
  streaming_ = true;
  return STATUS_SUCCESS;
}

NTSTATUS NetLink::executeLocked(NetRequest& request) {
  if (!online_) {
    NET_LOG(logcat::kNetwork | logcat::kError, "ioctlExecuteZntCmd: ERROR...device offline");
    return STATUS_DEVICE_OFF_LINE;
  }
  NetEndpoint& endpoint = request.dataPort ? data_ : command_;
  if (request.dataPort && !data_.connected() && data_.listener && !(request.transFlags & nettrans::kSend)) {
    // A stream read to its end has nothing more; the next start opens
    // another.
    request.super = NetSuperCommand{};
    request.remaining = request.copied = 0;
    return STATUS_SUCCESS;
  }
  if (abandoned_ && !request.dataPort) {
    NET_LOG(logcat::kNetwork | logcat::kError, "ioctlExecuteZntCmd: ERROR...exchanges abandoned");
    return STATUS_CANCELLED;
  }
  if (!endpoint.connected()) {
    NET_LOG(logcat::kNetwork | logcat::kError, "ioctlExecuteZntCmd: ERROR...endpoint not connected");
    return STATUS_DEVICE_OFF_LINE;
  }
  request.remaining = request.copied = 0;
  const bool copy = request.transFlags & nettrans::kCopyBack;
  const bool send = request.transFlags & nettrans::kSend;
  const std::uint8_t command = request.super.command();
  // One bound for the whole exchange: the flush, the request, its answer.
  // A unit that streams is judged by its data stream, not by how late one
  // answer comes: its exchanges have the transaction time-out too.
  const ULONG bound = send && command == netcmd::kFlashCommit ? timeouts_.flashCommit : timeouts_.transaction;
  ULONGLONG deadline = deadlineAfter(bound);
  if (const ULONGLONG caller = NetCallerBound::deadline(); caller != 0 && !(send && command == netcmd::kFlashCommit))
    deadline = std::min(deadline, caller);
  if (!send) {
    if (!copy) return STATUS_SUCCESS;
    // A status poll of the data connection does not wait for a frame that
    // has not begun to arrive.
    return readTransaction(endpoint, &request, deadline, request.dataPort);
  }

  if (data_.streaming && command != netcmd::kStopAcq)
    NET_LOG(logcat::kNetwork | logcat::kError,
            "******************* ioctlExecuteZntCmd: WARNING...write during acquisition *******************");
  const bool awaitUnit = command == netcmd::kStartAcq && !data_.streaming;
  if (awaitUnit && !data_.listener) return STATUS_DEVICE_OFF_LINE;

  NTSTATUS status;
  // Only data-less register traffic waits in the queue.
  if (request.subCount == 0 || request.dataLength != 0 || request.subCount > kNetSubCommandQueueSize) {
    status = flushSubCmdQueue(endpoint, nullptr, deadline);
    if (NT_SUCCESS(status)) status = writeTransaction(endpoint, request, copy ? &request : nullptr, deadline);
  } else {
    status = addSubCmdToQueue(endpoint, request, deadline);
    if (NT_SUCCESS(status) && (request.transFlags & (nettrans::kCopyBack | nettrans::kSendNow)))
      status = flushSubCmdQueue(endpoint, copy ? &request : nullptr, deadline);
  }
  if (!NT_SUCCESS(status)) return status;

  if (awaitUnit) return acceptData();
  if (command == netcmd::kStopAcq && data_.streaming) {
    if (request.keepStream)
      data_.ending = true;
    else
      endStream();
  }
  return STATUS_SUCCESS;
}

void NetLink::endStream() {
  data_.streaming = false;
  data_.ending = false;
  streaming_ = false;
  kernel::TcpDisconnect(data_.connection);
  kernel::TcpClose(data_.connection);
  data_.connection = nullptr;
  data_.resetReceive();
}

void NetLink::closeStream() {
  if (!lock()) return;
  if (data_.ending) endStream();
  unlock();
}

void NetLink::releaseStream() {
  if (!lock()) return;
  if (data_.ending && data_.connection) kernel::TcpRelease(data_.connection);
  unlock();
}

NTSTATUS NetLink::ioctlExecuteZntCmd(NetRequest& request) {
  NET_LOG(logcat::kNetwork | logcat::kParams, "ioctlExecuteZntCmd: Params...nTransFlags=0x%08x",
          static_cast<unsigned>(request.transFlags));
  NET_LOG(logcat::kNetwork | logcat::kParams, "ioctlExecuteZntCmd: Params...bDataPort=%d",
          static_cast<int>(request.dataPort));
  // Polls of the data connection never wait on the unit; everything else
  // is an exchange on the command connection.
  const bool exchange = !request.dataPort;
  if (!(exchange ? beginExchange() : lock())) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = executeLocked(request);
  if (exchange && NT_SUCCESS(status)) NetCallerBound::answered();
  if (exchange)
    endExchange();
  else
    unlock();
  NET_LOG(logcat::kNetwork | logcat::kEntryExit, "ioctlExecuteZntCmd: Exit...status=0x%08x",
          static_cast<unsigned>(status));
  return status;
}

void NetLink::dropAfterFailure() {
  NET_LOG(logcat::kNetwork | logcat::kInfo, "TcpSendIoctl: Info...went offline, setting protocol to ppNone");
  // The drop itself may run transactions that fail; they must not start
  // another drop inside this one.
  if (droppingLink_.exchange(true)) return;
  const kernel::UncancellableRequests teardown;
  if (offlineHandler_)
    offlineHandler_();
  else
    ioctlDisconnect();
  droppingLink_ = false;
}

NTSTATUS NetLink::sendZntCmd(NetRequest& request) {
  NET_LOG(logcat::kNetwork | logcat::kEntryExit, "SendZntCmd: Entry...");
  const NTSTATUS status = ioctlExecuteZntCmd(request);
  if (!NT_SUCCESS(status)) dropAfterFailure();
  NET_LOG(logcat::kNetwork | logcat::kEntryExit, "SendZntCmd: Exit...status=0x%08x", static_cast<unsigned>(status));
  return status;
}

NTSTATUS NetLink::flushQueued() {
  if (!online_ || !commandQueued_) return STATUS_SUCCESS;
  if (!beginExchange()) {
    dropAfterFailure();
    return STATUS_UNSUCCESSFUL;
  }
  const bool queued = online_ && command_.connected() && !command_.queue.empty();
  const NTSTATUS status =
      queued ? flushSubCmdQueue(command_, nullptr, deadlineAfter(timeouts_.transaction)) : STATUS_SUCCESS;
  endExchange();
  if (!NT_SUCCESS(status)) dropAfterFailure();
  return status;
}

}  // namespace drivers::common
