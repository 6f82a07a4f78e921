#include "sim/network_unit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <utility>

#include "kernel/clock.h"
#include "network_unit_registers.h"
#include "ownership/peer_owner.h"

namespace sim {

namespace {

constexpr std::uint8_t kRequest = 0x80;
constexpr std::uint8_t kResponse = 0x40;
constexpr std::size_t kField = 8;
constexpr std::size_t kFixed = 16;  // header and super command
constexpr std::uint32_t kMaxFlashWrite = 1008;
constexpr std::uint8_t kRefused = 0x80;

enum Super : std::uint8_t { PassThrough = 2, StartAcq = 3, StopAcq = 4, AcqData = 5, FlashRequest = 6,
                            FlashWrite = 7, FlashCommit = 8, FlashRead = 9, FlashSeek = 10 };
enum Sub : std::uint8_t { RegWrite = 1, RegRead = 2, FifoWrite = 3, FifoRead = 4, DmWrite = 0x10, DmRead = 0x20,
                          PmWrite = 0x30, PmRead = 0x40 };

std::uint32_t get16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) << 16 | get16(p + 2); }
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v >> 16);
  put16(p + 2, v);
}

sockaddr_in socketAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

bool sendAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<std::uint8_t> frame(std::uint8_t type, std::uint32_t number, const std::uint8_t* super,
                                const std::vector<std::array<std::uint8_t, kField>>& subs,
                                const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out(kFixed + kField * subs.size() + data.size());
  out[0] = type;
  put16(&out[2], static_cast<std::uint32_t>(out.size()));
  put32(&out[4], number);
  std::copy(super, super + kField, out.begin() + 8);
  for (std::size_t i = 0; i < subs.size(); ++i) std::copy(subs[i].begin(), subs[i].end(), out.begin() + 16 + 8 * i);
  std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(kFixed + kField * subs.size()));
  return out;
}

std::vector<std::uint8_t> acqDataFrame(std::uint32_t number, std::span<const std::uint16_t> samples,
                                       std::uint8_t intId, std::uint32_t bufferRemaining) {
  std::array<std::uint8_t, kField> super{AcqData};
  super[1] = static_cast<std::uint8_t>(bufferRemaining >> 16);
  put16(&super[2], bufferRemaining);
  put16(&super[4], static_cast<std::uint32_t>(samples.size() * 2));
  super[6] = intId;
  std::vector<std::uint8_t> data;
  data.reserve(samples.size() * 2);
  for (const std::uint16_t v : samples) {  // samples travel little-endian
    data.push_back(static_cast<std::uint8_t>(v));
    data.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return frame(kResponse, number, super.data(), {}, data);
}

// REG_READ: bytes of its wait mask, value and count.
constexpr std::size_t kWaitMask = 4, kWaitValue = 5, kWaitCount = 6;

using SubCommands = std::vector<std::array<std::uint8_t, kField>>;

bool isRegister(const std::array<std::uint8_t, kField>& s) { return s[0] == RegRead || s[0] == RegWrite; }

// Turns a right answer into a well-formed answer to another request.
void misanswer(NetworkUnitFault fault, std::array<std::uint8_t, kField>& super, SubCommands& subs,
               std::vector<std::uint8_t>& data) {
  switch (fault) {
    case NetworkUnitFault::ShortFifo: {
      if (super[0] != PassThrough) break;
      std::vector<std::uint8_t> kept;
      std::size_t at = 0;
      for (auto& s : subs) {
        if (s[0] != FifoRead) continue;
        const std::uint32_t asked = get16(&s[2]);
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(at);
        kept.insert(kept.end(), from, from + asked / 2);
        at += asked;
        put16(&s[2], asked / 2);
      }
      data = std::move(kept);
      break;
    }
    case NetworkUnitFault::NoSubCommands:
      if (super[0] != PassThrough) break;
      super[1] = 0;
      subs.clear();
      data.clear();
      break;
    case NetworkUnitFault::OtherSubCommand:
      for (auto& s : subs)
        if (isRegister(s)) s[0] = s[0] == RegRead ? RegWrite : RegRead;
      break;
    case NetworkUnitFault::OtherAddress:
      for (auto& s : subs)
        if (isRegister(s)) s[2] ^= 0x01;
      break;
    case NetworkUnitFault::OtherCommand:
      super = {static_cast<std::uint8_t>(super[0] == StopAcq ? StartAcq : StopAcq)};
      subs.clear();
      data.clear();
      break;
    default:
      break;
  }
}

}  // namespace

struct NetworkUnit::State {
  NetworkUnitConfig config;
  int listenFd = -1;
  int wakeFd = -1;
  std::thread server;
  std::atomic<bool> stopping{false};

  mutable std::mutex lock;
  NetworkUnitFault fault = NetworkUnitFault::None;
  std::chrono::milliseconds replyDelay{0};
  std::chrono::milliseconds replyDrip{0};
  double lossChance = 0;
  std::mt19937 chance;
  std::chrono::milliseconds replyJitter{0};
  std::int64_t stalledUntil = 0;  // hardware time
  std::vector<std::uint16_t> unsent;  // what a stall kept back
  std::uint8_t unsentId = 0;
  std::size_t answerBytes = 0;
  std::size_t requestsTaken = 0;
  std::size_t unanswered = 0;
  NetworkUnitRegisters registers;
  std::map<std::uint16_t, std::uint16_t> dm;
  std::map<std::uint16_t, std::uint32_t> pm;
  std::uint16_t fifoNext = 0;
  // The latest requests only: a unit that serves for long (a remote
  // server's machine, thousands of opens) must not keep every one.
  std::deque<NetworkUnitRequest> requests;
  std::size_t connections = 0;
  int dataFd = -1;
  std::vector<std::uint8_t> heldBack;  // the rest of a frame sent in part
  std::uint32_t dataNumber = 0;
  bool endMark = true;  // a stop's stream ends with the mark and the unit's close
  // Only what the wire format gives a unit: sample frames with their bufrem
  // and interrupt ids; no mark, no close in answer to the release, no frame
  // without samples (an id seen with none rides on the next sample frame).
  bool partsOnly = false;
  std::uint8_t carriedId = 0;  // ids a Parts-only unit saw with no samples to send them with
  bool stopCutsStream = false;  // a stop ends streaming: nothing more is sent
  std::chrono::milliseconds tailHold{0};  // a stop's tail reaches the host this much later
  std::thread tailSender;  // sends a held tail, then awaits the host's release; joined before the data connection changes
  // The tail sender leaves: a held tail not yet sent is dropped with the old
  // connection (the next stream does not wait for it), and the wait for the
  // host's release ends.
  std::atomic<bool> leaveRelease{false};
  std::uint32_t dataGeneration = 0;  // data connections made so far
  // Frames a held tail keeps back: from the first request the unit takes
  // while it streams with a tail hold set (the host's stop is under way).
  bool holdingTail = false;
  std::vector<std::vector<std::uint8_t>> heldTail;
  std::chrono::milliseconds latency{0};  // of the link, each way: answers and streamed frames
  std::deque<std::pair<std::int64_t, std::vector<std::uint8_t>>> inFlight;  // frames and when they arrive (hardware time)
  // The streamer of a personality's samples.
  NetworkPersonality* personality = nullptr;
  NetworkSignalProcessor* processor = nullptr;
  std::thread streamer;
  std::condition_variable streamWake;
  bool streamStop = false;
  // Flash.
  std::uint32_t flashExpected = 0;
  std::vector<std::uint8_t> flashReceived;
  std::vector<std::uint32_t> flashWriteSizes;
  std::uint32_t commitChecksum = 0;
  bool commitMatched = false;
  std::vector<std::uint8_t> flash;
  std::uint32_t flashPosition = 0;

  // Waits until fd is readable; false when the unit stops.
  bool waitReadable(int fd) const {
    for (;;) {
      std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{wakeFd, POLLIN, 0}};
      const int n = poll(fds.data(), fds.size(), -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || stopping || fds[1].revents) return false;
      return true;
    }
  }

  // Waits `gap` of the unit's own (hardware) time, so a slow unit stays as
  // slow against the driver's time-outs whatever the time scale; false when
  // the unit stops meanwhile.
  bool pause(std::chrono::milliseconds gap) const {
    const auto real = std::chrono::ceil<std::chrono::milliseconds>(
        kernel::HardwareToRealDuration(gap.count() * kernel::kTicksPerMillisecond));
    pollfd wake{wakeFd, POLLIN, 0};
    const int n = poll(&wake, 1, static_cast<int>(real.count()));
    return n <= 0 && !stopping;
  }

  // How long the link and the unit hold back one transmission: a stall
  // still to run and a busy host's lateness (answers), the retransmissions
  // of a lossy link. A lone answer waits out a retransmission time-out; a
  // stream's frames, followed by more, are sent again at the first duplicate
  // acknowledgements. Under the lock.
  std::chrono::milliseconds holdBack(bool answer) {
    const std::chrono::milliseconds firstRetransmission{answer ? 200 : 20};
    std::chrono::milliseconds held{0};
    const std::int64_t now = kernel::HardwareTimeTicks();
    if (answer && stalledUntil > now)
      held += std::chrono::milliseconds((stalledUntil - now + kernel::kTicksPerMillisecond - 1) /
                                        kernel::kTicksPerMillisecond);
    if (answer && replyJitter.count())
      held += std::chrono::milliseconds(std::uniform_int_distribution<long>(0, replyJitter.count())(chance));
    std::bernoulli_distribution lost(lossChance);
    for (auto wait = firstRetransmission; lossChance > 0 && lost(chance); wait *= 2) held += wait;
    return held;
  }

  // Sends an answer, at once or a byte every `gap`, and counts what went.
  bool sendAnswer(int fd, std::span<const std::uint8_t> answer, std::chrono::milliseconds gap) {
    const std::size_t piece = gap.count() ? 1 : answer.size();
    for (std::size_t at = 0; at < answer.size(); at += piece) {
      if (at && !pause(gap)) return false;
      if (!sendAll(fd, answer.subspan(at, piece))) return false;
      std::lock_guard guard(lock);
      answerBytes += piece;
    }
    return true;
  }

  bool receiveAll(int fd, std::uint8_t* into, std::size_t length) const {
    std::size_t got = 0;
    while (got < length) {
      if (!waitReadable(fd)) return false;
      const ssize_t n = recv(fd, into + got, length - got, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  void closeData() {
    if (dataFd >= 0) {
      shutdown(dataFd, SHUT_RDWR);
      close(dataFd);
    }
    dataFd = -1;
  }

  // Sends whatever the personality owes until told to stop or the data
  // connection goes; the amount comes from the model's clock, the wait only
  // bounds how often it is asked.
  // An interrupt id that changes while no samples are owed (the unit going
  // idle after its last samples went out) is sent in a frame of its own: a
  // unit that reports an event once would otherwise lose it, and the host
  // would wait for the end of a run that has ended.
  void streamLoop() {
    std::vector<std::uint16_t> samples;
    std::uint8_t lastId = 0;
    for (;;) {
      std::unique_lock guard(lock);
      streamWake.wait_for(guard, std::chrono::milliseconds(2), [this] { return streamStop; });
      if (streamStop || dataFd < 0) return;
      // Taken and sent in one hold of the lock the commands take: a command
      // answered once the FIFO is empty finds its samples already sent.
      samples.clear();
      const std::uint8_t id = personality->takeStreamSamples(samples, kMaxStreamSamples);
      const std::size_t held = personality->streamSamplesHeld();
      if (stalledUntil > kernel::HardwareTimeTicks()) {
        // A stalled unit goes on converting into its own buffer and sends
        // nothing until the stall is over.
        unsent.insert(unsent.end(), samples.begin(), samples.end());
        if (id != 0) unsentId = id;
        continue;
      }
      if (!sendUnsent(samples.size() + held) || !sendArrived()) return;
      if (partsOnly && samples.empty()) {
        carriedId |= id;
        continue;
      }
      if (samples.empty() && (id == 0 || id == lastId)) continue;
      lastId = id;
      auto frame = acqDataFrame(dataNumber++, samples, static_cast<std::uint8_t>(id | std::exchange(carriedId, 0)),
                                static_cast<std::uint32_t>(held));
      if (holdingTail) {
        heldTail.push_back(std::move(frame));
        continue;
      }
      if (latency.count()) {
        inFlight.emplace_back(kernel::HardwareTimeTicks() + latency.count() * kernel::kTicksPerMillisecond,
                              std::move(frame));
        continue;
      }
      if (const auto held = holdBack(false); held.count()) {
        // Lost on the way: the unit's FIFO no longer holds these samples,
        // but the host sees them only after the retransmission, behind
        // whatever the command connection carries meanwhile. Nothing on
        // the data connection overtakes them.
        guard.unlock();
        if (!pause(held)) return;
        guard.lock();
        if (dataFd < 0) return;
      }
      if (!sendAll(dataFd, frame)) return;
    }
  }

  // The frames a slow link has carried to the host by now. Under the lock.
  bool sendArrived() {
    const std::int64_t now = kernel::HardwareTimeTicks();
    while (!inFlight.empty() && inFlight.front().first <= now) {
      if (!sendAll(dataFd, inFlight.front().second)) return false;
      inFlight.pop_front();
    }
    return true;
  }

  // What a stall kept in the unit's buffer, in frames, the last with the
  // interrupt id the stall saw; each says what the unit holds beyond it
  // (the rest of the backlog and `after`). Under the lock.
  std::vector<std::vector<std::uint8_t>> unsentFrames(std::size_t after) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t at = 0; at < unsent.size(); at += kMaxStreamSamples) {
      const std::size_t n = std::min(kMaxStreamSamples, unsent.size() - at);
      const std::uint8_t id = at + n == unsent.size() ? std::exchange(unsentId, 0) : 0;
      const auto held = static_cast<std::uint32_t>(unsent.size() - at - n + after);
      frames.push_back(acqDataFrame(dataNumber++, {unsent.data() + at, n}, id, held));
    }
    unsent.clear();
    return frames;
  }
  bool sendUnsent(std::size_t after) {
    for (const auto& frame : unsentFrames(after))
      if (!sendAll(dataFd, frame)) return false;
    return true;
  }

  // Called without the lock.
  void stopStreamer() {
    {
      std::lock_guard guard(lock);
      streamStop = true;
    }
    streamWake.notify_all();
    if (streamer.joinable()) streamer.join();
  }

  void connectBack() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const sockaddr_in from = socketAddress(config.connectFrom ? config.connectFrom : config.address, 0);
    const std::uint16_t port = static_cast<std::uint16_t>(config.basePort + 2 * config.portPairIndex + 1);
    const sockaddr_in to = socketAddress(config.hostAddress, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof(from)) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
      close(fd);
      return;
    }
    // A driver that stops reading must not hold the unit's lock for ever.
    const timeval sendLimit{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof(sendLimit));
    stopStreamer();
    joinTail();
    std::lock_guard guard(lock);
    closeData();
    inFlight.clear();
    heldTail.clear();
    holdingTail = false;
    dataFd = fd;
    ++dataGeneration;
    dataNumber = 0;
    carriedId = 0;
    if (personality) {
      streamStop = false;
      streamer = std::thread([this] { streamLoop(); });
    }
  }

  // After a stop: what the unit still holds, the stream's last frame, then
  // the data connection goes; a held tail is sent by a thread of its own,
  // so the command connection goes on meanwhile.
  void endStream() {
    stopStreamer();
    joinTail();
    std::vector<std::vector<std::uint8_t>> tail;
    std::chrono::milliseconds hold{0};
    {
      std::lock_guard guard(lock);
      // A slow link still carries what the unit sent before the stop.
      hold = std::max(tailHold, latency);
      for (auto& [due, frame] : inFlight) tail.push_back(std::move(frame));
      inFlight.clear();
      for (auto& frame : heldTail) tail.push_back(std::move(frame));
      heldTail.clear();
      holdingTail = false;
      if (personality && dataFd >= 0 && !stopCutsStream) {
        for (auto& frame : unsentFrames(personality->streamSamplesHeld())) tail.push_back(std::move(frame));
        // All the unit still holds, however much, then the stream's end. An
        // event the unit has not told yet (it went idle just before the
        // stop) goes in a frame of its own, as while streaming.
        std::vector<std::uint16_t> rest;
        for (;;) {
          rest.clear();
          const std::uint8_t id = personality->takeStreamSamples(rest, kMaxStreamSamples);
          if (rest.empty()) {
            if (id != 0 && !partsOnly) tail.push_back(acqDataFrame(dataNumber++, {}, id, 0));
            break;
          }
          tail.push_back(acqDataFrame(dataNumber++, rest, static_cast<std::uint8_t>(id | std::exchange(carriedId, 0)),
                                      static_cast<std::uint32_t>(personality->streamSamplesHeld())));
        }
        if (endMark && !partsOnly) tail.push_back(acqDataFrame(dataNumber++, {}, kStreamEndIntId, 0));
      }
      unsent.clear();
      if (hold.count() == 0) {
        sendTail(tail);
        if (dataFd < 0) return;
        tail.clear();
      }
    }
    tailSender = std::thread([this, hold, tail = std::move(tail), answersRelease = !partsOnly] {
      if (hold.count() != 0) {
        constexpr std::chrono::milliseconds kSlice{20};
        for (auto left = hold; left.count() > 0; left -= kSlice) {
          if (leaveRelease || !pause(std::min(left, kSlice))) return;
        }
        std::lock_guard guard(lock);
        sendTail(tail);
      }
      if (answersRelease) awaitRelease();
    });
  }

  // A unit that does not close its stream by itself closes it when the
  // host releases the data connection (its end of a stopped stream), once
  // its tail has gone, as a TCP peer answers a release. Watches a
  // duplicate of the socket, so a close meanwhile never leaves it watching
  // another connection's number; ends when told to (joinTail), when the
  // unit stops, or when the connection has gone otherwise.
  void awaitRelease() {
    int watched = -1;
    std::uint32_t generation = 0;
    {
      std::lock_guard guard(lock);
      if (dataFd < 0) return;
      generation = dataGeneration;
      watched = dup(dataFd);
      if (watched < 0) return;
    }
    for (;;) {
      if (stopping || leaveRelease) break;
      std::array<pollfd, 2> fds{pollfd{watched, POLLIN | POLLRDHUP, 0}, pollfd{wakeFd, POLLIN, 0}};
      const int n = poll(fds.data(), fds.size(), 20);
      if (n < 0 && errno != EINTR) break;
      if (n <= 0) continue;
      if (fds[1].revents) break;
      char byte = 0;
      const ssize_t got = recv(watched, &byte, 1, MSG_DONTWAIT);
      if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR))) continue;
      std::lock_guard guard(lock);
      if (dataFd >= 0 && dataGeneration == generation) closeData();
      break;
    }
    close(watched);
  }

  // Under the lock. A unit that just stops sending leaves the connection
  // to the driver.
  void sendTail(const std::vector<std::vector<std::uint8_t>>& tail) {
    for (const auto& frame : tail)
      if (dataFd < 0 || !sendAll(dataFd, frame)) break;
    if (endMark && !partsOnly && !stopCutsStream) closeData();
  }

  // Called without the lock.
  void joinTail() {
    leaveRelease = true;
    if (tailSender.joinable()) tailSender.join();
    leaveRelease = false;
  }

  std::uint8_t readRegister(const std::array<std::uint8_t, kField>& s) {
    const std::uint8_t address = s[2];
    auto read = [&] { return personality ? personality->readRegister(address) : registers.read(address); };
    std::uint8_t value = read();
    const std::uint32_t count = get16(&s[kWaitCount]);
    for (std::uint32_t i = 1; i < count && (value & s[kWaitMask]) != s[kWaitValue]; ++i) value = read();
    return value;
  }

  // Runs one request; fills the answer. Called under the lock.
  void run(std::uint8_t* super, std::vector<std::array<std::uint8_t, kField>>& subs, const std::uint8_t* data,
           std::vector<std::uint8_t>& answerData) {
    for (auto& s : subs) {
      switch (s[0]) {
        case RegWrite:
          if (personality) personality->writeRegister(s[2], s[3]);
          else registers.write(s[2], s[3]);
          break;
        case RegRead: s[3] = readRegister(s); break;
        case FifoWrite: data += get16(&s[2]); break;
        case FifoRead: {
          const std::uint32_t bytes = get16(&s[2]);
          if (personality) {
            const std::size_t at = answerData.size();
            answerData.resize(at + bytes);
            personality->readFifo(std::span(answerData).subspan(at));
            break;
          }
          for (std::uint32_t i = 0; i < bytes; ++i) {
            if (i % 2 == 0) {
              answerData.push_back(static_cast<std::uint8_t>(fifoNext));
            } else {
              answerData.push_back(static_cast<std::uint8_t>(fifoNext >> 8));
              ++fifoNext;
            }
          }
          break;
        }
        case DmWrite: {
          const auto address = static_cast<std::uint16_t>(get16(&s[2]));
          const auto value = static_cast<std::uint16_t>(get16(&s[6]));
          if (processor) processor->writeDataMemory(address, value);
          else dm[address] = value;
          break;
        }
        case DmRead: {
          const auto address = static_cast<std::uint16_t>(get16(&s[2]));
          put16(&s[6], processor ? processor->readDataMemory(address) : dm[address]);
          break;
        }
        case PmWrite: {
          const auto address = static_cast<std::uint16_t>(get16(&s[2]));
          if (processor) processor->writeProgramMemory(address, get32(&s[4]) & 0xFFFFFF);
          else pm[address] = get32(&s[4]) & 0xFFFFFF;
          break;
        }
        case PmRead: {
          const auto address = static_cast<std::uint16_t>(get16(&s[2]));
          put32(&s[4], processor ? processor->readProgramMemory(address) : pm[address]);
          break;
        }
        default: break;
      }
    }
    const std::uint32_t value = get32(super + 4);
    switch (super[0]) {
      case FlashRequest:
        flashExpected = value;
        flashReceived.clear();
        flashWriteSizes.clear();
        break;
      case FlashWrite:
        flashWriteSizes.push_back(value);
        if (value > kMaxFlashWrite) super[1] |= kRefused;
        else flashReceived.insert(flashReceived.end(), data, data + value);
        break;
      case FlashCommit:
        commitChecksum = value;
        commitMatched = flashReceived.size() == flashExpected &&
                        std::accumulate(flashReceived.begin(), flashReceived.end(), std::uint32_t{0}) == value;
        if (commitMatched) flash = flashReceived;
        else super[1] |= kRefused;
        break;
      case FlashSeek: flashPosition = value; break;
      case FlashRead:
        for (std::uint32_t i = 0; i < value; ++i, ++flashPosition) {
          if (flashPosition < flash.size()) {
            answerData.push_back(flash[flashPosition]);
          } else {
            answerData.push_back(0);
            super[1] |= kRefused;
          }
        }
        break;
      default: break;
    }
  }

  // Serves one command connection until it closes or the unit stops.
  void serve(int fd) {
    for (;;) {
      std::array<std::uint8_t, 8> header;
      if (!receiveAll(fd, header.data(), header.size())) return;
      const std::uint32_t length = get16(&header[2]);
      if (header[0] != kRequest || length < kFixed) return;
      std::vector<std::uint8_t> rest(length - 8);
      if (!receiveAll(fd, rest.data(), rest.size())) return;
      std::array<std::uint8_t, kField> super;
      std::copy(rest.begin(), rest.begin() + 8, super.begin());
      const std::size_t count = super[0] == PassThrough ? super[1] : 0;
      if (length < kFixed + kField * count) return;
      SubCommands subs(count);
      NetworkUnitRequest record{super[0], {}, 0};
      for (std::size_t i = 0; i < count; ++i) {
        std::copy_n(rest.begin() + static_cast<std::ptrdiff_t>(8 + 8 * i), kField, subs[i].begin());
        record.subTypes.push_back(subs[i][0]);
      }
      const std::size_t dataAt = 8 + kField * count;
      record.dataLength = static_cast<std::uint32_t>(rest.size() - dataAt);
      std::uint32_t expectedData = super[0] == FlashWrite ? get32(&super[4]) : 0;
      for (const auto& s : subs)
        if (s[0] == FifoWrite) expectedData += get16(&s[2]);
      if (expectedData != record.dataLength) return;  // a malformed request: the unit hangs up

      NetworkUnitFault fault;
      std::chrono::milliseconds delay;
      std::chrono::milliseconds drip;
      std::vector<std::uint8_t> answerData;
      {
        std::lock_guard guard(lock);
        if (requests.size() == NetworkUnit::kRequestsKept) requests.pop_front();
        requests.push_back(record);
        ++requestsTaken;
        // A held tail holds what the stream carries from the host's first
        // request of its stop on, as one lost segment holds all behind it.
        if (tailHold.count() && dataFd >= 0 && personality) holdingTail = true;
        fault = this->fault;
        delay = replyDelay + latency + holdBack(true);
        drip = replyDrip;
        if (fault == NetworkUnitFault::DropConnection) return;
        if (fault == NetworkUnitFault::StopAnswering) {
          ++unanswered;
          continue;
        }
        run(super.data(), subs, rest.data() + dataAt, answerData);
      }
      misanswer(fault, super, subs, answerData);
      if (delay.count() && !pause(delay)) return;  // a slow unit, not a synchronisation
      const std::uint32_t number = get32(&header[4]) - (fault == NetworkUnitFault::WrongNumber ? 1 : 0);
      const std::uint8_t type = fault == NetworkUnitFault::WrongType ? kRequest : kResponse;
      if (!sendAnswer(fd, frame(type, number, super.data(), subs, answerData), drip)) return;
      if (record.command == StartAcq) connectBack();
      if (record.command == StopAcq) endStream();
    }
  }

  void acceptLoop() {
    while (!stopping) {
      if (!waitReadable(listenFd)) return;
      const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        std::lock_guard guard(lock);
        ++connections;
      }
      // A unit on loopback is its user's alone: another local user's
      // connection would hold the one the unit serves.
      if (!ownership::PeerMayUseThisUsersListener(fd)) {
        close(fd);
        continue;
      }
      serve(fd);
      shutdown(fd, SHUT_RDWR);
      close(fd);
      stopStreamer();
      joinTail();
      std::lock_guard guard(lock);
      closeData();  // the unit stops streaming when its controller goes
    }
  }
};

NetworkUnit::NetworkUnit(const NetworkUnitConfig& config) : state_(std::make_unique<State>()) {
  state_->config = config;
}

NetworkUnit::~NetworkUnit() { stop(); }

bool NetworkUnit::start(std::string* error) {
  State& s = *state_;
  if (s.listenFd >= 0) return true;
  s.wakeFd = eventfd(0, EFD_CLOEXEC);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  const sockaddr_in local = socketAddress(s.config.address, commandPort());
  if (s.wakeFd < 0 || fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 || listen(fd, 4) != 0) {
    if (error) {
      const int cause = errno;
      char address[INET_ADDRSTRLEN] = "?";
      inet_ntop(AF_INET, &local.sin_addr, address, sizeof address);
      *error = std::string("cannot listen on ") + address + ":" + std::to_string(commandPort()) + ": " +
               std::strerror(cause);
    }
    if (fd >= 0) close(fd);
    if (s.wakeFd >= 0) close(s.wakeFd);
    s.wakeFd = -1;
    return false;
  }
  s.listenFd = fd;
  s.stopping = false;
  s.server = std::thread([&s] { s.acceptLoop(); });
  return true;
}

void NetworkUnit::stop() {
  State& s = *state_;
  if (s.listenFd < 0) return;
  s.stopping = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(s.wakeFd, &one, sizeof(one));
  if (s.server.joinable()) s.server.join();
  s.stopStreamer();
  s.joinTail();
  close(s.listenFd);
  close(s.wakeFd);
  s.listenFd = s.wakeFd = -1;
  std::lock_guard guard(s.lock);
  s.closeData();
}

std::uint16_t NetworkUnit::commandPort() const {
  return static_cast<std::uint16_t>(state_->config.basePort + 2 * state_->config.portPairIndex);
}
std::uint16_t NetworkUnit::dataPort() const { return static_cast<std::uint16_t>(commandPort() + 1); }

void NetworkUnit::setHealthy() {
  std::lock_guard guard(state_->lock);
  state_->fault = NetworkUnitFault::None;
  state_->replyDelay = state_->replyDrip = state_->replyJitter = std::chrono::milliseconds(0);
  state_->lossChance = 0;
  state_->latency = state_->tailHold = std::chrono::milliseconds(0);
  state_->stalledUntil = 0;
  state_->endMark = true;
  state_->partsOnly = false;
  state_->stopCutsStream = false;
}

void NetworkUnit::setFault(NetworkUnitFault fault) {
  std::lock_guard guard(state_->lock);
  state_->fault = fault;
}

void NetworkUnit::setReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard guard(state_->lock);
  state_->replyDelay = delay;
}

void NetworkUnit::setLinkLoss(double chance, std::uint32_t seed) {
  std::lock_guard guard(state_->lock);
  state_->lossChance = std::clamp(chance, 0.0, 1.0);
  state_->chance.seed(seed);
}

void NetworkUnit::setStreamEndMark(bool marked) {
  std::lock_guard guard(state_->lock);
  state_->endMark = marked;
}

void NetworkUnit::setPartsOnly(bool partsOnly) {
  std::lock_guard guard(state_->lock);
  state_->partsOnly = partsOnly;
}

void NetworkUnit::setStreamTailHold(std::chrono::milliseconds hold) {
  std::lock_guard guard(state_->lock);
  state_->tailHold = hold;
}

void NetworkUnit::setLinkLatency(std::chrono::milliseconds latency) {
  std::lock_guard guard(state_->lock);
  state_->latency = latency;
}

void NetworkUnit::setStopCutsStream(bool cut) {
  std::lock_guard guard(state_->lock);
  state_->stopCutsStream = cut;
}

void NetworkUnit::setReplyJitter(std::chrono::milliseconds most) {
  std::lock_guard guard(state_->lock);
  state_->replyJitter = most;
}

void NetworkUnit::stall(std::chrono::milliseconds length) {
  std::lock_guard guard(state_->lock);
  state_->stalledUntil = kernel::HardwareTimeTicks() + length.count() * kernel::kTicksPerMillisecond;
}

void NetworkUnit::setReplyDrip(std::chrono::milliseconds gap) {
  std::lock_guard guard(state_->lock);
  state_->replyDrip = gap;
}

std::size_t NetworkUnit::answerBytesSent() const {
  std::lock_guard guard(state_->lock);
  return state_->answerBytes;
}

std::size_t NetworkUnit::requestsUnanswered() const {
  std::lock_guard guard(state_->lock);
  return state_->unanswered;
}

void NetworkUnit::setRegister(std::uint8_t address, std::uint8_t value) {
  std::lock_guard guard(state_->lock);
  state_->registers.set(address, value);
}

std::uint8_t NetworkUnit::registerValue(std::uint8_t address) const {
  std::lock_guard guard(state_->lock);
  return state_->registers.stored(address);
}

void NetworkUnit::loadEeprom(std::uint16_t address, std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(state_->lock);
  state_->registers.eeprom().load(address, bytes);
}

std::uint8_t NetworkUnit::eepromByte(std::uint16_t address) const {
  std::lock_guard guard(state_->lock);
  return state_->registers.eeprom().byte(address);
}

std::uint16_t NetworkUnit::dataMemory(std::uint16_t address) const {
  std::lock_guard guard(state_->lock);
  const auto it = state_->dm.find(address);
  return it == state_->dm.end() ? 0 : it->second;
}

std::uint32_t NetworkUnit::programMemory(std::uint16_t address) const {
  std::lock_guard guard(state_->lock);
  const auto it = state_->pm.find(address);
  return it == state_->pm.end() ? 0 : it->second;
}

void NetworkUnit::setFifoStart(std::uint16_t first) {
  std::lock_guard guard(state_->lock);
  state_->fifoNext = first;
}

std::vector<NetworkUnitRequest> NetworkUnit::requests() const {
  std::lock_guard guard(state_->lock);
  return {state_->requests.begin(), state_->requests.end()};
}

void NetworkUnit::setPersonality(NetworkPersonality* personality) {
  std::lock_guard guard(state_->lock);
  state_->personality = personality;
}

void NetworkUnit::setSignalProcessor(NetworkSignalProcessor* processor) {
  std::lock_guard guard(state_->lock);
  state_->processor = processor;
}

std::uint32_t NetworkUnit::streamFramesSent() const {
  std::lock_guard guard(state_->lock);
  return state_->dataNumber;
}

std::size_t NetworkUnit::requestsReceived() const {
  std::lock_guard guard(state_->lock);
  return state_->requestsTaken;
}

std::size_t NetworkUnit::commandConnections() const {
  std::lock_guard guard(state_->lock);
  return state_->connections;
}

bool NetworkUnit::streaming() const {
  std::lock_guard guard(state_->lock);
  return state_->dataFd >= 0;
}

bool NetworkUnit::sendSamples(std::span<const std::uint16_t> samples, std::uint8_t intId,
                              std::uint32_t bufferRemaining) {
  std::lock_guard guard(state_->lock);
  if (state_->dataFd < 0 || samples.size() * 2 > 0xFFFF - kFixed) return false;
  return sendAll(state_->dataFd, acqDataFrame(state_->dataNumber++, samples, intId, bufferRemaining));
}

bool NetworkUnit::sendFramePart(std::span<const std::uint16_t> samples, std::uint8_t intId, std::size_t bytes) {
  std::lock_guard guard(state_->lock);
  if (state_->dataFd < 0 || samples.size() * 2 > 0xFFFF - kFixed) return false;
  std::vector<std::uint8_t> frame = acqDataFrame(state_->dataNumber++, samples, intId, 0);
  bytes = std::min(bytes, frame.size());
  state_->heldBack.assign(frame.begin() + static_cast<std::ptrdiff_t>(bytes), frame.end());
  frame.resize(bytes);
  return sendAll(state_->dataFd, frame);
}

bool NetworkUnit::sendRestOfFrame() {
  std::lock_guard guard(state_->lock);
  if (state_->dataFd < 0) return false;
  const std::vector<std::uint8_t> rest = std::move(state_->heldBack);
  state_->heldBack.clear();
  return sendAll(state_->dataFd, rest);
}

std::vector<std::uint32_t> NetworkUnit::flashWriteSizes() const {
  std::lock_guard guard(state_->lock);
  return state_->flashWriteSizes;
}

std::uint32_t NetworkUnit::flashCommitChecksum() const {
  std::lock_guard guard(state_->lock);
  return state_->commitChecksum;
}

bool NetworkUnit::flashCommitMatched() const {
  std::lock_guard guard(state_->lock);
  return state_->commitMatched;
}

std::vector<std::uint8_t> NetworkUnit::flash() const {
  std::lock_guard guard(state_->lock);
  return state_->flash;
}

void NetworkUnit::setFlash(std::vector<std::uint8_t> image) {
  std::lock_guard guard(state_->lock);
  state_->flash = std::move(image);
}

}  // namespace sim
