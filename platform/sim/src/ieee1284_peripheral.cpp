#include "sim/ieee1284_peripheral.h"

#include <utility>

#include "sim/parallel_unit.h"

namespace sim {
namespace {

bool fell(bool was, bool now) { return was && !now; }
bool rose(bool was, bool now) { return !was && now; }

}  // namespace

Ieee1284Peripheral::HostLines Ieee1284Peripheral::fromControl(std::uint8_t control) {
  HostLines lines;
  lines.strobe = !(control & lpt::kControlStrobe);
  lines.autoFeed = !(control & lpt::kControlAutoFeed);
  lines.init = (control & lpt::kControlInit) != 0;
  lines.selectIn = !(control & lpt::kControlSelectIn);
  return lines;
}

void Ieee1284Peripheral::reset() {
  phase_ = Phase::Compatibility;
  lines_ = PeripheralLines{};
  strobed_ = false;
  terminationAcknowledged_ = false;
  onLines_.reset();
  taken_ = false;
}

std::uint8_t Ieee1284Peripheral::status() const {
  return static_cast<std::uint8_t>((lines_.busy ? 0 : lpt::kStatusNotBusy) | (lines_.ack ? lpt::kStatusAck : 0) |
                                   (lines_.paperEnd ? lpt::kStatusPaperEnd : 0) |
                                   (lines_.select ? lpt::kStatusSelect : 0) | (lines_.fault ? lpt::kStatusError : 0));
}

std::optional<std::uint8_t> Ieee1284Peripheral::dataLines() const {
  return phase_ == Phase::EcpReverse ? onLines_ : std::nullopt;
}

void Ieee1284Peripheral::controlWritten(std::uint8_t control) {
  const HostLines was = host_;
  const HostLines now = fromControl(control);
  host_ = now;
  // Event 22: the host drops 1284 Active to end any mode but EPP, which it
  // leaves by a reset.
  if (phase_ != Phase::Compatibility && phase_ != Phase::Epp && phase_ != Phase::Terminating &&
      fell(was.selectIn, now.selectIn)) {
    phase_ = Phase::Terminating;
    terminationAcknowledged_ = false;
    lines_.busy = true;  // event 23
    lines_.fault = true;
    lines_.ack = false;  // event 24
    lines_.select = false;
    return;
  }
  switch (phase_) {
    case Phase::Compatibility:
      onCompatibility(was, now);
      break;
    case Phase::Negotiating:
      onNegotiating(was, now);
      break;
    case Phase::Rejected:
      break;
    case Phase::EcpSetup:
      // Event 30: the host acknowledges; event 31: ready for forward data.
      if (fell(was.autoFeed, now.autoFeed)) {
        lines_.paperEnd = true;
        phase_ = Phase::EcpForward;
      }
      break;
    case Phase::EcpForward:
      onEcpForward(was, now);
      break;
    case Phase::EcpReverse:
      onEcpReverse(was, now);
      break;
    case Phase::Epp:
      if (fell(was.init, now.init)) reset();
      break;
    case Phase::Terminating:
      onTerminating(was, now);
      break;
  }
}

// Event 1: 1284 Active rises while auto-feed is low.
void Ieee1284Peripheral::onCompatibility(const HostLines& was, const HostLines& now) {
  if (rose(was.selectIn, now.selectIn) && !now.autoFeed && now.strobe) startNegotiation();
}

void Ieee1284Peripheral::startNegotiation() {
  phase_ = Phase::Negotiating;
  strobed_ = false;
  // Event 2.
  lines_.ack = false;
  lines_.paperEnd = true;
  lines_.select = true;
  lines_.fault = true;
}

void Ieee1284Peripheral::onNegotiating(const HostLines& was, const HostLines& now) {
  // Event 3: the extensibility byte is strobed in.
  if (fell(was.strobe, now.strobe)) {
    requested_ = data_;
    strobed_ = true;
  }
  // Event 4, answered by events 5 and 6.
  if (!strobed_ || !now.strobe || !now.autoFeed) return;
  const bool ecp = requested_ == kEcpMode || requested_ == kEcpRleMode;
  const bool epp = requested_ == kEppMode;
  const bool accepted = (ecp || epp) && handler_.acceptMode(requested_);
  lines_.busy = false;
  lines_.fault = true;
  lines_.select = accepted;
  lines_.paperEnd = !(accepted && ecp);
  lines_.ack = true;
  phase_ = !accepted ? Phase::Rejected : ecp ? Phase::EcpSetup : Phase::Epp;
}

void Ieee1284Peripheral::onEcpForward(const HostLines& was, const HostLines& now) {
  // Events 39 and 40: the host asks to turn the link round.
  if (fell(was.init, now.init)) {
    lines_.paperEnd = false;
    phase_ = Phase::EcpReverse;
    present();
    return;
  }
  // Events 35 and 36: the byte is clocked in, auto-feed low marks a command.
  if (fell(was.strobe, now.strobe)) {
    handler_.ecpReceived(data_, !now.autoFeed);
    lines_.busy = true;
  }
  // Events 37 and 32.
  if (rose(was.strobe, now.strobe)) lines_.busy = false;
}

void Ieee1284Peripheral::onEcpReverse(const HostLines& was, const HostLines& now) {
  // Events 47 to 49: back to forward. A byte on the lines that the host did
  // not take stays for the next reverse transfer.
  if (rose(was.init, now.init)) {
    if (taken_) onLines_.reset();
    taken_ = false;
    lines_.busy = false;
    lines_.ack = true;
    lines_.paperEnd = true;
    phase_ = Phase::EcpForward;
    return;
  }
  // Events 44 and 45: the host acknowledges the byte; it stays on the lines
  // until the host is ready for the next one.
  if (rose(was.autoFeed, now.autoFeed) && onLines_ && !taken_) {
    taken_ = true;
    lines_.ack = true;
  }
  // Event 46, then event 43 for the next byte.
  if (fell(was.autoFeed, now.autoFeed)) {
    if (taken_) {
      onLines_.reset();
      taken_ = false;
    }
    present();
  }
}

// Event 43: the next byte on the lines, with the clock low.
void Ieee1284Peripheral::present() {
  if (!onLines_) onLines_ = handler_.ecpSend();
  taken_ = false;
  if (onLines_) {
    lines_.busy = true;  // a data byte, not a command
    lines_.ack = false;
  }
}

void Ieee1284Peripheral::onTerminating(const HostLines& was, const HostLines& now) {
  // A new negotiation may start before the last termination ended.
  if (rose(was.selectIn, now.selectIn) && !now.autoFeed) {
    startNegotiation();
    return;
  }
  // Events 25 to 27.
  if (fell(was.autoFeed, now.autoFeed)) {
    terminationAcknowledged_ = true;
    lines_.ack = true;
  }
  // Event 28: compatibility mode again.
  if (rose(was.autoFeed, now.autoFeed) && terminationAcknowledged_) reset();
}

bool Ieee1284Peripheral::hardwareForward(std::uint8_t byte, bool command) {
  if (phase_ != Phase::EcpForward) return false;
  handler_.ecpReceived(byte, command);
  return true;
}

std::optional<std::uint8_t> Ieee1284Peripheral::hardwareReverse() {
  if (phase_ != Phase::EcpReverse) return std::nullopt;
  std::optional<std::uint8_t> value;
  if (onLines_ && !taken_) {
    value = std::exchange(onLines_, std::nullopt);
  } else {
    value = handler_.ecpSend();
  }
  if (!value) return std::nullopt;
  // The port clocked the byte in; the peripheral puts the next one on the
  // lines at once (event 43), so a port whose FIFO is full sees the clock
  // low with a byte waiting, as the handshake of a reverse run expects.
  lines_.ack = true;
  present();
  return value;
}

}  // namespace sim
