#include "drivers/common/net/net_background.h"

#include <algorithm>
#include <array>

#include "drivers/common/net/net_unit_ops.h"
#include "kernel/timing.h"
#include "net_log.h"

namespace drivers::common {

namespace {
constexpr int kEmptyPollsToDrain = 10;
constexpr int kEmptyPollsAfterData = 20;
constexpr std::uint32_t kFlushPiece = 128;
// Between looks at a stream that ends.
constexpr LONGLONG kEndPollTicks = 250'000;  // 25 ms
// Looks in a row that find nothing more arriving before what has arrived is
// all taken: more than the frames the receive buffer holds, each handed out
// by one look or two.
constexpr int kQuietLooks = 16;
constexpr LONGLONG kQuietLookTicks = 20'000;  // 2 ms

void pauseFor(LONGLONG ticks) {
  LARGE_INTEGER interval;
  interval.QuadPart = -ticks;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}
}  // namespace

namespace {
// Calls movePass while the stream brings data, until movePass says the
// engine has what it needs or the stream ends (the unit's mark or close); a
// stream that does neither is done once silent for `silenceMs` (a
// retransmitted tail comes a second or more late), or at once when the
// client has given up on the unit.
enum class ReadEnd { Engine, Stream, Silence };

ReadEnd readUntilSilent(NetLink& link, const std::function<bool()>& movePass, ULONG silenceMs) {
  const ULONGLONG silence = ULONGLONG{silenceMs} * 10'000;
  std::uint32_t heard = link.dataBytesReceived();
  ULONGLONG heardAt = KeQueryInterruptTime();
  while (link.streaming() && link.online()) {
    // A close of a unit that sends nothing waits for no stream past its bound.
    if (link.exchangesAbandoned() || link.closeOverdue()) return ReadEnd::Silence;
    if (movePass()) return ReadEnd::Engine;
    const ULONGLONG now = KeQueryInterruptTime();
    if (const std::uint32_t bytes = link.dataBytesReceived(); bytes != heard) {
      heard = bytes;
      heardAt = now;
      continue;
    }
    if (now - heardAt >= silence) return ReadEnd::Silence;
    pauseFor(kEndPollTicks);
  }
  return ReadEnd::Stream;
}
}  // namespace

void StartAdcBackgroundTransfer(NetLink& link, bool acquisitionActive, bool transferActive) {
  if (link.backgroundTransfer()) {
    NET_LOG_TO(link.log(), logcat::kAcquisition | logcat::kInfo,
               "StartAdcBackgroundTransfer: Info...background transfer already started");
    return;
  }
  if (!acquisitionActive || !transferActive) {
    NET_LOG_TO(link.log(), logcat::kAcquisition | logcat::kInfo,
               "StartAdcBackgroundTransfer: Info...not starting background transfer, acquisition and transfer "
               "need to be active");
    return;
  }
  NET_LOG_TO(link.log(), logcat::kAcquisition | logcat::kInfo,
             "StartAdcBackgroundTransfer: Info...starting TCP background transfer");
  link.setBackgroundTransfer(true);
  zntTcpStartXfer(link);
}

void StopAdcBackgroundTransfer(NetLink& link) {
  if (!link.backgroundTransfer()) {
    NET_LOG_TO(link.log(), logcat::kAcquisition | logcat::kInfo,
               "StopAdcBackgroundTransfer: Info...background transfer not started");
    return;
  }
  NET_LOG_TO(link.log(), logcat::kAcquisition | logcat::kInfo,
             "StopAdcBackgroundTransfer: Info...stopping background transfer");
  link.setBackgroundTransfer(false);
  // A stream read to its end (EndAdcBackgroundTransfer) was stopped then.
  if (link.streaming()) zntTcpStopXfer(link);
}

int GetAdcBackgroundTransferStatus(NetLink& link, std::uint32_t* samples, std::uint8_t* intId) {
  if (!link.backgroundTransfer()) return 0;
  std::uint8_t id = 0;
  const std::uint32_t available = zntTcpGetXferStatus(link, &id);
  if (samples) *samples = available;
  if (intId) *intId = id;
  NET_LOG_TO(link.log(), logcat::kAcquisition | logcat::kStatus,
             "GetAdcBackgroundTransferStatus(TCP): Info...intID=0x%02x, %u samples available", id, available);
  return 1;
}

int GetAdcBackgroundTransferData(NetLink& link, std::uint32_t samples, std::uint16_t* buffer, std::uint32_t* read) {
  if (!link.backgroundTransfer()) return 0;
  NET_LOG_TO(link.log(), logcat::kAcquisition | logcat::kTransferInfo,
             "GetAdcBackgroundTransferData(TCP): Info...transferring %u samples", samples);
  const std::uint32_t got = zntTcpGetXferData(link, samples, buffer);
  if (read) *read = got;
  return 1;
}

bool EndAdcBackgroundTransfer(NetLink& link, const std::function<bool()>& movePass, NetStreamEnd* how) {
  NetStreamEnd end = NetStreamEnd::Whole;
  if (link.backgroundTransfer() && link.streaming()) {
    NetRequest stop;
    stop.super = netSuper(netcmd::kStopAcq);
    stop.transFlags = nettrans::kSend;
    stop.keepStream = true;
    if (NT_SUCCESS(link.sendZntCmd(stop))) {
      // The unit has answered the stop: what it still sends is on its way
      // now. Read it until the engine has what its run needs, the unit
      // closes the stream or marks its end, or the stream goes silent; the
      // release tells the unit the driver sends no more, and a unit that
      // closes in answer ends the wait sooner.
      link.releaseStream();
      const ReadEnd read = readUntilSilent(link, movePass, link.timeouts().streamSilence);
      if (read != ReadEnd::Engine && link.streamHeldByUnit() != 0) {
        // Silent, or closed by the unit, after a frame that said it held more.
        end = NetStreamEnd::HeldMore;
        NET_LOG_TO(link.log(), logcat::kAcquisition | logcat::kError,
                   "EndAdcBackgroundTransfer: Error...the stream ended with %u samples still held by the unit",
                   link.streamHeldByUnit());
      } else if (read == ReadEnd::Silence) {
        end = NetStreamEnd::Silent;
      }
      // Streaming ended with the stop: the data connection goes.
      link.closeStream();
    } else {
      end = NetStreamEnd::Dropped;
    }
  }
  if (!link.online()) end = NetStreamEnd::Dropped;
  if (how) *how = end;
  return end != NetStreamEnd::Dropped;
}

bool AwaitAdcBackgroundTransferRest(NetLink& link, const std::function<bool()>& movePass) {
  if (!link.backgroundTransfer() || !link.streaming()) return false;
  return readUntilSilent(link, movePass, link.timeouts().streamSilence) == ReadEnd::Engine;
}

void TakeArrivedAdcBackgroundTransfer(NetLink& link, const std::function<bool()>& movePass) {
  const ULONGLONG until = KeQueryInterruptTime() + ULONGLONG{link.timeouts().streamSilence} * 10'000;
  std::uint32_t heard = link.dataBytesReceived();
  for (int quiet = 0; quiet < kQuietLooks && link.streaming() && link.online() && KeQueryInterruptTime() < until;) {
    if (movePass()) return;
    if (const std::uint32_t bytes = link.dataBytesReceived(); bytes != heard) {
      heard = bytes;
      quiet = 0;
      continue;
    }
    ++quiet;
    pauseFor(kQuietLookTicks);
  }
}

bool AdcBackgroundTransferSentAll(const NetLink& link) { return link.streamHeldByUnit() == 0; }

void EndAdcBackgroundTransferUnread(NetLink& link) {
  EndAdcBackgroundTransfer(link, [&] {
    FlushAdcBackgroundTransferQueue(link);
    return false;
  });
  StopAdcBackgroundTransfer(link);
}

int FlushAdcBackgroundTransferQueue(NetLink& link) {
  // The stop has already cleared the engine's flag; the data connection
  // stays readable until the link closes it, so drain while it streams.
  std::array<std::uint16_t, kFlushPiece> scratch;
  int emptyPolls = 0;
  int allowed = kEmptyPollsToDrain;
  while (link.streaming() && link.online()) {
    const std::uint32_t available = zntTcpGetXferStatus(link, nullptr);
    if (available == 0) {
      if (++emptyPolls >= allowed) return 1;
      continue;
    }
    NET_LOG_TO(link.log(), logcat::kAcquisition | logcat::kInfo,
               "FlushAdcBackgroundTransferQueue: Info...flushing %u samples", available);
    for (std::uint32_t left = available; left;) {
      const std::uint32_t got = zntTcpGetXferData(link, std::min(left, kFlushPiece), scratch.data());
      if (got == 0) break;
      left -= got;
    }
    emptyPolls = 0;
    allowed = kEmptyPollsAfterData;
  }
  return 1;
}

}  // namespace drivers::common
