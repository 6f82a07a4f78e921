// The IEEE 1284 peripheral answering a host that drives negotiation, ECP
// transfers and termination step by step, as the portable units' driver
// does: a host step writes the control lines, a peripheral step polls the
// status lines until they match.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <numeric>
#include <vector>

#include "sim/bus.h"
#include "sim/ieee1284_peripheral.h"
#include "sim/parallel_port.h"

namespace sim {
namespace {

// A unit that accepts the modes it is told to and echoes ECP data bytes.
class EchoUnit : public ParallelUnit, public Ieee1284Peripheral::Handler {
 public:
  Ieee1284Peripheral link{*this};
  std::vector<std::uint8_t> accepted{Ieee1284Peripheral::kEcpMode, Ieee1284Peripheral::kEppMode};
  std::vector<std::pair<std::uint8_t, bool>> received;
  std::deque<std::uint8_t> echo;

  // ParallelUnit
  void dataWritten(std::uint8_t data) override { link.dataWritten(data); }
  void controlWritten(std::uint8_t control) override { link.controlWritten(control); }
  std::uint8_t status() override { return link.status(); }
  std::optional<std::uint8_t> dataLines() override { return link.dataLines(); }
  bool ecpForward(std::uint8_t byte, bool command) override { return link.hardwareForward(byte, command); }
  std::optional<std::uint8_t> ecpReverse() override { return link.hardwareReverse(); }

  // Ieee1284Peripheral::Handler
  bool acceptMode(std::uint8_t mode) override {
    return std::find(accepted.begin(), accepted.end(), mode) != accepted.end();
  }
  void ecpReceived(std::uint8_t byte, bool command) override {
    received.emplace_back(byte, command);
    if (!command) echo.push_back(byte);
  }
  std::optional<std::uint8_t> ecpSend() override {
    if (echo.empty()) return std::nullopt;
    const std::uint8_t byte = echo.front();
    echo.pop_front();
    return byte;
  }
};

// The host's event steps. Host steps write the line levels (value, plus 0x02
// when the step is given its flag) through the port's inverters; peripheral
// steps poll until the status lines, in levels, match value under mask.
struct EventStep {
  int event;
  bool host;
  std::uint8_t value;
  std::uint8_t mask;
};
constexpr EventStep kEvents[] = {
    {0, true, 0x07, 0},      {1, true, 0x0D, 0},      {2, false, 0x38, 0x78},  {3, true, 0x0C, 0},
    {4, true, 0x0F, 0},      {5, false, 0x18, 0xB8},  {6, false, 0x58, 0xF8},  {22, true, 0x07, 0},
    {23, false, 0x88, 0x88}, {24, false, 0x88, 0xD8}, {25, true, 0x05, 0},     {26, false, 0x80, 0x80},
    {27, false, 0xC0, 0xC0}, {28, true, 0x07, 0},     {30, true, 0x0D, 0},     {31, false, 0x70, 0xF0},
    {32, false, 0x70, 0xF0}, {33, true, 0x0F, 0},     {34, true, 0x0D, 0},     {35, true, 0x0C, 0},
    {36, false, 0xF0, 0xF0}, {37, true, 0x0D, 0},     {38, true, 0x2D, 0},     {39, true, 0x29, 0},
    {40, false, 0x10, 0x30}, {41, false, 0x10, 0x30}, {42, false, 0x10, 0x30}, {43, false, 0x10, 0x70},
    {44, true, 0x2B, 0},     {45, false, 0x50, 0x70}, {46, true, 0x29, 0},     {47, true, 0x2D, 0},
    {48, false, 0x50, 0xD0}, {49, false, 0x70, 0xF0},
};

class Ieee1284 : public ::testing::Test {
 protected:
  Ieee1284() : port(bus, {}) { port.attach(&unit); }
  ~Ieee1284() override { port.attach(nullptr); }

  std::uint8_t in(std::uint32_t offset) {
    return static_cast<std::uint8_t>(bus.ReadPort(0x378 + offset, AccessWidth::Byte));
  }
  void out(std::uint32_t offset, std::uint8_t value) { bus.WritePort(0x378 + offset, AccessWidth::Byte, value); }
  void setMode(lpt::EcrMode mode) { out(lpt::kEcr, lpt::ecrModeBits(mode) | 0x14); }

  // True when a peripheral step saw its lines within the poll limit.
  bool event(int number, bool flag = false) {
    for (const EventStep& step : kEvents) {
      if (step.event != number) continue;
      if (step.host) {
        out(lpt::kControl, static_cast<std::uint8_t>((step.value | (flag ? 0x02 : 0)) ^ 0x0B));
        return true;
      }
      for (int poll = 0; poll < 100; ++poll) {
        if ((in(lpt::kStatus)&step.mask) == ((step.value ^ 0x80) & step.mask)) return true;
      }
      return false;
    }
    ADD_FAILURE() << "no event " << number;
    return false;
  }
  // Runs events in order; answers the first that failed, or -1.
  int events(std::initializer_list<int> numbers) {
    for (int number : numbers) {
      if (!event(number)) return number;
    }
    return -1;
  }

  int negotiateEcp() {
    setMode(lpt::EcrMode::Spp);
    if (!event(0)) return 0;
    out(lpt::kData, Ieee1284Peripheral::kEcpMode);
    return events({1, 2, 3, 4, 5, 6, 30, 31, 33});
  }
  int send(std::uint8_t byte, bool command) {
    if (!event(34, !command)) return 34;
    out(lpt::kData, command ? byte | 0x80 : byte);
    for (int number : {35, 36, 37, 32}) {
      if (!event(number, !command)) return number;
    }
    return event(33) ? -1 : 33;
  }

  Bus bus;
  EchoUnit unit;
  ParallelPort port;
};

TEST_F(Ieee1284, NegotiatesEcpAndCarriesBytesBothWaysBySoftware) {
  ASSERT_EQ(negotiateEcp(), -1);
  EXPECT_EQ(unit.link.phase(), Ieee1284Peripheral::Phase::EcpForward);
  setMode(lpt::EcrMode::Byte);
  ASSERT_EQ(send(0x21, true), -1);
  ASSERT_EQ(send(0x5A, false), -1);
  EXPECT_EQ(unit.received, (std::vector<std::pair<std::uint8_t, bool>>{{0xA1, true}, {0x5A, false}}));

  ASSERT_EQ(events({38, 39, 40, 42, 43, 44}), -1);
  EXPECT_EQ(in(lpt::kData), 0x5A) << "the echoed byte, still on the lines after the acknowledge";
  ASSERT_EQ(events({45, 46, 41}), -1);
  ASSERT_EQ(events({47, 48, 49, 33}), -1);
  EXPECT_EQ(unit.link.phase(), Ieee1284Peripheral::Phase::EcpForward);

  ASSERT_EQ(events({22, 23, 24, 25, 26, 27, 28}), -1);
  EXPECT_EQ(unit.link.phase(), Ieee1284Peripheral::Phase::Compatibility);
}

TEST_F(Ieee1284, ReverseBlockComesThroughTheHardwareFifo) {
  ASSERT_EQ(negotiateEcp(), -1);
  setMode(lpt::EcrMode::Byte);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(send(static_cast<std::uint8_t>(i), false), -1);
  ASSERT_EQ(events({38, 39, 40}), -1);
  setMode(lpt::EcrMode::Ecp);
  ASSERT_EQ(events({44}), -1);
  // With the FIFO full the next byte waits on the lines, its clock low: what
  // a driver's handshake wait at the start of a reverse run looks for.
  ASSERT_NE(in(lpt::kEcr) & lpt::kEcrFull, 0);
  EXPECT_EQ(in(lpt::kStatus) & (lpt::kStatusAck | lpt::kStatusPaperEnd), 0);
  std::vector<std::uint8_t> got;
  for (int idle = 0; got.size() < 40 && idle < 1000;) {
    const std::uint8_t ecr = in(lpt::kEcr);
    if (ecr & lpt::kEcrFull) {
      for (std::size_t i = 0; i < ParallelPort::kFifoDepth; ++i) got.push_back(in(lpt::kEcpFifo));
    } else if (ecr & lpt::kEcrEmpty) {
      ++idle;
    } else {
      got.push_back(in(lpt::kEcpFifo));
    }
  }
  std::vector<std::uint8_t> expected(40);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(got, expected);
  EXPECT_NE(in(lpt::kStatus) & lpt::kStatusAck, 0) << "nothing left to send: the clock is high";
  setMode(lpt::EcrMode::Byte);
  ASSERT_EQ(events({47, 48, 49, 33}), -1);
  EXPECT_TRUE(unit.echo.empty());
}

TEST_F(Ieee1284, RefusedEcpFailsAtTheModeAnswer) {
  unit.accepted.clear();
  EXPECT_EQ(negotiateEcp(), 5);
  EXPECT_EQ(unit.link.phase(), Ieee1284Peripheral::Phase::Rejected);
  ASSERT_EQ(events({22, 23, 24, 25, 26, 27, 28}), -1);
  EXPECT_EQ(unit.link.phase(), Ieee1284Peripheral::Phase::Compatibility);
}

TEST_F(Ieee1284, LostHandshakeStallsAForwardByte) {
  ASSERT_EQ(negotiateEcp(), -1);
  setMode(lpt::EcrMode::Byte);
  port.setFault(CableFault::LostHandshake);
  EXPECT_EQ(send(0x21, true), 36) << "the frozen lines never show the byte taken";
  EXPECT_TRUE(unit.received.empty());
}

// EPP negotiation as the units' driver runs it: the accept bit is Select.
class Ieee1284Epp : public Ieee1284 {
 protected:
  bool waitStatus(std::uint8_t mask, std::uint8_t value) {
    for (int poll = 0; poll < 100; ++poll) {
      if ((in(lpt::kStatus)&mask) == value) return true;
    }
    return false;
  }
  // Answers whether the unit took EPP.
  bool negotiateEpp() {
    out(lpt::kControl, 0x00);
    out(lpt::kControl, 0x0C);
    out(lpt::kData, Ieee1284Peripheral::kEppMode);
    out(lpt::kControl, 0x06);
    EXPECT_TRUE(waitStatus(0x78, 0x38));
    out(lpt::kControl, 0x07);
    out(lpt::kControl, 0x04);
    EXPECT_TRUE(waitStatus(0xE8, 0xE8));
    return in(lpt::kStatus)&lpt::kStatusSelect;
  }
};

TEST_F(Ieee1284Epp, AcceptedEppLastsUntilTheHostResetsTheUnit) {
  EXPECT_TRUE(negotiateEpp());
  EXPECT_EQ(unit.link.phase(), Ieee1284Peripheral::Phase::Epp);
  out(lpt::kControl, 0x0C);
  EXPECT_EQ(unit.link.phase(), Ieee1284Peripheral::Phase::Epp) << "1284 Active is no termination in EPP";
  out(lpt::kControl, 0x00);
  EXPECT_EQ(unit.link.phase(), Ieee1284Peripheral::Phase::Compatibility);
}

TEST_F(Ieee1284Epp, RefusedEppTerminatesBackToCompatibility) {
  unit.accepted = {Ieee1284Peripheral::kEcpMode};
  EXPECT_FALSE(negotiateEpp());
  out(lpt::kControl, 0x0C);
  EXPECT_TRUE(waitStatus(0x40, 0x00));
  out(lpt::kControl, 0x0E);
  EXPECT_TRUE(waitStatus(0x40, 0x40));
  out(lpt::kControl, 0x0C);
  EXPECT_EQ(unit.link.phase(), Ieee1284Peripheral::Phase::Compatibility);
}

}  // namespace
}  // namespace sim
