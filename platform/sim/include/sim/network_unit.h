// A simulated network unit: a TCP peer that listens on its command port
// (base + 2n), answers request frames (registers, FIFO, signal-processor
// memory, flash), and connects back to the driver's data port
// (base + 2n + 1) when an acquisition starts, to stream sample frames.
// It keeps its own frame code, written from the wire format alone, so the
// driver's encoder is checked against an independent reader.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sim {

struct NetworkUnitConfig {
  std::uint32_t address = 0x7F000001;      // IPv4, host order: where the unit listens
  std::uint16_t basePort = 50001;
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

  // Listens on the command port; false when it cannot.
  bool start();
  void stop();
  std::uint16_t commandPort() const;
  std::uint16_t dataPort() const;

  void setFault(NetworkUnitFault fault);
  // How long the unit takes before each answer.
  void setReplyDelay(std::chrono::milliseconds delay);

  // Registers by their address byte (bank << 4 | g).
  void setRegister(std::uint8_t address, std::uint8_t value);
  std::uint8_t registerValue(std::uint8_t address) const;
  std::uint16_t dataMemory(std::uint16_t address) const;
  std::uint32_t programMemory(std::uint16_t address) const;
  // FIFO reads return a ramp of 16-bit samples from this value, low byte first.
  void setFifoStart(std::uint16_t first);

  std::vector<NetworkUnitRequest> requests() const;
  std::size_t commandConnections() const;  // accepted so far

  // Streaming: true once the data connection is made after a start.
  bool streaming() const;
  // Sends one sample frame on the data connection; false when not streaming.
  bool sendSamples(std::span<const std::uint16_t> samples, std::uint8_t intId, std::uint32_t bufferRemaining = 0);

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
