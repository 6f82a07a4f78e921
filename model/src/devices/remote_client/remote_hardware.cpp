/*
 * Offers the hardware library's functions as a table whose entries run either on this computer or
 * over a link to another one. Calls with a handle follow the handle: one from the remote range is
 * looked up in a shared table and replaced by the server's own handle. Calls without a handle
 * follow the ComputerScope active on the calling thread. Opening inside a scope is what ties the
 * two together, since it stores the scope's link with the new handle, which then works outside the
 * scope and on other threads.
 */
#include "devices/remote_client/remote_hardware.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "com/com_ptr.h"
#include "devices/remote_client/remote_link.h"

namespace quendo {

namespace {

using remote::Op;

// Handles opened on other computers: this base plus a slot number, clear of
// the small numbers the library hands out.
constexpr LONG kRemoteHandleBase = 0x40000000;

// A slot owns a share of the link, so the connection lasts until the last handle on it is closed,
// even if the device list or server object is gone.
struct RemoteHandle {
  std::shared_ptr<RemoteLink> link;
  LONG serverHandle = VYX_INVALID_HANDLE;
  DWORD scanLength = 0;  // samples per scan, as the last scan list set
};

std::mutex handlesLock;
// The index in this vector is part of the handle the caller holds. Slots are therefore emptied and
// reused but not removed, which would shift the handles after them. Access needs handlesLock.
std::vector<std::optional<RemoteHandle>> handles;
std::atomic<bool> routing{false};
// Not owned, and separate for each thread: a scope on one thread does not redirect calls on
// another.
thread_local RemoteLink* scopeLink = nullptr;

// Returns a copy, so the network call runs without the lock and the link survives a Close on
// another thread meanwhile. An emptied or unknown slot gives nothing, and callers then pass the
// number to the local library.
std::optional<RemoteHandle> FindHandle(LONG handle) {
  if (handle < kRemoteHandleBase) return std::nullopt;
  const std::lock_guard guard(handlesLock);
  const auto slot = static_cast<std::size_t>(handle - kRemoteHandleBase);
  if (slot >= handles.size()) return std::nullopt;
  return handles[slot];
}

LONG AddHandle(std::shared_ptr<RemoteLink> link, LONG serverHandle) {
  const std::lock_guard guard(handlesLock);
  // The lowest empty slot is taken first. With slots 0, 1 and 2 in use and 1 closed, the next open
  // returns 0x40000001 again, with its scan length back at 0.
  auto free = std::find_if(handles.begin(), handles.end(), [](const auto& h) { return !h.has_value(); });
  if (free == handles.end()) free = handles.insert(handles.end(), std::nullopt);
  *free = RemoteHandle{std::move(link), serverHandle, 0};
  return kRemoteHandleBase + static_cast<LONG>(free - handles.begin());
}

void ForgetHandle(LONG handle) {
  const std::lock_guard guard(handlesLock);
  const auto slot = static_cast<std::size_t>(handle - kRemoteHandleBase);
  if (slot < handles.size()) handles[slot].reset();
}

void SetScanLength(LONG handle, DWORD length) {
  const std::lock_guard guard(handlesLock);
  const auto slot = static_cast<std::size_t>(handle - kRemoteHandleBase);
  // The slot is checked again because the handle may have been closed while the server was
  // answering.
  if (slot < handles.size() && handles[slot]) handles[slot]->scanLength = length;
}

const HardwareApi& Local() noexcept { return LocalHardware(); }

// A call on a handle: to the handle's computer, or to this one.
template <auto Member, Op Operation, class Fn>
struct OnHandle;
// The partial specialisation takes the parameter types after the handle from the library
// function's own type, so one template serves functions of different shapes. The caller's handle
// is swapped for the server's, and the other arguments go on unchanged.
template <auto Member, Op Operation, class... Rest>
struct OnHandle<Member, Operation, LONG (*)(LONG, Rest...)> {
  static LONG Call(LONG handle, Rest... rest) {
    if (const std::optional<RemoteHandle> remote = FindHandle(handle)) {
      return CallRemote(*remote->link, Operation, remote->serverHandle, rest...);
    }
    return (Local().*Member)(handle, rest...);
  }
};

// A call without a handle: to the scope's computer, or to this one.
template <auto Member, Op Operation, class Fn>
struct InScope;
template <auto Member, Op Operation, class... Args>
struct InScope<Member, Operation, LONG (*)(Args...)> {
  static LONG Call(Args... args) {
    // The scope is read at each call, so the same table entry can reach different computers from
    // one call to the next.
    if (scopeLink) return CallRemote(*scopeLink, Operation, args...);
    return (Local().*Member)(args...);
  }
};

// The name is used twice: as the member of the local table and as the global function whose type
// gives the parameters. The two must therefore have matching signatures.
#define QUENDO_ON_HANDLE(name, op) OnHandle<&HardwareApi::name, Op::op, decltype(&::name)>::Call
#define QUENDO_IN_SCOPE(name, op) InScope<&HardwareApi::name, Op::op, decltype(&::name)>::Call

LONG Open(const char* name) {
  if (!scopeLink) return Local().vyxOpen(name);
  const LONG handle = CallRemote(*scopeLink, Op::kOpen, name);
  // CallRemote returns a plain LONG for a lost connection too, which could pass for a handle;
  // asking the link rules that out.
  if (handle == VYX_INVALID_HANDLE || scopeLink->Broken()) return VYX_INVALID_HANDLE;
  // The link lives as long as a handle opened on it.
  const std::shared_ptr<RemoteLink> link = scopeLink->shared_from_this();
  return AddHandle(link, handle);
}

LONG Close(LONG handle) {
  const std::optional<RemoteHandle> remote = FindHandle(handle);
  if (!remote) return Local().vyxClose(handle);
  // The slot is freed before the server is asked, so it does not stay taken when the connection is
  // lost. The copy in `remote` still holds the link and the server's handle for the last call.
  ForgetHandle(handle);
  return CallRemote(*remote->link, Op::kClose, remote->serverHandle);
}

LONG GetLastError(LONG handle, LONG* number) {
  if (const std::optional<RemoteHandle> remote = FindHandle(handle)) {
    return CallRemote(*remote->link, Op::kGetLastError, remote->serverHandle, number);
  }
  // After a failed open there is no handle to tell which computer is meant, so the scope decides.
  // The invalid handle is sent as it is.
  if (handle == VYX_INVALID_HANDLE && scopeLink) return CallRemote(*scopeLink, Op::kGetLastError, handle, number);
  return Local().vyxGetLastError(handle, number);
}

// The reason of a failed open on another computer is that computer's.
LONG GetLastErrorReason(char* text, DWORD size) {
  if (!scopeLink) return Local().vyxGetLastErrorReason(text, size);
  // A size of 0 has to be turned away here, because `size - 1` below would wrap round to the
  // largest DWORD.
  if (text == nullptr || size == 0) return VYX_ERROR_BAD_ARGUMENT;
  remote::FrameWriter request;
  request.U32(size);
  std::vector<std::uint8_t> payload;
  if (!scopeLink->Exchange(Op::kGetLastErrorReason, request, payload)) return remote::kConnectionLost;
  try {
    remote::FrameReader reply(payload);
    const LONG result = reply.I32();
    // One byte is left for the terminator: with a size of 64, 63 bytes of text and the zero fill
    // the buffer exactly.
    const std::string reason = reply.Text(size - 1);
    reply.ExpectEnd();
    std::memcpy(text, reason.c_str(), reason.size() + 1);
    return result;
  } catch (const remote::MalformedFrame&) {
    scopeLink->Break();
    return remote::kConnectionLost;
  }
}

// The names fill the caller's slots: at most as many as it offered.
LONG GetDeviceList(char* names, DWORD* count) {
  if (!scopeLink) return Local().vyxGetDeviceList(names, count);
  remote::FrameWriter request;
  // Whether each pointer is null travels as a flag, and the number of slots follows only when
  // there is a count to read it from.
  request.U32(names != nullptr);
  request.U32(count != nullptr);
  if (count) request.U32(*count);
  std::vector<std::uint8_t> payload;
  if (!scopeLink->Exchange(Op::kGetDeviceList, request, payload)) return remote::kConnectionLost;
  try {
    remote::FrameReader reply(payload);
    const LONG result = reply.I32();
    const DWORD listed = reply.U32();
    const DWORD offered = count ? *count : 0;
    // The result and the count read above take 4 bytes each, so the subtraction cannot go below
    // zero. The rest must be names of VYX_NAME_BYTES each.
    const std::size_t bytes = payload.size() - 8;
    // Checked before anything is copied, so a reply that does not fit leaves the caller's names
    // and count as they were. The limit applies to the names carried; `listed` is passed on as the
    // server sent it.
    if (bytes % VYX_NAME_BYTES != 0 || bytes / VYX_NAME_BYTES > offered || (bytes > 0 && !names)) {
      throw remote::MalformedFrame("a device list that does not fit");
    }
    if (bytes > 0) std::memcpy(names, reply.Bytes(bytes).data(), bytes);
    reply.ExpectEnd();
    if (count) *count = listed;
    return result;
  } catch (const remote::MalformedFrame&) {
    scopeLink->Break();
    return remote::kConnectionLost;
  }
}

LONG SetScanList(LONG handle, const DWORD* channels, const DWORD* gains, const DWORD* flags, DWORD count) {
  const std::optional<RemoteHandle> remote = FindHandle(handle);
  if (!remote) return Local().vyxSetScanList(handle, channels, gains, flags, count);
  remote::FrameWriter request;
  request.I32(remote->serverHandle);
  request.U32(count);
  // The arrays follow the count in this order, and the server has to read them in the same one.
  // `count` is the length of each.
  for (const DWORD* items : {channels, gains, flags}) remote::ArrayCodec<DWORD>::Request(request, items, count);
  const LONG result = CallPrepared(*remote->link, Op::kSetScanList, request);
  // Only an accepted list changes the length, because ReadBufferedData uses it to work out how
  // many samples a scan holds.
  if (result == VYX_ERROR_NONE) SetScanLength(handle, count);
  return result;
}

LONG SetMultiChannelTrigger(LONG handle, const LONG* sources, const LONG* gains, const LONG* ranges,
                            const LONG* senses, const float* levels, const float* variances, const LONG* channels,
                            DWORD count, const LONG* operators) {
  const std::optional<RemoteHandle> remote = FindHandle(handle);
  if (!remote) {
    return Local().vyxSetMultiChannelTrigger(handle, sources, gains, ranges, senses, levels, variances, channels,
                                             count, operators);
  }
  remote::FrameWriter request;
  request.I32(remote->serverHandle);
  request.U32(count);
  // The loops keep the order of the parameters, grouped by element type. Moving one array changes
  // the request's layout.
  for (const LONG* items : {sources, gains, ranges, senses}) remote::ArrayCodec<LONG>::Request(request, items, count);
  for (const float* items : {levels, variances}) remote::ArrayCodec<float>::Request(request, items, count);
  for (const LONG* items : {channels, operators}) remote::ArrayCodec<LONG>::Request(request, items, count);
  return CallPrepared(*remote->link, Op::kSetMultiChannelTrigger, request);
}

// Waiting scans in blocks a reply can carry, until the caller's count is
// read or the server has no more.
LONG ReadBufferedData(LONG handle, SHORT* buffer, DWORD scans, LONG flag, DWORD* scansRead) {
  const std::optional<RemoteHandle> remote = FindHandle(handle);
  if (!remote) return Local().vyxReadBufferedData(handle, buffer, scans, flag, scansRead);
  // A handle without a scan list has length 0; counting it as 1 avoids dividing by zero below.
  const DWORD length = std::max<DWORD>(remote->scanLength, 1);
  // If a reply could carry 1,000 samples, scans of 16 channels would be fetched 62 at a time. A
  // scan longer than the limit still gives a block of 1.
  const DWORD block = std::max<DWORD>(remote::kMaxSamplesPerReply / length, 1);
  DWORD total = 0;
  LONG result = VYX_ERROR_NONE;
  // The body runs once even for 0 scans, so the server's result still reaches the caller.
  do {
    const DWORD wanted = std::min(block, scans - total);
    remote::FrameWriter request;
    request.I32(remote->serverHandle);
    request.U32(buffer != nullptr);
    request.U32(wanted);
    request.I32(flag);
    request.U32(scansRead != nullptr);
    std::vector<std::uint8_t> payload;
    if (!remote->link->Exchange(Op::kReadBufferedData, request, payload)) return remote::kConnectionLost;
    DWORD read = 0;
    try {
      remote::FrameReader reply(payload);
      result = reply.I32();
      // A reply may end after the result; `read` then stays 0 and nothing is copied.
      if (!reply.AtEnd()) {
        read = reply.U32();
        const std::size_t bytes = payload.size() - 8;
        // With 4 channels, 10 scans must bring exactly 80 bytes of samples. Without a buffer there
        // must be none. This keeps the copy below within the space the caller gave for `wanted`
        // scans.
        if (read > wanted || bytes != (buffer ? std::size_t{read} * length * sizeof(SHORT) : 0)) {
          throw remote::MalformedFrame("read data that does not fit");
        }
        if (bytes > 0) std::memcpy(buffer + std::size_t{total} * length, reply.Bytes(bytes).data(), bytes);
      }
    } catch (const remote::MalformedFrame&) {
      remote->link->Break();
      return remote::kConnectionLost;
    }
    total += read;
    // Asking for 150 scans in blocks of 62 takes requests for 62, 62 and 26. If the second brings
    // only 40, the loop stops there with a total of 102.
    if (read < wanted || (result != VYX_ERROR_NONE)) break;
  } while (total < scans);
  if (scansRead) *scansRead = total;
  return result;
}

// The handler is a function pointer of this process, so it is set in the local library even inside
// a scope.
LONG SetDefaultErrorHandler(VyxErrorHandler handler) { return Local().vyxSetDefaultErrorHandler(handler); }

// Designated initialisers must follow the order in which HardwareApi declares its members. The
// entries with functions of their own above need more than a forwarded call, such as slot
// bookkeeping, several arrays or replies of varying size.
const HardwareApi kRouted{
    .vyxOpen = &Open,
    .vyxClose = &Close,
    .vyxSetDefaultErrorHandler = &SetDefaultErrorHandler,
    .vyxGetLastError = &GetLastError,
    .vyxGetLastErrorReason = &GetLastErrorReason,
    .vyxGetDeviceList = &GetDeviceList,
    .vyxGetInfo = QUENDO_ON_HANDLE(vyxGetInfo, kGetInfo),
    .vyxGetDeviceCount = QUENDO_IN_SCOPE(vyxGetDeviceCount, kGetDeviceCount),
    .vyxGetDeviceProperties = QUENDO_IN_SCOPE(vyxGetDeviceProperties, kGetDeviceProperties),
    .vyxReadIO = QUENDO_ON_HANDLE(vyxReadIO, kReadIO),
    .vyxWriteIO = QUENDO_ON_HANDLE(vyxWriteIO, kWriteIO),
    .vyxBuildPortConfig = QUENDO_ON_HANDLE(vyxBuildPortConfig, kBuildPortConfig),
    .vyxSetScanList = &SetScanList,
    .vyxSoftwareTrigger = QUENDO_ON_HANDLE(vyxSoftwareTrigger, kSoftwareTrigger),
    .vyxSetClockSource = QUENDO_ON_HANDLE(vyxSetClockSource, kSetClockSource),
    .vyxSetAcquisitionMode = QUENDO_ON_HANDLE(vyxSetAcquisitionMode, kSetAcquisitionMode),
    .vyxArm = QUENDO_ON_HANDLE(vyxArm, kArm),
    .vyxDisarm = QUENDO_ON_HANDLE(vyxDisarm, kDisarm),
    .vyxSetTransferBuffer = QUENDO_ON_HANDLE(vyxSetTransferBuffer, kSetTransferBuffer),
    .vyxStartTransfer = QUENDO_ON_HANDLE(vyxStartTransfer, kStartTransfer),
    .vyxStopTransfer = QUENDO_ON_HANDLE(vyxStopTransfer, kStopTransfer),
    .vyxGetTransferStatus = QUENDO_ON_HANDLE(vyxGetTransferStatus, kGetTransferStatus),
    .vyxReadBufferedData = &ReadBufferedData,
    .vyxSetRate = QUENDO_ON_HANDLE(vyxSetRate, kSetRate),
    .vyxSetMultiChannelTrigger = &SetMultiChannelTrigger,
    .vyxSetTriggerEvent = QUENDO_ON_HANDLE(vyxSetTriggerEvent, kSetTriggerEvent),
    .vyxSelectExpansionBank = QUENDO_ON_HANDLE(vyxSelectExpansionBank, kSelectExpansionBank),
    .vyxSetOption = QUENDO_ON_HANDLE(vyxSetOption, kSetOption),
    .vyxSetOutputMode = QUENDO_ON_HANDLE(vyxSetOutputMode, kSetOutputMode),
    .vyxWriteOutput = QUENDO_ON_HANDLE(vyxWriteOutput, kWriteOutput),
    // Conversions work on the caller's buffers, here.
    .vyxCompensateZero = &::vyxCompensateZero,
    .vyxConvertThermocouple = &::vyxConvertThermocouple,
    .vyxConvertRtd = &::vyxConvertRtd,
};

#undef QUENDO_ON_HANDLE
#undef QUENDO_IN_SCOPE

}  // namespace

// A null server, or one that is not an IRemoteComputer, leaves the surrounding scope in force; it
// does not switch back to this computer.
ComputerScope::ComputerScope(IUnknown* server) : previous_(scopeLink) {
  CComPtr<IRemoteComputer> computer;
  if (server && SUCCEEDED(server->QueryInterface(IRemoteComputer::iid, reinterpret_cast<void**>(&computer)))) {
    // The holder keeps the link alive for the scope's life: its owner does.
    scopeLink = computer->Link().get();
  }
}

// Restoring the earlier link lets scopes nest. They must end on the thread that began them and in
// reverse order.
ComputerScope::~ComputerScope() { scopeLink = previous_; }

const HardwareApi& RoutedHardware() noexcept { return kRouted; }
bool RemoteRoutingInUse() noexcept { return routing.load(std::memory_order_acquire); }
// The release here pairs with the acquire above: a thread that sees routing on also sees what was
// written before it was enabled.
void EnableRemoteRouting() noexcept { routing.store(true, std::memory_order_release); }

}  // namespace quendo
