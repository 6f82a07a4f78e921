// A simulated network unit: a TCP peer that listens on its command port
// (base + 2n), answers request frames (registers, FIFO, signal-processor
// memory, flash), and connects back to the driver's data port
// (base + 2n + 1) when an acquisition starts, to stream sample frames.
// It keeps its own frame code, written from the wire format alone, so the
// driver's encoder is checked against an independent reader.
//
// What sits behind the link is a personality (a unit model's registers,
// FIFO and sample stream); without one the unit answers from its own
// register file and a ramp FIFO, and streams only what sendSamples sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kernel/tcp.h"

namespace sim {

// A unit model behind the network link. Called from the unit's threads,
// never while the model's caller holds the unit's lock.
class NetworkPersonality {
 public:
  virtual ~NetworkPersonality() = default;
  // Registers by their address byte (bank << 4 | g).
  virtual void writeRegister(std::uint8_t address, std::uint8_t value) = 0;
  virtual std::uint8_t readRegister(std::uint8_t address) = 0;
  // FIFO_READ: the FIFO's samples as bytes, low byte first.
  virtual void readFifo(std::span<std::uint8_t> bytes) = 0;
  // Streaming: appends the samples owed now (at most max) and returns the
  // frame's interrupt id.
  virtual std::uint8_t takeStreamSamples(std::vector<std::uint16_t>& samples, std::size_t max) = 0;
  // Samples the model still holds after a take (what a frame's bufrem
  // tells the host).
  virtual std::size_t streamSamplesHeld() { return 0; }
};

// The signal processor's memories behind the DM and PM sub commands, for a
// unit model that has them; without one the unit answers from memories of
// its own. Called like the personality.
class NetworkSignalProcessor {
 public:
  virtual ~NetworkSignalProcessor() = default;
  virtual void writeDataMemory(std::uint16_t address, std::uint16_t value) = 0;
  virtual std::uint16_t readDataMemory(std::uint16_t address) = 0;
  virtual void writeProgramMemory(std::uint16_t address, std::uint32_t value) = 0;
  virtual std::uint32_t readProgramMemory(std::uint16_t address) = 0;
};

// The interrupt id of the frame that ends a stream after SUP_CMD_STOP_ACQ.
inline constexpr std::uint8_t kStreamEndIntId = 0x80;
// Samples per streamed frame at most (the driver's receive buffer is 16 KB).
inline constexpr std::size_t kMaxStreamSamples = 2048;

struct NetworkUnitConfig {
  std::uint32_t address = 0x7F000001;      // IPv4, host order: where the unit listens
  std::uint16_t basePort = kernel::SimulatedNetworkPort(50001);  // on this host's simulated network
  std::uint32_t portPairIndex = 0;
  std::uint32_t hostAddress = 0x7F000001;  // where the driver listens for the data connection
  std::uint32_t connectFrom = 0;           // source of the data connection; 0: the unit's address
};

// Failures of the unit, applied to every command request until cleared.
enum class NetworkUnitFault {
  None,
  DropConnection,  // closes the command connection instead of answering
  StopAnswering,   // reads requests and never answers
  WrongNumber,     // answers with a transaction number one less
  WrongType,       // answers with the request's type byte
  // Well-formed answers to another request:
  ShortFifo,        // each FIFO read answered with half the bytes asked for
  NoSubCommands,    // a pass-through answered with no sub commands
  OtherSubCommand,  // register reads answered as writes and writes as reads
  OtherAddress,     // register sub commands answered for the neighbouring address
  OtherCommand,     // another super command, with no sub commands or data
};

// What the unit received, one entry per request frame.
struct NetworkUnitRequest {
  std::uint8_t command = 0;
  std::vector<std::uint8_t> subTypes;
  std::uint32_t dataLength = 0;
};

class NetworkUnit {
 public:
  explicit NetworkUnit(const NetworkUnitConfig& config);
  ~NetworkUnit();
  NetworkUnit(const NetworkUnit&) = delete;
  NetworkUnit& operator=(const NetworkUnit&) = delete;

  // The model behind the link; it must outlive the unit's start..stop. Set
  // before start().
  void setPersonality(NetworkPersonality* personality);
  void setSignalProcessor(NetworkSignalProcessor* processor);

  // Listens on the command port; false when it cannot, with the reason
  // ("cannot listen on 127.0.0.1:50003: Address already in use") in *error.
  bool start(std::string* error = nullptr);
  void stop();
  std::uint16_t commandPort() const;
  std::uint16_t dataPort() const;

  // Every habit below back to a healthy unit's on a clean link: no fault,
  // delay, drip, jitter, loss, latency, stall or held tail; a stop's
  // stream ends with the mark; not Parts-only.
  void setHealthy();
  void setFault(NetworkUnitFault fault);
  // How long the unit takes before each answer, in hardware time (see
  // kernel/clock.h), as the gap below.
  void setReplyDelay(std::chrono::milliseconds delay);
  // A unit that trickles its answers: one byte, then `gap`, then the next
  // (0: each answer at once).
  void setReplyDrip(std::chrono::milliseconds gap);
  // A lossy link: each answer and each streamed frame is lost with this
  // chance (0..1) and sent again, as TCP would, after a retransmission
  // time-out of 200 ms of hardware time for an answer (20 ms for a stream's
  // frame, which duplicate acknowledgements recover), doubled at each
  // further loss; nothing is lost for good. `seed` makes the losses
  // repeatable.
  void setLinkLoss(double chance, std::uint32_t seed = 1);
  // How a stream ends after SUP_CMD_STOP_ACQ, once the unit has sent what
  // it still held: with a frame of kStreamEndIntId and the unit's close of
  // the data connection (true, the default), or with nothing at all: the
  // unit then closes the connection only in answer to the driver's release
  // of it (or its close), as a TCP peer does.
  void setStreamEndMark(bool marked);
  // A unit that sends only what the wire format gives it: sample frames,
  // each with what it still holds (bufrem) and its interrupt ids. No frame
  // without samples (an id seen with none goes with the next sample frame:
  // no idle frame after a halt), no end mark after SUP_CMD_STOP_ACQ, and
  // no close of the data connection, neither by itself nor in answer to
  // the driver's release: the stream just stops.
  void setPartsOnly(bool partsOnly);
  // A stop's tail held on the link: what the unit streams from the next
  // request it takes on (the host's stop under way) and what it still sends
  // after SUP_CMD_STOP_ACQ (its rest, the end mark, its close) reach the
  // host `hold` of hardware time after the stop's answer, as a retransmission
  // would deliver them; the command connection goes on meanwhile.
  void setStreamTailHold(std::chrono::milliseconds hold);
  // A steady slow link: each answer and each streamed frame reaches the
  // host `latency` of hardware time after the unit sent it (answers come
  // that much later; the stream keeps its rate, shifted).
  void setLinkLatency(std::chrono::milliseconds latency);
  // A unit whose streaming ends at SUP_CMD_STOP_ACQ: what it still held
  // is not sent, nor a mark; the unit closes the connection only in answer
  // to the host's release of it (or its close).
  void setStopCutsStream(bool cut);
  // A unit on a busy host: each answer late by a random time up to `most`.
  void setReplyJitter(std::chrono::milliseconds most);
  // The unit's process stops for `length` of hardware time from now: no
  // answer and no streamed frame goes out until it has passed (samples owed
  // meanwhile go out after it).
  void stall(std::chrono::milliseconds length);
  // Answer bytes sent on command connections so far.
  std::size_t answerBytesSent() const;
  // Requests a unit that stopped answering has taken and left unanswered.
  std::size_t requestsUnanswered() const;

  // Registers by their address byte (bank << 4 | g): the byte last stored.
  // Without a personality, register 4 shows the mailbox (register 6) and
  // register 7 is the two-wire bus of a 2,048-byte serial EEPROM (bit 0x80
  // clock, bit 0x40 data).
  void setRegister(std::uint8_t address, std::uint8_t value);
  std::uint8_t registerValue(std::uint8_t address) const;
  void loadEeprom(std::uint16_t address, std::span<const std::uint8_t> bytes);
  std::uint8_t eepromByte(std::uint16_t address) const;
  std::uint16_t dataMemory(std::uint16_t address) const;
  std::uint32_t programMemory(std::uint16_t address) const;
  // FIFO reads return a ramp of 16-bit samples from this value, low byte first.
  void setFifoStart(std::uint16_t first);

  // The requests received, oldest first: at most the last kRequestsKept.
  static constexpr std::size_t kRequestsKept = 16'384;
  std::vector<NetworkUnitRequest> requests() const;
  std::size_t requestsReceived() const;    // request frames so far, all of them
  std::size_t commandConnections() const;  // accepted so far
  std::uint32_t streamFramesSent() const;   // on the current or last data connection

  // Streaming: true once the data connection is made after a start.
  // With a personality the unit streams by itself: a frame whenever the
  // model owes samples or its interrupt id changes with none owed, and after
  // a stop a last frame with no samples and kStreamEndIntId.
  bool streaming() const;
  // Sends one sample frame on the data connection; false when not streaming.
  bool sendSamples(std::span<const std::uint16_t> samples, std::uint8_t intId, std::uint32_t bufferRemaining = 0);
  // A unit that stalls mid-frame: sends only the first `bytes` bytes of the
  // frame and keeps the rest for sendRestOfFrame.
  bool sendFramePart(std::span<const std::uint16_t> samples, std::uint8_t intId, std::size_t bytes);
  bool sendRestOfFrame();

  // Flash: the sizes of the writes received since the last request, the
  // checksum of the last commit and whether it matched the bytes received.
  std::vector<std::uint32_t> flashWriteSizes() const;
  std::uint32_t flashCommitChecksum() const;
  bool flashCommitMatched() const;
  std::vector<std::uint8_t> flash() const;
  void setFlash(std::vector<std::uint8_t> image);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sim
