// The standard and EPP registers of the parallel port, and its cable.
#include "sim/parallel_port.h"

#include <cstdio>

namespace sim {
namespace {

using lpt::EcrMode;

// Pull-ups on a cable with nothing at the other end: Busy, nAck, PError,
// Select and nFault all high.
constexpr std::uint8_t kFloatingStatus =
    lpt::kStatusAck | lpt::kStatusPaperEnd | lpt::kStatusSelect | lpt::kStatusError;
// Bits 1 and 2 of status are not wired and read as ones.
constexpr std::uint8_t kUnwiredStatus = 0x06;
// Bits 6 and 7 of control are not wired and read as ones.
constexpr std::uint8_t kUnwiredControl = 0xC0;
constexpr std::uint8_t kControlBits = 0x3F;
constexpr std::uint8_t kHeldByFifoModes = lpt::kControlStrobe | lpt::kControlAutoFeed;

std::string portName(std::uint32_t base, const char* what) {
  char text[48];
  std::snprintf(text, sizeof text, "parallel port 0x%x%s", base, what);
  return text;
}

}  // namespace

ParallelPort::ParallelPort(Bus& bus, const ParallelPortConfig& config) : bus_(bus), config_(config) {
  registers_ = bus_.claimPorts(config_.base, span(), *this, portName(config_.base, ""));
  if (config_.ecp) {
    ecpRegisters_ = bus_.claimPorts(config_.base + lpt::kEcpFifo, ecpSpan(), *this, portName(config_.base, " ECP"));
  }
}

ParallelPort::~ParallelPort() {
  // Give the ports back first: no access can reach the unit afterwards.
  registers_.release();
  ecpRegisters_.release();
  attach(nullptr);
}

void ParallelPort::attach(ParallelUnit* unit) {
  std::lock_guard lock(lock_);
  if (unit_ == unit) return;
  if (unit_) unit_->connected(nullptr);
  unit_ = unit;
  toldControl_.reset();
  ackRequested_.store(false);
  if (unit_) {
    unit_->connected(this);
    if (linked()) {
      unit_->dataWritten(data_);
      tellControl(true);
    }
  }
}

ParallelUnit* ParallelPort::unit() const {
  std::lock_guard lock(lock_);
  return unit_;
}

void ParallelPort::setFault(CableFault fault) {
  std::lock_guard lock(lock_);
  if (fault == CableFault::LostHandshake && fault_ == CableFault::None) {
    frozenStatus_ = unit_ ? unit_->status() : kFloatingStatus;
  }
  const bool wasLinked = linked();
  fault_ = fault;
  if (!wasLinked && linked()) {
    // The lines the unit missed while cut off.
    toldControl_.reset();
    unit_->dataWritten(data_);
    tellControl(true);
  }
}

CableFault ParallelPort::fault() const {
  std::lock_guard lock(lock_);
  return fault_;
}

void ParallelPort::pulseAck() {
  if ((controlForIrq_.load() & lpt::kControlIrqEnable) && config_.irq != 0) bus_.pulseInterrupt(config_.irq);
}

void ParallelPort::requestAck() {
  ackRequested_.store(true);
  passAckRequest();
}

// One edge per request: the exchange lets only one caller pass it on.
void ParallelPort::passAckRequest() {
  if ((controlForIrq_.load() & lpt::kControlIrqEnable) && ackRequested_.exchange(false) && config_.irq != 0) {
    bus_.pulseInterrupt(config_.irq);
  }
}

lpt::EcrMode ParallelPort::ecrMode() const {
  std::lock_guard lock(lock_);
  return mode_;
}

std::size_t ParallelPort::fifoLevel() const {
  std::lock_guard lock(lock_);
  return fifo_.size();
}

bool ParallelPort::linked() const { return unit_ != nullptr && fault_ == CableFault::None; }

// A port with ECP keeps its data lines driven in the ECR's standard mode.
bool ParallelPort::reverse() const {
  return (control_ & lpt::kControlReverse) && !(config_.ecp && mode_ == EcrMode::Spp);
}

bool ParallelPort::eppDecoded() const {
  return config_.epp && (!config_.ecp || mode_ == EcrMode::Spp || mode_ == EcrMode::Byte || mode_ == EcrMode::Epp);
}

bool ParallelPort::fifoMode() const { return config_.ecp && (mode_ == EcrMode::ParallelFifo || mode_ == EcrMode::Ecp); }

std::uint8_t ParallelPort::unitControl() const {
  std::uint8_t lines =
      control_ & (lpt::kControlStrobe | lpt::kControlAutoFeed | lpt::kControlInit | lpt::kControlSelectIn);
  if (fifoMode()) lines = (lines & ~kHeldByFifoModes) | heldLines_;
  if (reverse()) lines |= lpt::kControlReverse;
  return lines;
}

void ParallelPort::tellControl(bool always) {
  const std::uint8_t lines = unitControl();
  if (!always && toldControl_ == lines) return;
  const bool turnedForward = toldControl_ && (*toldControl_ & lpt::kControlReverse) && !(lines & lpt::kControlReverse);
  toldControl_ = lines;
  // Data the host latched while the lines were turned round now reaches them.
  if (turnedForward) unit_->dataWritten(data_);
  unit_->controlWritten(lines);
}

void ParallelPort::hold() {
  std::lock_guard lock(holdLock_);
  held_ = true;
}

void ParallelPort::release() {
  {
    std::lock_guard lock(holdLock_);
    held_ = false;
  }
  holdReleased_.notify_all();
}

std::size_t ParallelPort::heldAccesses() const {
  std::lock_guard lock(holdLock_);
  return heldAccesses_;
}

void ParallelPort::waitWhileHeld() {
  std::unique_lock lock(holdLock_);
  if (!held_) return;
  ++heldAccesses_;
  holdReleased_.wait(lock, [this] { return !held_; });
  --heldAccesses_;
}

std::uint8_t ParallelPort::readByte(std::uint32_t port) {
  waitWhileHeld();
  std::lock_guard lock(lock_);
  if (config_.ecp) serviceFifo();
  const std::uint32_t offset = port - config_.base;
  switch (offset) {
    case lpt::kData:
      return readData();
    case lpt::kStatus:
      return readStatus();
    case lpt::kControl:
      return readControl();
    case lpt::kEppAddress:
      return eppDecoded() ? eppRead(EppRegister::Address) : 0xFF;
    case lpt::kEppData:
      return eppDecoded() ? eppRead(EppRegister::Data) : 0xFF;
    case lpt::kEppData + 1:
    case lpt::kEppData + 2:
    case lpt::kEppData + 3:
      return eppDecoded() && config_.eppWideData ? eppRead(EppRegister::Data) : 0xFF;
    default:
      return offset >= lpt::kEcpFifo ? readEcp(offset) : 0xFF;
  }
}

// A string read of the EPP data port is that many EPP read cycles, handed
// to the unit together; every other string read is byte by byte.
void ParallelPort::readPortBuffer(std::uint32_t port, AccessWidth width, void* out, std::uint32_t count) {
  const std::uint32_t offset = port - config_.base;
  const unsigned bytes = static_cast<unsigned>(width);
  const bool eppData = offset >= lpt::kEppData && offset + bytes <= lpt::kEppData + 4 &&
                       (config_.eppWideData || (offset == lpt::kEppData && bytes == 1));
  waitWhileHeld();
  std::unique_lock lock(lock_);
  if (config_.ecp) serviceFifo();
  if (!eppData || !eppDecoded()) {
    lock.unlock();
    BytePortHandler::readPortBuffer(port, width, out, count);
    return;
  }
  // A cycle the unit does not complete reads 0xFF and sets the time-out
  // bit, and the next cycle is tried, as single reads would.
  std::span<std::uint8_t> data(static_cast<std::uint8_t*>(out), std::size_t{count} * bytes);
  while (!data.empty()) {
    const std::size_t done = linked() ? unit_->eppReadMany(EppRegister::Data, data) : 0;
    if (done == data.size()) break;
    timeout_ = true;
    data[done] = 0xFF;
    data = data.subspan(done + 1);
  }
}

void ParallelPort::writeByte(std::uint32_t port, std::uint8_t value) {
  waitWhileHeld();
  std::lock_guard lock(lock_);
  if (config_.ecp) serviceFifo();
  const std::uint32_t offset = port - config_.base;
  switch (offset) {
    case lpt::kData:
      writeData(value);
      break;
    case lpt::kStatus:
      if (value & lpt::kStatusTimeout) timeout_ = false;
      break;
    case lpt::kControl:
      writeControl(value);
      break;
    case lpt::kEppAddress:
      if (eppDecoded()) eppWrite(EppRegister::Address, value);
      break;
    case lpt::kEppData:
      if (eppDecoded()) eppWrite(EppRegister::Data, value);
      break;
    case lpt::kEppData + 1:
    case lpt::kEppData + 2:
    case lpt::kEppData + 3:
      if (eppDecoded() && config_.eppWideData) eppWrite(EppRegister::Data, value);
      break;
    default:
      if (offset >= lpt::kEcpFifo) writeEcp(offset, value);
      break;
  }
  if (config_.ecp) serviceFifo();
}

std::uint8_t ParallelPort::readData() {
  if (!reverse()) return data_;
  if (!linked()) return 0xFF;
  return unit_->dataLines().value_or(0xFF);
}

std::uint8_t ParallelPort::readStatus() {
  std::uint8_t lines = kFloatingStatus;
  if (unit_ && fault_ == CableFault::LostHandshake) {
    lines = frozenStatus_;
  } else if (linked()) {
    lines = unit_->status();
  }
  return static_cast<std::uint8_t>((lines & 0xF8) | kUnwiredStatus | (timeout_ ? lpt::kStatusTimeout : 0));
}

std::uint8_t ParallelPort::readControl() {
  std::uint8_t nibble = control_ & 0x0F;
  if (linked()) nibble = unit_->controlLines(nibble) & 0x0F;
  return static_cast<std::uint8_t>(kUnwiredControl | (control_ & 0x30) | nibble);
}

void ParallelPort::writeData(std::uint8_t value) {
  // In ECP mode the data register is the address (command) FIFO.
  if (config_.ecp && mode_ == EcrMode::Ecp) {
    if (!reverse()) pushFifo(value, true);
    return;
  }
  data_ = value;
  if (linked() && !reverse()) unit_->dataWritten(value);
}

void ParallelPort::writeControl(std::uint8_t value) {
  control_ = value & kControlBits;
  controlForIrq_.store(control_);
  // Every write reaches the unit, even one that changes nothing it sees.
  if (linked()) tellControl(true);
  passAckRequest();
}

std::uint8_t ParallelPort::eppRead(EppRegister reg) {
  std::optional<std::uint8_t> value;
  if (linked()) value = unit_->eppRead(reg);
  if (!value) {
    timeout_ = true;
    return 0xFF;
  }
  return *value;
}

void ParallelPort::eppWrite(EppRegister reg, std::uint8_t value) {
  if (!linked() || !unit_->eppWrite(reg, value)) timeout_ = true;
}

}  // namespace sim
