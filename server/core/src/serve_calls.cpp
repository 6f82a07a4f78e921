// The server's side of each hardware-API call: its arguments taken from the
// request, the call made against this computer's library, its result and
// outputs put in the reply. Calls on a handle are served only for handles
// this connection opened.
#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include "remote/hardware_calls.h"
#include "session.h"

namespace server {

namespace {

using remote::ArgCodec;
using remote::ArrayCodec;
using remote::FrameReader;
using remote::FrameWriter;
using remote::Op;

// Which handle a call may name.
enum class HandleRule {
  kNone,            // the call takes no handle
  kOwned,           // one this connection opened
  kOwnedOrInvalid,  // that, or -1 (vyxGetLastError of a failed open)
};

// Arguments taken in order, the call made, result and outputs answered.
template <class... Args>
void ServeWith(LONG (*call)(Args...), FrameReader& request, FrameWriter& reply) {
  // Braces, not parentheses: a braced list is evaluated left to right, so the arguments are read
  // from the request in the order of the call's parameters.
  std::tuple<typename ArgCodec<Args>::Held...> held{typename ArgCodec<Args>::Held(request)...};
  request.ExpectEnd();
  reply.I32(std::apply([&](auto&... h) { return call(h.Get()...); }, held));
  std::apply([&](const auto&... h) { (h.Answer(reply), ...); }, held);
}

// The library function is a template argument, so every instance has the one signature that kCalls
// stores, and ServeWith deduces the argument types from it.
template <auto Call>
void Plain(Session&, FrameReader& request, FrameWriter& reply) {
  ServeWith(Call, request, reply);
}

void Open(Session& session, FrameReader& request, FrameWriter& reply) {
  ArgCodec<const char*>::Held name(request);
  request.ExpectEnd();
  const LONG handle = vyxOpen(name.Get());
  // Only a successful open is recorded; from then on HandleAllowed accepts the handle, and the
  // session's end closes it if the client has not.
  if (handle != VYX_INVALID_HANDLE) session.Opened(handle);
  reply.I32(handle);
}

void Close(Session& session, FrameReader& request, FrameWriter& reply) {
  const LONG handle = request.I32();
  request.ExpectEnd();
  // Forgotten whatever vyxClose then returns, so the session's end does not close it again.
  session.Closed(handle);
  reply.I32(vyxClose(handle));
}

void SetScanList(Session& session, FrameReader& request, FrameWriter& reply) {
  const LONG handle = request.I32();
  const DWORD count = request.Count(remote::kMaxScanEntries);
  // Declarators are initialised in order, so the arrays are read as they lie in the request:
  // channels, gains, flags.
  ArrayCodec<DWORD>::Held channels(request, count), gains(request, count), flags(request, count);
  request.ExpectEnd();
  const LONG result = vyxSetScanList(handle, channels.Get(), gains.Get(), flags.Get(), count);
  // ReadBufferedData sizes its buffer by this length, so a list the library refused must leave the
  // earlier length in place.
  if (result == VYX_ERROR_NONE) session.SetScanLength(handle, count);
  reply.I32(result);
}

void SetMultiChannelTrigger(Session&, FrameReader& request, FrameWriter& reply) {
  const LONG handle = request.I32();
  const DWORD count = request.Count(remote::kMaxScanEntries);
  ArrayCodec<LONG>::Held sources(request, count), gains(request, count), ranges(request, count),
      senses(request, count);
  // The levels lie between the integer arrays in the request, so moving this declaration would
  // misread all that follows.
  ArrayCodec<float>::Held levels(request, count), variances(request, count);
  ArrayCodec<LONG>::Held channels(request, count), operators(request, count);
  request.ExpectEnd();
  reply.I32(vyxSetMultiChannelTrigger(handle, sources.Get(), gains.Get(), ranges.Get(), senses.Get(), levels.Get(),
                                      variances.Get(), channels.Get(), count, operators.Get()));
}

// Waiting scans, as many as one reply carries: result, scans read, then
// their samples.
void ReadBufferedData(Session& session, FrameReader& request, FrameWriter& reply) {
  const LONG handle = request.I32();
  const bool buffer = request.U32() != 0;
  DWORD scans = request.U32();
  const LONG flag = request.I32();
  const bool readOut = request.U32() != 0;
  request.ExpectEnd();
  // ScanLength is 0 until a scan list is set, and the next line divides by it.
  const DWORD length = std::max<DWORD>(session.ScanLength(handle), 1);
  // Whole scans only, so that the samples fit one reply: were the limit 1000 samples, scans of 3
  // would be cut to 333, which is 999 samples.
  scans = std::min<DWORD>(scans, remote::kMaxSamplesPerReply / length);
  std::vector<SHORT> samples(buffer ? static_cast<std::size_t>(scans) * length : 0);
  DWORD read = 0;
  const LONG result = vyxReadBufferedData(handle, buffer ? samples.data() : nullptr, scans, flag, readOut ? &read : nullptr);
  // Bounds the bytes sent below to what samples holds, whatever count the library gave.
  read = std::min(read, scans);
  reply.I32(result);
  reply.U32(read);
  reply.Bytes({reinterpret_cast<const std::uint8_t*>(samples.data()),
               buffer ? static_cast<std::size_t>(read) * length * sizeof(SHORT) : 0});
}

// The names of the configured devices: result, count, then the slots.
void GetDeviceList(Session&, FrameReader& request, FrameWriter& reply) {
  const bool names = request.U32() != 0;
  const bool counted = request.U32() != 0;
  // The request carries a slot count only when counted is set; the conditional leaves it unread
  // otherwise.
  DWORD slots = counted ? std::min(request.U32(), remote::kMaxListedDevices) : 0;
  request.ExpectEnd();
  std::vector<char> buffer(names ? static_cast<std::size_t>(slots) * VYX_NAME_BYTES : 0);
  DWORD count = slots;
  const LONG result = vyxGetDeviceList(names ? buffer.data() : nullptr, counted ? &count : nullptr);
  reply.I32(result);
  reply.U32(count);
  // Should the library count more devices than there are slots, only the slots are sent: with 2
  // slots and a count of 5, the reply says 5 but carries 2 names. A failed call sends none.
  const std::size_t written = result == VYX_ERROR_NONE && names ? std::min(count, slots) * VYX_NAME_BYTES : 0;
  reply.Bytes({reinterpret_cast<const std::uint8_t*>(buffer.data()), written});
}

// The reason of this connection's last failed open, cut to the client's
// buffer.
void GetLastErrorReason(Session&, FrameReader& request, FrameWriter& reply) {
  // A size of 0 becomes 1, so the buffer has room for the terminator; the upper limit's extra byte
  // is for it too.
  const DWORD size = std::clamp<DWORD>(request.U32(), 1, remote::kMaxReasonBytes + 1);
  request.ExpectEnd();
  std::vector<char> text(size);
  reply.I32(vyxGetLastErrorReason(text.data(), size));
  reply.Text(text.data());
}

// What a call does to the connection's idling: an acquisition that runs
// keeps it open however long the client stays silent.
enum class Activity {
  kNone,
  kStarts,  // when it succeeds
  // whatever the call returns
  kEnds,
};

struct Served {
  Op op;
  HandleRule rule;
  void (*serve)(Session&, FrameReader&, FrameWriter&);
  Activity activity = Activity::kNone;
};

// Serve looks calls up here, and an op without a row is refused. A rule other than kNone, or an
// activity, needs the handle to be the first value of the request, and kStarts needs the result
// first in the reply.
constexpr std::array kCalls{
    Served{Op::kOpen, HandleRule::kNone, &Open},
    Served{Op::kClose, HandleRule::kOwned, &Close},
    Served{Op::kGetLastError, HandleRule::kOwnedOrInvalid, &Plain<&vyxGetLastError>},
    Served{Op::kGetDeviceList, HandleRule::kNone, &GetDeviceList},
    Served{Op::kGetDeviceCount, HandleRule::kNone, &Plain<&vyxGetDeviceCount>},
    Served{Op::kGetDeviceProperties, HandleRule::kNone, &Plain<&vyxGetDeviceProperties>},
    Served{Op::kGetInfo, HandleRule::kOwned, &Plain<&vyxGetInfo>},
    Served{Op::kReadIO, HandleRule::kOwned, &Plain<&vyxReadIO>},
    Served{Op::kWriteIO, HandleRule::kOwned, &Plain<&vyxWriteIO>},
    Served{Op::kBuildPortConfig, HandleRule::kOwned, &Plain<&vyxBuildPortConfig>},
    Served{Op::kSetScanList, HandleRule::kOwned, &SetScanList},
    Served{Op::kSoftwareTrigger, HandleRule::kOwned, &Plain<&vyxSoftwareTrigger>},
    Served{Op::kSetClockSource, HandleRule::kOwned, &Plain<&vyxSetClockSource>},
    Served{Op::kSetAcquisitionMode, HandleRule::kOwned, &Plain<&vyxSetAcquisitionMode>},
    Served{Op::kArm, HandleRule::kOwned, &Plain<&vyxArm>, Activity::kStarts},
    Served{Op::kDisarm, HandleRule::kOwned, &Plain<&vyxDisarm>, Activity::kEnds},
    Served{Op::kSetTransferBuffer, HandleRule::kOwned, &Plain<&vyxSetTransferBuffer>},
    Served{Op::kStartTransfer, HandleRule::kOwned, &Plain<&vyxStartTransfer>, Activity::kStarts},
    Served{Op::kStopTransfer, HandleRule::kOwned, &Plain<&vyxStopTransfer>, Activity::kEnds},
    Served{Op::kGetTransferStatus, HandleRule::kOwned, &Plain<&vyxGetTransferStatus>},
    Served{Op::kReadBufferedData, HandleRule::kOwned, &ReadBufferedData},
    Served{Op::kSetRate, HandleRule::kOwned, &Plain<&vyxSetRate>},
    Served{Op::kSetMultiChannelTrigger, HandleRule::kOwned, &SetMultiChannelTrigger},
    Served{Op::kSetTriggerEvent, HandleRule::kOwned, &Plain<&vyxSetTriggerEvent>},
    Served{Op::kSelectExpansionBank, HandleRule::kOwned, &Plain<&vyxSelectExpansionBank>},
    Served{Op::kSetOption, HandleRule::kOwned, &Plain<&vyxSetOption>},
    Served{Op::kSetOutputMode, HandleRule::kOwned, &Plain<&vyxSetOutputMode>},
    Served{Op::kWriteOutput, HandleRule::kOwned, &Plain<&vyxWriteOutput>},
    Served{Op::kGetLastErrorReason, HandleRule::kNone, &GetLastErrorReason},
};

// Takes the reader by value: the handle is read from a copy, so the handler still finds it at the
// front of the request. A call without a handle returns before that read.
bool HandleAllowed(const Session& session, HandleRule rule, FrameReader request) {
  if (rule == HandleRule::kNone) return true;
  const LONG handle = request.I32();
  return session.Owns(handle) || (rule == HandleRule::kOwnedOrInvalid && handle == VYX_INVALID_HANDLE);
}

}  // namespace

// Finds the call's row, checks its handle, runs its handler, then notes whether an acquisition
// runs. What it throws reaches Session::Run, which ends the connection.
void Serve(Session& session, std::uint8_t op, FrameReader& request, FrameWriter& reply) {
  const auto call = std::find_if(kCalls.begin(), kCalls.end(), [op](const Served& s) {
    return static_cast<std::uint8_t>(s.op) == op;
  });
  if (call == kCalls.end()) throw remote::MalformedFrame("no call of kind " + std::to_string(op));
  if (!HandleAllowed(session, call->rule, request)) {
    // Another connection's handle, or none: refused as the library refuses a
    // handle it never gave.
    reply.I32(VYX_ERROR_BAD_HANDLE);
    return;
  }
  // Copied before the handler reads the request to its end, as the handle is needed once more
  // below.
  const FrameReader original = request;
  call->serve(session, request, reply);
  if (call->activity != Activity::kNone) {
    FrameReader handle = original;
    FrameReader result(reply.bytes());
    if (call->activity == Activity::kEnds) {
      // Ends the run even when the call failed; the idle limit applies again once no other handle
      // is marked.
      session.SetRunning(handle.I32(), false);
    } else if (result.I32() == VYX_ERROR_NONE) {
      // While a handle is marked, Session::Run waits on past the idle limit, so a failed start
      // must not mark it.
      session.SetRunning(handle.I32(), true);
    }
  }
}

}  // namespace server
