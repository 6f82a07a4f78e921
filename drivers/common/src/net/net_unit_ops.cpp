// Register, FIFO and signal-processor operations of mode 7, each one
// pass-through transaction.
#include <algorithm>
#include <array>

#include "drivers/common/net/net_unit_ops.h"
#include "net_log.h"

namespace drivers::common {

namespace {

// The most FIFO samples whose response (one sub command) fits the receive buffer.
constexpr std::uint32_t kFifoSamplesPerRequest = (kNetReceiveBuffer - kNetMinFrame - kNetFieldSize) / 2;
constexpr std::size_t kProgramChunk = 100;

NTSTATUS passThrough(NetLink& link, NetSubCommand* subs, std::size_t count, std::uint32_t flags,
                     std::uint8_t* data = nullptr, std::uint32_t dataLength = 0) {
  NetRequest request;
  request.super = netPassThrough(static_cast<std::uint8_t>(count));
  request.subs = subs;
  request.subCount = count;
  request.data = data;
  request.dataLength = dataLength;
  request.transFlags = flags;
  return link.sendZntCmd(request);
}

constexpr std::uint32_t kAsk = nettrans::kSend | nettrans::kCopyBack;

}  // namespace

std::uint8_t netWriteAddress(std::uint16_t word) {
  return static_cast<std::uint8_t>((word & 0xF0) | ((word >> 8) & 0x0F));
}
std::uint8_t netReadAddress(std::uint16_t word) {
  return static_cast<std::uint8_t>((word & 0xF0) | ((word >> 12) & 0x0F));
}

bool zntTcpAttach(NetLink& link, ULONG address, std::uint32_t portPairIndex) {
  return NT_SUCCESS(link.ioctlConnect(address, portPairIndex));
}

void zntTcpDetach(NetLink& link) { link.ioctlDisconnect(); }

void zntTcpWrite(NetLink& link, std::uint16_t word, std::uint8_t value) {
  NetSubCommand sub = netRegWrite(netWriteAddress(word), value);
  NET_LOG_TO(link.log(), logcat::kNetwork | logcat::kInfo, "zntTcpWrite: Info...0x%02x-->reg(0x%02x)", value,
             sub.address());
  passThrough(link, &sub, 1, nettrans::kSend);
}

std::uint8_t zntTcpRead(NetLink& link, std::uint16_t word) {
  NetSubCommand sub = netRegRead(netReadAddress(word));
  const std::uint8_t address = sub.address();
  const std::uint8_t value = NT_SUCCESS(passThrough(link, &sub, 1, kAsk)) ? sub.regValue() : 0;
  NET_LOG_TO(link.log(), logcat::kNetwork | logcat::kInfo, "zntTcpRead: Info...reg(0x%02x)-->0x%02x", address,
             value);
  return value;
}

void zntTcpCommand(NetLink& link, std::uint8_t) {
  NET_LOG_TO(link.log(), logcat::kNetwork | logcat::kError, "zntTcpCommand: ERROR...Feature not implemented");
}

NTSTATUS zntTcpReadFifo(NetLink& link, std::uint32_t count, std::uint16_t* buffer) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
  while (count) {
    const std::uint32_t samples = std::min(count, kFifoSamplesPerRequest);
    NetSubCommand sub = netFifoRead(static_cast<std::uint16_t>(2 * samples));
    const NTSTATUS status = passThrough(link, &sub, 1, kAsk, bytes, 2 * samples);
    if (!NT_SUCCESS(status)) {
      std::fill_n(bytes, 2 * std::size_t{count}, std::uint8_t{0});
      return status;
    }
    bytes += 2 * samples;
    count -= samples;
  }
  return STATUS_SUCCESS;
}

int zntTcpOnlineTest(NetLink&, int) { return 1; }

void zntTcpDspWriteDM(NetLink& link, std::uint16_t address, std::uint16_t value) {
  NetSubCommand sub = netDmWrite(address, value);
  passThrough(link, &sub, 1, nettrans::kSend);
}

void zntTcpDspWritePM(NetLink& link, std::uint16_t address, std::uint32_t value) {
  NetSubCommand sub = netPmWrite(address, value);
  passThrough(link, &sub, 1, nettrans::kSend);
}

std::uint16_t zntTcpDspReadDM(NetLink& link, std::uint16_t address) {
  NetSubCommand sub = netDmRead(address);
  return NT_SUCCESS(passThrough(link, &sub, 1, kAsk)) ? sub.dmValue() : 0;
}

std::uint32_t zntTcpDspReadPM(NetLink& link, std::uint16_t address) {
  NetSubCommand sub = netPmRead(address);
  return NT_SUCCESS(passThrough(link, &sub, 1, kAsk)) ? sub.pmValue() : 0;
}

namespace {
NTSTATUS sendSuper(NetLink& link, std::uint8_t command) {
  NetRequest request;
  request.super = netSuper(command);
  request.transFlags = nettrans::kSend;
  return link.sendZntCmd(request);
}
}  // namespace

NTSTATUS zntTcpStartXfer(NetLink& link) { return sendSuper(link, netcmd::kStartAcq); }
NTSTATUS zntTcpStopXfer(NetLink& link) { return sendSuper(link, netcmd::kStopAcq); }

std::uint32_t zntTcpGetXferStatus(NetLink& link, std::uint8_t* intId) {
  NetRequest request;
  request.transFlags = nettrans::kCopyBack;
  request.dataPort = true;
  const bool ok = NT_SUCCESS(link.sendZntCmd(request));
  const std::uint32_t samples = ok ? request.remaining / 2 : 0;
  const std::uint8_t id = ok ? request.super.acqIntId() : 0;
  if (intId) *intId = id;
  NET_LOG_TO(link.log(), logcat::kNetwork | logcat::kInfo,
             "zntTcpGetXferStatus: Info...nBufferAvail=%u, IntId=0x%02x, FWBufRem=%u", samples, id,
             ok ? request.super.acqBufferRemaining() : 0u);
  return samples;
}

std::uint32_t zntTcpGetXferData(NetLink& link, std::uint32_t samples, std::uint16_t* buffer) {
  NetRequest request;
  request.transFlags = nettrans::kCopyBack;
  request.dataPort = true;
  request.data = reinterpret_cast<std::uint8_t*>(buffer);
  request.dataLength = 2 * samples;
  const std::uint32_t read = NT_SUCCESS(link.sendZntCmd(request)) ? request.copied / 2 : 0;
  NET_LOG_TO(link.log(), logcat::kNetwork | logcat::kInfo,
             "zntTcpGetXferData: Info...read %d samples, expected %d samples", static_cast<int>(read),
             static_cast<int>(samples));
  return read;
}

NTSTATUS zntTcpLptIO(NetLink& link, std::span<const std::uint16_t> words, std::span<std::uint8_t> bytes) {
  if (bytes.size() < words.size()) return STATUS_INVALID_PARAMETER;
  std::array<NetSubCommand, kProgramChunk> subs;
  for (std::size_t first = 0; first < words.size(); first += kProgramChunk) {
    const std::size_t n = std::min(kProgramChunk, words.size() - first);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint16_t word = words[first + i];
      subs[i] = (word & 0x800) ? netRegRead(static_cast<std::uint8_t>((word >> 12) | (word & 0xF0)))
                               : netRegWrite(netWriteAddress(word), bytes[first + i]);
    }
    const NTSTATUS status = passThrough(link, subs.data(), n, kAsk);
    if (!NT_SUCCESS(status)) return status;
    for (std::size_t i = 0; i < n; ++i)
      if (words[first + i] & 0x800) bytes[first + i] = subs[i].regValue();
  }
  return STATUS_SUCCESS;
}

}  // namespace drivers::common
