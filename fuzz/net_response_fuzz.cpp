// A network unit's answers. Byte 0 of the input picks one operation the
// drivers run on a unit (a table below), byte 1 how the rest, the payload,
// comes back from the unit on loopback:
//   raw       the payload answers the first request, then the unit hangs up;
//   stamped   the same with the header's length and transaction number
//             made right, so the reader gets past them;
//   answered  every request gets a well-formed answer whose values and data
//             are the payload's bytes, and the unit stays;
//   trailing  a well-formed answer followed by the payload, then hang-up.
// The link must come out dropped or with the answer accepted: after raw or
// stamped bytes it stays up only when they begin with a frame that answers
// the request; after well-formed answers it stays up and the operation
// succeeds. The streaming operation sends the payload on the data
// connection instead.
//
//   build-fuzz/bin/net_response_fuzz -max_total_time=300 found/ fuzz/corpus/net_response
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <thread>
#include <vector>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/log/log_categories.h"
#include "drivers/common/net/net_link.h"
#include "drivers/common/net/net_unit_ops.h"
#include "kernel/tcp.h"
#include "testing/loopback_ports.h"

namespace {

using namespace drivers::common;

enum class Mode : std::uint8_t { Raw, Stamped, Answered, Trailing, Count };

constexpr ULONG kWaitMs = 2000;

// The payload's bytes one after the other, 0 once used up.
class PayloadBytes {
 public:
  explicit PayloadBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A request as the unit received it.
struct Received {
  NetHeader header;
  NetFrameView frame;
};

bool receiveRequest(kernel::TcpConnection* connection, Received& out) {
  std::vector<std::uint8_t> bytes(kNetHeaderSize);
  ULONG got = 0;
  if (!NT_SUCCESS(kernel::TcpReceiveAll(connection, bytes.data(), kNetHeaderSize, kWaitMs, &got))) return false;
  out.header = decodeNetHeader(std::span<const std::uint8_t, kNetHeaderSize>(bytes.data(), kNetHeaderSize));
  if (out.header.length < kNetHeaderSize) return false;
  bytes.resize(out.header.length);
  if (!NT_SUCCESS(kernel::TcpReceiveAll(connection, bytes.data() + kNetHeaderSize,
                                        static_cast<ULONG>(out.header.length - kNetHeaderSize), kWaitMs, &got)))
    return false;
  return parseNetFrame(bytes, NetDirection::Request, out.frame) == NetFrameError::None;
}

// The answer a unit would give: the request's fields with the values the
// payload says, and as much response data as the request asks for.
std::vector<std::uint8_t> wellFormedAnswer(const Received& request, PayloadBytes& payload) {
  std::vector<NetSubCommand> subs = request.frame.subs;
  for (NetSubCommand& sub : subs) {
    const NetSubCommandInfo* info = findNetSubCommand(sub.type());
    const std::size_t first = 2 + (info ? info->keyBytes : 0);
    for (std::size_t i = first; i < kNetFieldSize; ++i) sub.setByte(i, payload.next());
  }
  std::vector<std::uint8_t> data(netDataLength(NetDirection::Response, request.frame.super, subs));
  for (std::uint8_t& byte : data) byte = payload.next();
  return encodeNetFrame(NetDirection::Response, request.header.number, request.frame.super, subs, data);
}

// The payload as the first answer: raw, or with its length and transaction
// number made right.
std::vector<std::uint8_t> payloadAnswer(Mode mode, const Received& request, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
  if (mode == Mode::Stamped && bytes.size() >= kNetHeaderSize) {
    const std::size_t length = std::min(bytes.size(), kNetMaxFrame);
    bytes[2] = static_cast<std::uint8_t>(length >> 8);
    bytes[3] = static_cast<std::uint8_t>(length);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(request.header.number >> (24 - 8 * i));
  }
  return bytes;
}

// Sample frames of the data connection built from the payload: per frame a
// count byte, then that many samples.
std::vector<std::uint8_t> streamFrames(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> stream;
  PayloadBytes bytes(payload);
  for (std::uint32_t number = 0; number < 4; ++number) {
    const std::uint16_t count = bytes.next();
    std::vector<std::uint8_t> data(2u * count);
    for (std::uint8_t& byte : data) byte = bytes.next();
    const NetSuperCommand super = netAcqData(0x1000, count, bytes.next(), 0);
    const std::vector<std::uint8_t> frame = encodeNetFrame(NetDirection::Response, number, super, {}, data);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  return stream;
}

struct Exchange {
  Mode mode;
  bool stream;
  std::span<const std::uint8_t> payload;
  USHORT dataPort;
  // What the unit saw: the first request and what it answered to it.
  Received first;
  std::vector<std::uint8_t> firstAnswer;
  int requests = 0;
};

// The unit's side of one connection, on its own thread.
void serve(kernel::TcpListener* listener, Exchange& exchange) {
  kernel::TcpConnection* command = nullptr;
  if (!NT_SUCCESS(kernel::TcpAccept(listener, kWaitMs, 0, &command))) return;
  kernel::TcpConnection* data = nullptr;
  PayloadBytes values(exchange.payload);
  const bool answerAll = exchange.stream || exchange.mode == Mode::Answered;
  Received request;
  while (receiveRequest(command, request)) {
    std::vector<std::uint8_t> answer;
    if (answerAll || exchange.mode == Mode::Trailing) answer = wellFormedAnswer(request, values);
    if (!answerAll) {
      const auto tail = payloadAnswer(exchange.mode, request, exchange.payload);
      answer.insert(answer.end(), tail.begin(), tail.end());
    }
    if (++exchange.requests == 1) {
      exchange.first = request;
      exchange.firstAnswer = answer;
    }
    if (!NT_SUCCESS(kernel::TcpSend(command, answer.data(), static_cast<ULONG>(answer.size()), kWaitMs))) break;
    if (!answerAll) break;  // and hang up
    if (exchange.stream && request.frame.super.command() == netcmd::kStartAcq && !data &&
        NT_SUCCESS(kernel::TcpConnect(kernel::kLoopback, exchange.dataPort, kWaitMs, &data))) {
      const auto bytes = exchange.mode == Mode::Answered ? streamFrames(exchange.payload)
                                                           : payloadAnswer(exchange.mode, {}, exchange.payload);
      kernel::TcpSend(data, bytes.data(), static_cast<ULONG>(bytes.size()), kWaitMs);
    }
  }
  for (kernel::TcpConnection* connection : {command, data}) {
    if (!connection) continue;
    kernel::TcpDisconnect(connection);
    kernel::TcpClose(connection);
  }
}

// Polls the data connection as the event task does, a bounded number of times.
bool drainStream(NetLink& link) {
  std::array<std::uint16_t, 512> samples;
  for (int poll = 0; poll < 64 && link.online(); ++poll) {
    std::uint8_t intId = 0;
    if (std::uint32_t waiting = zntTcpGetXferStatus(link, &intId)) {
      while (waiting && link.online()) {
        const std::uint32_t read =
            zntTcpGetXferData(link, std::min<std::uint32_t>(waiting, samples.size()), samples.data());
        if (read == 0) break;
        waiting -= std::min(read, waiting);
      }
    } else {
      std::this_thread::yield();
    }
  }
  return NT_SUCCESS(zntTcpStopXfer(link));
}

std::uint16_t readWord(unsigned reg) { return static_cast<std::uint16_t>(0x0C0B | (reg & 7) << 12 | (reg >> 3) << 4); }
std::uint16_t writeWord(unsigned reg) { return static_cast<std::uint16_t>(0x000B | (reg & 7) << 8 | (reg >> 3) << 4); }

// The operations; each answers whether it succeeded as far as it can tell.
struct Operation {
  const char* name;
  bool (*run)(NetLink& link);
};
const Operation kOperations[] = {
    {"register read", [](NetLink& link) { return zntTcpRead(link, readWord(13)), link.online(); }},
    {"register program of two requests",
     [](NetLink& link) {
       std::array<std::uint16_t, 150> words;
       std::array<std::uint8_t, 150> bytes{};
       for (std::size_t i = 0; i < words.size(); ++i) words[i] = i % 3 ? readWord(i % 16) : writeWord(i % 16);
       return NT_SUCCESS(zntTcpLptIO(link, words, bytes));
     }},
    {"FIFO read",
     [](NetLink& link) {
       std::vector<std::uint16_t> samples(300);
       return NT_SUCCESS(zntTcpReadFifo(link, 300, samples.data()));
     }},
    {"FIFO read of two requests",
     [](NetLink& link) {
       std::vector<std::uint16_t> samples(9000);
       return NT_SUCCESS(zntTcpReadFifo(link, 9000, samples.data()));
     }},
    {"data memory read", [](NetLink& link) { return zntTcpDspReadDM(link, 0x1234), link.online(); }},
    {"program memory read", [](NetLink& link) { return zntTcpDspReadPM(link, 0x0321), link.online(); }},
    {"queued writes",
     [](NetLink& link) {
       zntTcpDspWriteDM(link, 0x10, 0xBEEF);
       zntTcpDspWritePM(link, 0x20, 0xABCDEF);
       zntTcpWrite(link, writeWord(6), 0xFF);
       return NT_SUCCESS(link.flushQueued());
     }},
    {"flash request", [](NetLink& link) { return zntTcpFlashRequest(link, 1, 2500) == 0; }},
    {"flash write",
     [](NetLink& link) {
       std::vector<std::uint8_t> image(2500, 0x5A);
       return zntTcpFlashWrite(link, 1, image) == 0;
     }},
    {"flash commit", [](NetLink& link) { return zntTcpFlashCommit(link, 1) == 0; }},
    {"flash read",
     [](NetLink& link) {
       std::vector<std::uint8_t> out(1500);
       return zntTcpFlashRead(link, 1, 0x100, out) == 0;
     }},
    {"link test", [](NetLink& link) { return tcpTestComm(link), link.online(); }},
    {"EEPROM byte",
     [](NetLink& link) {
       std::uint8_t shadow = 0;
       return tcpEepromReadByte(link, shadow, true), link.online();
     }},
    {"streaming", [](NetLink& link) { return NT_SUCCESS(zntTcpStartXfer(link)) && drainStream(link); }},
};
constexpr std::size_t kStreaming = std::size(kOperations) - 1;

[[noreturn]] void fault(const Operation& operation, Mode mode, const char* what) {
  std::fprintf(stderr, "%s, mode %d: %s\n", operation.name, static_cast<int>(mode), what);
  std::abort();
}

struct Transport {
  Transport() {
    KeInitializeMutex(&mutex, 0);
    log.setMask(logcat::kNetwork | logcat::kError | logcat::kInfo | logcat::kMemoryDetail);
    link.setBasePort(static_cast<USHORT>(ports.commandPort() - 2 * ports.pair()));
    link.setTimeouts({.connect = kWaitMs, .transaction = kWaitMs, .flashCommit = kWaitMs});
    if (!NT_SUCCESS(kernel::TcpListen(kernel::kLoopback, ports.commandPort(), &listener))) std::abort();
  }
  // The link on a base of its own, over the pair's ports as they are.
  test_support::UnmovedNetwork unmoved;
  test_support::LoopbackPortPair ports;
  kernel::TcpListener* listener = nullptr;
  KMUTEX mutex{};
  DebugLog log;
  NetLink link{mutex, &log};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Transport transport;
  if (size < 2) return 0;
  const std::size_t index = data[0] % std::size(kOperations);
  const Operation& operation = kOperations[index];
  const auto mode = static_cast<Mode>(data[1] % static_cast<std::uint8_t>(Mode::Count));
  Exchange exchange{mode, index == kStreaming, {data + 2, size - 2}, transport.ports.dataPort(), {}, {}, 0};
  NetLink& link = transport.link;

  std::thread unit(serve, transport.listener, std::ref(exchange));
  if (!NT_SUCCESS(link.ioctlConnect(kernel::kLoopback, transport.ports.pair()))) fault(operation, mode, "no connect");
  const bool succeeded = operation.run(link);
  const bool online = link.online();
  link.ioctlDisconnect();
  unit.join();

  if (exchange.stream) return 0;  // the data connection may end anywhere
  if (mode == Mode::Answered && !(succeeded && online)) fault(operation, mode, "a well-formed answer was refused");
  if (online && exchange.requests == 1 && (mode == Mode::Raw || mode == Mode::Stamped)) {
    // Kept: what came back must begin with a frame that answers the request.
    const std::vector<std::uint8_t>& answer = exchange.firstAnswer;
    if (answer.size() < kNetHeaderSize) fault(operation, mode, "a link kept after a short answer");
    const NetHeader header =
        decodeNetHeader(std::span<const std::uint8_t, kNetHeaderSize>(answer.data(), kNetHeaderSize));
    NetFrameView frame;
    if (checkNetHeader(header, kNetFrameResponse, exchange.first.header.number) != NetFrameError::None ||
        header.length > answer.size() ||
        parseNetFrame({answer.data(), header.length}, NetDirection::Response, frame) != NetFrameError::None ||
        checkNetAnswer(exchange.first.frame.super, exchange.first.frame.subs, frame) != NetFrameError::None)
      fault(operation, mode, "a link kept after an answer that does not answer");
  }
  return 0;
}
