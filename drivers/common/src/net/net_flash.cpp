// The network unit's flash: a request announces the image, writes of at
// most 1008 bytes carry it, and the commit hands the unit the byte sum to
// check before it programs the flash.
#include <algorithm>
#include <numeric>

#include "drivers/common/net/net_unit_ops.h"

namespace drivers::common {

namespace {

NTSTATUS flashTransaction(NetLink& link, const NetSuperCommand& super, std::uint32_t flags,
                          std::uint8_t* data = nullptr, std::uint32_t length = 0, NetSuperCommand* answer = nullptr) {
  NetRequest request;
  request.super = super;
  request.data = data;
  request.dataLength = length;
  request.transFlags = flags;
  const NTSTATUS status = link.sendZntCmd(request);
  if (answer) *answer = request.super;
  return status;
}

std::uint32_t result(NTSTATUS status) { return NT_SUCCESS(status) ? 0 : kNetFlashFailed; }

}  // namespace

std::uint32_t zntTcpFlashRequest(NetLink& link, std::uint8_t flags, std::uint32_t fileSize) {
  link.flashChecksum() = 0;
  return result(flashTransaction(link, netFlash(netcmd::kFlashRequest, flags, fileSize), nettrans::kSend));
}

std::uint32_t zntTcpFlashWrite(NetLink& link, std::uint8_t flags, std::span<const std::uint8_t> image) {
  for (std::size_t at = 0; at < image.size(); at += kNetMaxFlashChunk) {
    const auto chunk = image.subspan(at, std::min<std::size_t>(kNetMaxFlashChunk, image.size() - at));
    const auto size = static_cast<std::uint32_t>(chunk.size());
    // The request only reads its data; the transaction takes a writable pointer for both directions.
    auto* data = const_cast<std::uint8_t*>(chunk.data());
    const NTSTATUS status =
        flashTransaction(link, netFlash(netcmd::kFlashWrite, flags, size), nettrans::kSend, data, size);
    if (!NT_SUCCESS(status)) return kNetFlashFailed;
    link.flashChecksum() = std::accumulate(chunk.begin(), chunk.end(), link.flashChecksum());
  }
  return 0;
}

std::uint32_t zntTcpFlashCommit(NetLink& link, std::uint8_t flags) {
  return result(
      flashTransaction(link, netFlash(netcmd::kFlashCommit, flags, link.flashChecksum()), nettrans::kSend));
}

std::uint32_t zntTcpFlashRead(NetLink& link, std::uint8_t flags, std::uint32_t location,
                              std::span<std::uint8_t> out) {
  if (!NT_SUCCESS(flashTransaction(link, netFlash(netcmd::kFlashSeek, flags, location), nettrans::kSend)))
    return kNetFlashFailed;
  // A refused read need not carry its bytes: it ends the read.
  for (std::size_t at = 0; at < out.size(); at += kNetMaxFlashChunk) {
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(kNetMaxFlashChunk, out.size() - at));
    NetSuperCommand answer;
    const NTSTATUS status = flashTransaction(link, netFlash(netcmd::kFlashRead, flags, size),
                                             nettrans::kSend | nettrans::kCopyBack, out.data() + at, size, &answer);
    if (!NT_SUCCESS(status) || (answer.status() & kNetFlashRefused)) return kNetFlashFailed;
  }
  return 0;
}

}  // namespace drivers::common
