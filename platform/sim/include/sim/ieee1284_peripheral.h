// The peripheral's side of IEEE 1284 for unit models: negotiation into ECP
// or EPP, ECP's forward and reverse handshakes (driven by the host's software
// in byte mode or by the port's hardware in ECP mode), the turn-rounds
// between them, and termination back to compatibility mode.
//
// A unit model feeds it the host's lines (ParallelUnit::dataWritten and
// controlWritten) and answers the port with its status() and dataLines();
// in the port's ECP mode it passes ParallelUnit::ecpForward and ecpReverse
// to hardwareForward() and hardwareReverse(). It answers at once: a
// handshake step the host waits for is already there at the first poll.
// A model whose own protocol also moves the control lines (nibble or byte
// transfers in compatibility mode) stops feeding it while that protocol runs.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

class Ieee1284Peripheral {
 public:
  enum class Phase : std::uint8_t {
    Compatibility,
    Negotiating,
    Rejected,  // negotiation refused; waits for termination
    EcpSetup,  // ECP accepted; waits for the host's first acknowledge
    EcpForward,
    EcpReverse,
    Epp,
    Terminating,
  };

  // Extensibility bytes the host asks for.
  static constexpr std::uint8_t kEcpMode = 0x10;
  static constexpr std::uint8_t kEcpRleMode = 0x30;
  static constexpr std::uint8_t kEppMode = 0x40;

  class Handler {
   public:
    virtual ~Handler() = default;
    // Whether the unit takes the mode the host asks for. Only the ECP and
    // EPP requests can be accepted; others are refused whatever this says.
    virtual bool acceptMode(std::uint8_t extensibility) = 0;
    // ECP forward: a command byte (bit 7 set: channel address) or a data byte.
    virtual void ecpReceived(std::uint8_t byte, bool command) = 0;
    // ECP reverse: the next byte the unit sends, nullopt while it has none.
    virtual std::optional<std::uint8_t> ecpSend() = 0;
  };

  explicit Ieee1284Peripheral(Handler& handler) : handler_(handler) {}

  // The host's lines, in the port's register view.
  void dataWritten(std::uint8_t data) { data_ = data; }
  void controlWritten(std::uint8_t control);

  // The status lines in the port's register view (bits 7-3).
  std::uint8_t status() const;
  // The byte on the data lines while sending in reverse.
  std::optional<std::uint8_t> dataLines() const;

  // The port's hardware moving ECP bytes: forward accepted only in the
  // forward phase, reverse bytes only in the reverse phase.
  bool hardwareForward(std::uint8_t byte, bool command);
  std::optional<std::uint8_t> hardwareReverse();

  Phase phase() const { return phase_; }
  // The extensibility byte of the last negotiation.
  std::uint8_t requestedMode() const { return requested_; }
  // Back to compatibility mode, as after power-up; a byte held back for the
  // next reverse transfer is dropped.
  void reset();

 private:
  // Line levels, true = high.
  struct HostLines {
    bool strobe = true, autoFeed = true, init = true, selectIn = false;
  };
  struct PeripheralLines {
    bool busy = false, ack = true, paperEnd = false, select = true, fault = true;
  };

  static HostLines fromControl(std::uint8_t control);
  void onCompatibility(const HostLines& was, const HostLines& now);
  void onNegotiating(const HostLines& was, const HostLines& now);
  void onEcpForward(const HostLines& was, const HostLines& now);
  void onEcpReverse(const HostLines& was, const HostLines& now);
  void onTerminating(const HostLines& was, const HostLines& now);
  void startNegotiation();
  void present();

  Handler& handler_;
  Phase phase_ = Phase::Compatibility;
  HostLines host_;
  PeripheralLines lines_;
  std::uint8_t data_ = 0;
  std::uint8_t requested_ = 0;
  bool strobed_ = false;  // negotiation: the extensibility byte was strobed
  bool terminationAcknowledged_ = false;
  std::optional<std::uint8_t> onLines_;  // reverse byte on the data lines
  bool taken_ = false;                   // the host acknowledged it
};

}  // namespace sim
