// Requests as a client sends them to the remote-device server once its
// session is authenticated, served against the library on the default
// simulated machine. The input is the byte stream the session reads: frames
// one after the other (8-byte header "QV", version, kind, little-endian
// length; then the payload). A request that names a handle (every call but
// the open and the device-list calls) and gives one below 8 there names the
// n-th handle this session opened instead, so that calls on open devices
// are reached. Each frame must either end the session (a header or payload
// that breaks the protocol: MalformedFrame, and nothing else) or be answered
// with a reply that begins with the call's result and fits in one frame.
// When the session ends, every device it opened is given back: none of the
// configured devices answers "locked" to a new opener.
//
//   build-fuzz/bin/server_request_fuzz -max_total_time=300 found/ fuzz/corpus/server_request
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "private_machine.h"
#include "remote/frame.h"
#include "remote/hardware_calls.h"
#include "session.h"
#include "vorq/vorq.h"

namespace {

using remote::Op;

constexpr std::size_t kMostFrames = 64;

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// The default simulated machine, started once for the process.
struct Rig {
  Rig() {
    const vorq::testing::ClientMachine machine = vorq::testing::StartClientMachine("server-request-fuzz", nullptr);
    if (!machine.ok()) fault(machine.error);
    vyxSetDefaultErrorHandler(nullptr);
  }
};

bool TakesAHandle(std::uint8_t op) {
  return op != static_cast<std::uint8_t>(Op::kOpen) && op != static_cast<std::uint8_t>(Op::kGetDeviceList) &&
         op != static_cast<std::uint8_t>(Op::kGetDeviceCount) &&
         op != static_cast<std::uint8_t>(Op::kGetDeviceProperties);
}

// Serves the frames of `input` on one session until they or the session
// end; the names of the devices it opened go to `names`.
void ServeFrames(std::span<const std::uint8_t> input, std::vector<std::string>& names) {
  server::Session session(nullptr);
  std::vector<LONG> opened;
  for (std::size_t frames = 0; frames < kMostFrames && input.size() >= remote::kHeaderBytes; ++frames) {
    remote::FrameHeader header;
    try {
      header = remote::DecodeHeader(input.first<remote::kHeaderBytes>());
    } catch (const remote::MalformedFrame&) {
      return;
    }
    input = input.subspan(remote::kHeaderBytes);
    if (header.length > input.size()) return;  // the connection ends before the payload does
    std::vector<std::uint8_t> payload(input.begin(), input.begin() + header.length);
    input = input.subspan(header.length);
    if (TakesAHandle(header.kind) && payload.size() >= 4 && !opened.empty()) {
      std::uint32_t named = 0;
      std::memcpy(&named, payload.data(), sizeof named);
      if (named < 8) {
        const LONG handle = opened[named % opened.size()];
        std::memcpy(payload.data(), &handle, sizeof handle);
      }
    }
    remote::FrameReader request(payload);
    remote::FrameWriter reply;
    try {
      server::Serve(session, header.kind, request, reply);
    } catch (const remote::MalformedFrame&) {
      return;  // only this connection ends
    }
    if (reply.bytes().size() < 4 || reply.bytes().size() > remote::kMaxPayloadBytes) {
      fault("a reply of " + std::to_string(reply.bytes().size()) + " bytes to a request of kind " +
            std::to_string(header.kind));
    }
    if (header.kind == static_cast<std::uint8_t>(Op::kOpen)) {
      const LONG handle = remote::FrameReader(reply.bytes()).I32();
      if (handle != VYX_INVALID_HANDLE) {
        opened.push_back(handle);
        remote::FrameReader name(payload);
        name.U32();
        names.push_back(name.Text(remote::kMaxNameBytes));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Rig rig;
  std::vector<std::string> names;
  ServeFrames({data, size}, names);
  // The session's end gave back what it opened.
  for (const std::string& name : names) {
    const LONG handle = vyxOpen(name.c_str());
    LONG number = VYX_ERROR_NONE;
    if (handle == VYX_INVALID_HANDLE) vyxGetLastError(VYX_INVALID_HANDLE, &number);
    if (number == VYX_ERROR_LOCKED) fault("the device " + name + " is still held after its session ended");
    if (handle != VYX_INVALID_HANDLE) vyxClose(handle);
  }
  return 0;
}
