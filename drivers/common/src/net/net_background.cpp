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
constexpr LONGLONG kEndPollTicks = 10'000;  // 1 ms between looks at a stream still ending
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

bool EndAdcBackgroundTransfer(NetLink& link, const std::function<bool()>& movePass) {
  if (!link.backgroundTransfer() || !link.streaming()) return link.online();
  NetRequest stop;
  stop.super = netSuper(netcmd::kStopAcq);
  stop.transFlags = nettrans::kSend;
  stop.keepStream = true;
  if (!NT_SUCCESS(link.sendZntCmd(stop))) return false;
  // Silence, not length, bounds it: a unit that streams a long rest goes on.
  std::uint64_t lastArrival = KeQueryInterruptTime();
  while (link.streaming() && link.online()) {
    const std::uint32_t before = link.dataBytesReceived();
    if (movePass()) return link.online();
    if (link.dataBytesReceived() != before) {
      lastArrival = KeQueryInterruptTime();
      continue;
    }
    if ((KeQueryInterruptTime() - lastArrival) / 10'000 > link.timeouts().transaction) {
      NET_LOG_TO(link.log(), logcat::kAcquisition | logcat::kError,
                 "EndAdcBackgroundTransfer: ERROR...the stream did not end after the stop");
      link.dropLink();
      return false;
    }
    LARGE_INTEGER interval;
    interval.QuadPart = -kEndPollTicks;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
  }
  return link.online();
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
