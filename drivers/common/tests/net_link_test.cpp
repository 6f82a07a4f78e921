// The network link against the simulated unit on loopback. Each test holds
// its own pair of ports, so ctest may run them side by side.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "driver_contract/command_views.h"
#include "drivers/common/log/debug_log.h"
#include "drivers/common/log/log_categories.h"
#include "drivers/common/net/net_background.h"
#include "drivers/common/net/net_link_ops.h"
#include "drivers/common/net/net_unit_ops.h"
#include "kernel/caller_buffers.h"
#include "kernel/cancelled_requests.h"
#include "kernel/dispatcher.h"
#include "kernel/window_thread.h"
#include "sim/network_unit.h"
#include "testing/host_clock.h"
#include "testing/loopback_ports.h"
#include "testing/wait_until.h"

namespace drivers::common {

using driver_contract::CommandRecord;
using namespace driver_contract::record_views;

namespace {

using namespace std::chrono_literals;
using test_support::WaitUntil;

constexpr std::uint32_t kPair = 1;  // port-pair index n: ports base + 2, base + 3

// An IPv4 address of this host off the loopback network, 0 when it has none.
ULONG outsideAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  ULONG found = 0;
  for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    const ULONG address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    if ((address >> 24) != 127) found = address;
  }
  freeifaddrs(list);
  return found;
}

std::string ringText(DebugLog& log) {
  std::string text(LogRing::kCapacity, '\0');
  text.resize(log.ring().take(text).copied);
  return text;
}

std::uint8_t readAddress(std::uint16_t word) { return netReadAddress(word); }
std::uint16_t readWord(unsigned reg) {
  const unsigned g = (reg & 7) ? (reg & 7) : 8;
  return static_cast<std::uint16_t>(0x0C0B | g << 12 | (reg >> 3) << 4);
}
std::uint16_t writeWord(unsigned reg) {
  const unsigned g = (reg & 7) ? (reg & 7) : 8;
  return static_cast<std::uint16_t>(0x000B | g << 8 | (reg >> 3) << 4);
}

// Transactions that must succeed get the time a loaded sanitizer build
// needs; only a test that waits for a time-out on purpose shortens it.
constexpr NetTimeouts kPatient{.connect = 5000, .transaction = 5000, .flashCommit = 5000};
constexpr NetTimeouts kShort{.connect = 2000, .transaction = 300, .flashCommit = 3000};

class NetLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KeInitializeMutex(&mutex_, 0);
    log_.setMask(logcat::kNetwork | logcat::kAcquisition | logcat::kError | logcat::kInfo);
    link_.setBasePort(base_);
    link_.setTimeouts(kPatient);
  }

  void startUnit(sim::NetworkUnitConfig config = {}) {
    config.basePort = base_;
    config.portPairIndex = kPair;
    unit_ = std::make_unique<sim::NetworkUnit>(config);
    ASSERT_TRUE(unit_->start());
  }
  void attach() {
    startUnit();
    ASSERT_TRUE(zntTcpAttach(link_, kernel::kLoopback, kPair));
  }
  // A pass of a stream's end that moves what has come into `got`.
  std::function<bool()> readingInto(std::vector<std::uint16_t>& got) {
    return [this, &got] {
      std::uint32_t available = 0;
      GetAdcBackgroundTransferStatus(link_, &available, nullptr);
      std::vector<std::uint16_t> piece(available);
      std::uint32_t read = 0;
      if (available) GetAdcBackgroundTransferData(link_, available, piece.data(), &read);
      got.insert(got.end(), piece.begin(), piece.begin() + read);
      return false;
    };
  }

  std::vector<std::size_t> requestSizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& r : unit_->requests()) sizes.push_back(r.subTypes.size());
    return sizes;
  }

  // The unit and the link on a base of the test's own, the unit's ports
  // held until both are gone.
  test_support::UnmovedNetwork unmoved_;
  test_support::LoopbackPortPair ports_;
  const std::uint16_t base_ = static_cast<std::uint16_t>(ports_.commandPort() - 2 * kPair);
  KMUTEX mutex_{};
  DebugLog log_;
  NetLink link_{mutex_, &log_};
  std::unique_ptr<sim::NetworkUnit> unit_;
};

TEST_F(NetLinkTest, WritesWaitForTheReadAndTravelInOneRequest) {
  attach();
  EXPECT_EQ(link_.commandPort(kPair), base_ + 2);
  zntTcpWrite(link_, writeWord(13), 0xA5);
  zntTcpWrite(link_, writeWord(14), 0x5A);
  zntTcpWrite(link_, writeWord(8), 0x33);
  EXPECT_TRUE(unit_->requests().empty());  // queued, nothing sent yet
  EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0xA5);
  const auto requests = unit_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, netcmd::kLptPassThrough);
  EXPECT_EQ(requests[0].subTypes, (std::vector<std::uint8_t>{1, 1, 1, 2}));
  // Register 13: bank 1, g 5; register 8: bank 1, g 8.
  EXPECT_EQ(unit_->registerValue(0x15), 0xA5);
  EXPECT_EQ(unit_->registerValue(0x16), 0x5A);
  EXPECT_EQ(unit_->registerValue(0x18), 0x33);
  EXPECT_EQ(readAddress(readWord(8)), 0x18);
}

// The windows' thread check: the open, each exchange and the close of the
// unit are named to the handler when the calling thread is marked, never
// otherwise (another thread, or the mark lifted).
TEST_F(NetLinkTest, AWaitOnTheUnitFromTheMarkedThreadIsReportedWhereItBegins) {
  std::vector<std::string> reported;
  kernel::SetUnitWaitOnWindowThreadHandler([&reported](const char* where) { reported.emplace_back(where); });
  startUnit();
  ASSERT_TRUE(zntTcpAttach(link_, kernel::kLoopback, kPair));
  zntTcpWrite(link_, writeWord(13), 0x5A);
  EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0x5A);
  zntTcpDetach(link_);
  EXPECT_TRUE(reported.empty()) << reported.front();
  {
    const kernel::WindowThreadMark windows;
    ASSERT_TRUE(zntTcpAttach(link_, kernel::kLoopback, kPair));
    zntTcpWrite(link_, writeWord(13), 0xA5);
    std::thread([&] { EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0xA5); }).join();
    EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0xA5);
    {
      const kernel::WindowThreadMark lifted(kernel::WindowThreadMark::Mark::Lifted);
      EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0xA5);
    }
    zntTcpDetach(link_);
  }
  kernel::SetUnitWaitOnWindowThreadHandler(nullptr);
  ASSERT_GE(reported.size(), 3u);
  EXPECT_EQ(reported.front(), "the open of a network unit");
  EXPECT_EQ(reported.back(), "the close of a network unit");
  EXPECT_EQ(std::count(reported.begin(), reported.end(), "an exchange with a network unit"),
            static_cast<std::ptrdiff_t>(reported.size() - 2));
}

TEST_F(NetLinkTest, TheQueueSendsItselfWhenItWouldOverflow) {
  attach();
  for (int i = 0; i < 126; ++i) zntTcpWrite(link_, writeWord(1), static_cast<std::uint8_t>(i));
  EXPECT_TRUE(unit_->requests().empty());
  zntTcpWrite(link_, writeWord(2), 0x77);  // the 127th
  EXPECT_EQ(requestSizes(), (std::vector<std::size_t>{126}));
  EXPECT_EQ(unit_->registerValue(0x01), 125);
  EXPECT_EQ(zntTcpRead(link_, readWord(2)), 0x77);
  EXPECT_EQ(requestSizes(), (std::vector<std::size_t>{126, 2}));

  // 120 queued writes and a program of 10 go as two requests.
  for (int i = 0; i < 120; ++i) zntTcpWrite(link_, writeWord(3), 1);
  std::array<std::uint16_t, 10> words;
  std::array<std::uint8_t, 10> bytes{};
  for (unsigned i = 0; i < 10; ++i) {
    words[i] = (i % 2) ? readWord(4) : writeWord(4);
    bytes[i] = static_cast<std::uint8_t>(0x40 + i);
  }
  ASSERT_EQ(zntTcpLptIO(link_, words, bytes), STATUS_SUCCESS);
  EXPECT_EQ(requestSizes(), (std::vector<std::size_t>{126, 2, 120, 10}));
  for (unsigned i = 1; i < 10; i += 2) EXPECT_EQ(bytes[i], 0x40 + i - 1) << i;  // each read sees the write before it
}

TEST_F(NetLinkTest, FifoAndSignalProcessorMemoryRoundTrip) {
  attach();
  unit_->setFifoStart(0x1FFE);
  std::array<std::uint16_t, 5> samples{};
  zntTcpReadFifo(link_, samples.size(), samples.data());
  EXPECT_EQ(samples, (std::array<std::uint16_t, 5>{0x1FFE, 0x1FFF, 0x2000, 0x2001, 0x2002}));

  zntTcpDspWriteDM(link_, 0x3FFF, 0xBEEF);
  zntTcpDspWritePM(link_, 0x0010, 0xFFABCDEF);
  EXPECT_EQ(zntTcpDspReadDM(link_, 0x3FFF), 0xBEEF);
  EXPECT_EQ(zntTcpDspReadPM(link_, 0x0010), 0xABCDEFu);
  EXPECT_EQ(unit_->programMemory(0x0010), 0xABCDEFu);
  EXPECT_TRUE(link_.online());
}

TEST_F(NetLinkTest, StreamedFramesAreHandedOutPieceByPiece) {
  attach();
  StartAdcBackgroundTransfer(link_, true, true);
  ASSERT_TRUE(link_.streaming());
  ASSERT_TRUE(WaitUntil([&] { return unit_->streaming(); }));  // the unit records its side after connecting
  std::uint32_t available = 99;
  std::uint8_t intId = 0;
  ASSERT_EQ(GetAdcBackgroundTransferStatus(link_, &available, &intId), 1);
  EXPECT_EQ(available, 0u);  // nothing has come yet: a poll does not wait

  std::vector<std::uint16_t> sent(256);
  std::iota(sent.begin(), sent.end(), std::uint16_t{1000});
  ASSERT_TRUE(unit_->sendSamples(sent, 0x11));
  ASSERT_TRUE(WaitUntil([&] {
    GetAdcBackgroundTransferStatus(link_, &available, &intId);
    return available != 0;
  }));
  EXPECT_EQ(available, 256u);
  EXPECT_EQ(intId, 0x11);
  GetAdcBackgroundTransferStatus(link_, &available, &intId);
  EXPECT_EQ(intId, 0);  // reported once

  std::vector<std::uint16_t> got(256);
  std::uint32_t read = 0;
  ASSERT_EQ(GetAdcBackgroundTransferData(link_, 128, got.data(), &read), 1);
  EXPECT_EQ(read, 128u);
  GetAdcBackgroundTransferStatus(link_, &available, nullptr);
  EXPECT_EQ(available, 128u);
  GetAdcBackgroundTransferData(link_, 128, got.data() + 128, &read);
  EXPECT_EQ(got, sent);
  GetAdcBackgroundTransferStatus(link_, &available, nullptr);
  EXPECT_EQ(available, 0u);

  StopAdcBackgroundTransfer(link_);
  EXPECT_FALSE(link_.streaming());
  EXPECT_TRUE(WaitUntil([&] { return !unit_->streaming(); }));
  EXPECT_EQ(GetAdcBackgroundTransferStatus(link_, &available, nullptr), 0);
  EXPECT_EQ(FlushAdcBackgroundTransferQueue(link_), 1);
  EXPECT_TRUE(link_.online());
  EXPECT_EQ(unit_->requests().back().command, netcmd::kStopAcq);
}

// Samples still on the link when the run ends (here the rest of a frame
// the unit sends while its stop's answer is on the way) reach the engine:
// the stream is read until the unit ends it, not cut at the stop's answer.
TEST_F(NetLinkTest, AtTheEndOfARunTheStreamIsReadToItsEnd) {
  attach();
  StartAdcBackgroundTransfer(link_, true, true);
  ASSERT_TRUE(WaitUntil([&] { return unit_->streaming(); }));
  std::vector<std::uint16_t> sent(256);
  std::iota(sent.begin(), sent.end(), std::uint16_t{1000});
  ASSERT_TRUE(unit_->sendFramePart(sent, 0x11, 100));
  unit_->setReplyDelay(300ms);
  std::thread rest([&] {
    std::this_thread::sleep_for(100ms);
    unit_->sendRestOfFrame();
  });
  std::vector<std::uint16_t> got;
  const bool whole = EndAdcBackgroundTransfer(link_, readingInto(got));
  rest.join();
  EXPECT_TRUE(whole);
  EXPECT_EQ(got, sent);
  EXPECT_FALSE(link_.streaming());
  EXPECT_TRUE(link_.online());
  StopAdcBackgroundTransfer(link_);
  EXPECT_TRUE(link_.online()) << "the stop after the stream's end dropped the link";
}

// How a unit ends its stream after the stop, besides its frames.
enum class UnitEnd : std::uint8_t {
  Closes,            // closes the data connection behind its tail
  ClosesOnRelease,   // closes it only in answer to the driver's release
  PartsOnly,         // neither: its frames just stop
};

struct StreamEndCase {
  const char* what;
  UnitEnd unitEnd;
  std::chrono::milliseconds late;  // its last samples after the stop's answer
  bool tailKept;
  bool tailSent = true;  // else the unit sends nothing more
  NetStreamEnd end = NetStreamEnd::Whole;
  bool firstSaysTail = true;   // the first frame's bufrem counts the tail
  bool closesHolding = false;  // the first frame says it holds the tail, which never comes
  bool endsEarly = false;      // the unit's close ends the wait well inside the silence bound
};

// The stream's silence bound here is 1 s. The first frame says the unit
// holds the tail (bufrem); the tail says it holds nothing more.
const StreamEndCase kStreamEndCases[] = {
    {"closed behind a tail 0.6 s late", UnitEnd::Closes, 600ms, true},
    {"Parts-only, tail 0.7 s late", UnitEnd::PartsOnly, 700ms, true, true, NetStreamEnd::Silent},
    {"Parts-only, tail 1.5 s late", UnitEnd::PartsOnly, 1500ms, false, true, NetStreamEnd::HeldMore},
    {"Parts-only, no tail", UnitEnd::PartsOnly, 0ms, false, false, NetStreamEnd::Silent},
    // A close in answer to the release ends the wait at once; its absence
    // costs the silence bound and no more.
    {"closed on the release, no tail", UnitEnd::ClosesOnRelease, 0ms, false, false, NetStreamEnd::Whole, false, false,
     true},
    {"closed on the release, tail 0.7 s late", UnitEnd::ClosesOnRelease, 700ms, true},
    {"closed on the release, tail 1.5 s late", UnitEnd::ClosesOnRelease, 1500ms, false, true, NetStreamEnd::HeldMore},
    // Closed, though its last frame said it held more: short.
    {"closed on the release holding more", UnitEnd::ClosesOnRelease, 0ms, false, false, NetStreamEnd::HeldMore, true,
     true},
};

// After the stop's answer the stream is read until the unit closes it,
// whenever that comes, or until the link's silence bound from its last
// byte, never sooner. A quiet stream is never a failure: the link stays
// up. A stream that ended while the unit's last frame said it held more is
// told so: its samples are missing.
TEST_F(NetLinkTest, AStoppedStreamEndsAtTheUnitsCloseOrAfterItsSilence) {
  NetTimeouts timeouts = kPatient;
  timeouts.streamSilence = 1000;
  timeouts.transaction = 2000;
  link_.setTimeouts(timeouts);
  attach();
  for (const StreamEndCase& c : kStreamEndCases) {
    SCOPED_TRACE(c.what);
    unit_->setStreamEndMark(c.unitEnd == UnitEnd::Closes);
    unit_->setPartsOnly(c.unitEnd == UnitEnd::PartsOnly);
    // The close follows the tail.
    unit_->setStreamTailHold(c.unitEnd != UnitEnd::PartsOnly ? c.late + 200ms : 0ms);
    StartAdcBackgroundTransfer(link_, true, true);
    // The new data connection, not the one an unclosed stream left open.
    ASSERT_TRUE(WaitUntil([&] { return unit_->streaming() && unit_->streamFramesSent() == 0; }));
    std::vector<std::uint16_t> first(256), tail(128);
    std::iota(first.begin(), first.end(), std::uint16_t{3000});
    std::iota(tail.begin(), tail.end(), std::uint16_t{5000});
    ASSERT_TRUE(unit_->sendSamples(first, 0,
                                   (c.tailSent || c.closesHolding) && c.firstSaysTail
                                       ? static_cast<std::uint32_t>(tail.size())
                                       : 0));
    const std::size_t requestsBefore = unit_->requests().size();
    std::thread late([&] {
      if (!c.tailSent) return;
      // The tail the link holds: sent once the stop has been answered.
      WaitUntil([&] { return unit_->requests().size() > requestsBefore; });
      std::this_thread::sleep_for(c.late);
      unit_->sendSamples(tail, 0);
    });
    std::vector<std::uint16_t> got;
    const auto start = std::chrono::steady_clock::now();
    NetStreamEnd end = NetStreamEnd::Dropped;
    const bool whole = EndAdcBackgroundTransfer(link_, readingInto(got), &end);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    late.join();
    EXPECT_TRUE(whole) << "the stream's end was taken for a unit that stopped answering";
    EXPECT_EQ(end, c.end);
    std::vector<std::uint16_t> expected = first;
    if (c.tailKept) expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(got, expected);
    if (c.endsEarly) {
      EXPECT_LT(took.count(), 0.9) << "the unit's close did not end the wait";
    }
    EXPECT_FALSE(link_.streaming());
    EXPECT_TRUE(link_.online());
    StopAdcBackgroundTransfer(link_);
    EXPECT_TRUE(link_.online());
    std::printf("[ figures ] stream end, %s: %zu of %zu samples sent, %.2f s\n", c.what, got.size(),
                first.size() + (c.tailSent ? tail.size() : 0), took.count());
  }
  unit_->setStreamEndMark(true);
  unit_->setPartsOnly(false);
  unit_->setStreamTailHold(0ms);
}

TEST_F(NetLinkTest, TheDataConnectionIsTakenOnlyFromTheUnit) {
  link_.setTimeouts(kShort);
  startUnit({.connectFrom = kernel::MakeIpv4(127, 0, 0, 2)});
  ASSERT_TRUE(zntTcpAttach(link_, kernel::kLoopback, kPair));
  const test_support::HostStopwatch waited;
  EXPECT_FALSE(NT_SUCCESS(zntTcpStartXfer(link_)));
  EXPECT_GE(waited.elapsed(), 250ms);  // waited for the unit, then gave up
  EXPECT_FALSE(link_.streaming());
  EXPECT_FALSE(link_.online());
  EXPECT_NE(ringText(log_).find("TcpSendIoctl: Info...went offline, setting protocol to ppNone"), std::string::npos);
}

// The data listener is bound where the command connection leaves this host
// (for a unit off loopback, not on every interface), and the unit's stream
// arrives there.
TEST_F(NetLinkTest, TheDataListenerSitsWhereTheCommandConnectionLeaves) {
  std::vector<ULONG> units = {kernel::kLoopback};
  if (const ULONG outside = outsideAddress()) units.push_back(outside);
  for (const ULONG address : units) {
    SCOPED_TRACE(address);
    startUnit({.address = address, .hostAddress = address});
    ASSERT_TRUE(zntTcpAttach(link_, address, kPair));
    EXPECT_EQ(link_.commandLocalAddress(), address);
    EXPECT_EQ(link_.dataListenAddress(), link_.commandLocalAddress());
    ASSERT_EQ(zntTcpStartXfer(link_), STATUS_SUCCESS);
    ASSERT_TRUE(WaitUntil([&] { return unit_->streaming(); }));
    ASSERT_TRUE(unit_->sendSamples(std::vector<std::uint16_t>(8, 0x0101), 0));
    EXPECT_TRUE(WaitUntil([&] { return zntTcpGetXferStatus(link_, nullptr) == 8; }));
    EXPECT_EQ(link_.ioctlDisconnect(), STATUS_SUCCESS);
    EXPECT_EQ(link_.dataListenAddress(), 0u);
    unit_.reset();
  }
}

// In phase 0 with a hardware trigger the event step reads register 89 over
// the command connection. While a silent unit keeps that answer, the
// transport stays free: the data connection is polled and read meanwhile.
TEST_F(NetLinkTest, AnExchangeWaitsOnTheUnitWithTheTransportFree) {
  attach();
  ASSERT_EQ(zntTcpStartXfer(link_), STATUS_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return unit_->streaming(); }));
  link_.setTimeouts({.connect = 5000, .transaction = 3000, .flashCommit = 3000});
  unit_->setFault(sim::NetworkUnitFault::StopAnswering);
  const std::size_t sentBefore = unit_->requests().size();
  std::atomic<bool> answered{false};
  NTSTATUS status = STATUS_SUCCESS;
  std::thread eventStep([&] {
    const std::array<std::uint16_t, 2> words = {readWord(89), readWord(89)};
    std::array<std::uint8_t, 2> bytes{};
    status = zntTcpLptIO(link_, words, bytes);
    answered = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return unit_->requests().size() > sentBefore; }));

  const std::vector<std::uint16_t> sent(32, 0x1234);
  ASSERT_TRUE(unit_->sendSamples(sent, 0));
  std::uint32_t available = 0;
  EXPECT_TRUE(WaitUntil([&] { return (available = zntTcpGetXferStatus(link_, nullptr)) != 0; }, 2500ms));
  std::vector<std::uint16_t> got(32);
  EXPECT_EQ(zntTcpGetXferData(link_, 32, got.data()), 32u);
  EXPECT_FALSE(answered.load()) << "the polls waited for the register read";
  EXPECT_EQ(available, 32u);
  EXPECT_EQ(got, sent);

  unit_->setFault(sim::NetworkUnitFault::DropConnection);  // the stop of the drop fails at once
  eventStep.join();
  EXPECT_FALSE(NT_SUCCESS(status));
  EXPECT_FALSE(link_.online());
}

// A slow unit: a request that comes while another waits for its answer
// takes its turn on the command connection, and each gets its own answer.
TEST_F(NetLinkTest, ExchangesOnTheCommandConnectionTakeTurns) {
  attach();
  unit_->setRegister(readAddress(readWord(89)), 0x08);
  unit_->setRegister(readAddress(readWord(13)), 0x5C);
  unit_->setReplyDelay(300ms);
  std::array<std::uint8_t, 2> bytes{};
  std::thread eventStep([&] {
    const std::array<std::uint16_t, 2> words = {readWord(89), readWord(89)};
    EXPECT_EQ(zntTcpLptIO(link_, words, bytes), STATUS_SUCCESS);
  });
  ASSERT_TRUE(WaitUntil([&] { return !unit_->requests().empty(); }));
  EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0x5C);
  eventStep.join();
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 2>{0x08, 0x08}));
  EXPECT_EQ(requestSizes(), (std::vector<std::size_t>{2, 1}));
  EXPECT_TRUE(link_.online());
}

TEST_F(NetLinkTest, AConnectedUnitIsNotConnectedTwice) {
  attach();
  EXPECT_EQ(link_.ioctlConnect(kernel::kLoopback, kPair), STATUS_DEVICE_ALREADY_ATTACHED);
  EXPECT_EQ(zntTcpRead(link_, readWord(5)), 0);
  EXPECT_EQ(unit_->commandConnections(), 1u);
  EXPECT_TRUE(link_.online());
}

TEST_F(NetLinkTest, AFailedConnectLeavesNothingOpen) {
  EXPECT_FALSE(zntTcpAttach(link_, kernel::kLoopback, kPair));  // nobody listens
  EXPECT_FALSE(link_.online());

  // The unit answers but the data port is taken.
  startUnit();
  const int blocker = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;  // a listener on a held port needs it, as the unit's and the driver's have
  setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(link_.dataPort(kPair));
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(listen(blocker, 1), 0);
  EXPECT_FALSE(zntTcpAttach(link_, kernel::kLoopback, kPair));
  EXPECT_FALSE(link_.online());
  close(blocker);
  // The command connection was closed, so the unit takes the next one.
  ASSERT_TRUE(zntTcpAttach(link_, kernel::kLoopback, kPair));
  unit_->setRegister(0x01, 0x42);  // register 1: bank 0, g 1
  EXPECT_EQ(zntTcpRead(link_, readWord(1)), 0x42);
  EXPECT_EQ(unit_->commandConnections(), 2u);
}

// What the link asks of the unit in the failure cases below; each says
// whether it reported the failure.
bool registerReadFails(NetLink& link) { return zntTcpRead(link, readWord(13)) == 0; }
bool fifoReadFails(NetLink& link) {
  std::array<std::uint16_t, 8> samples;
  samples.fill(0xDEAD);
  const bool failed = !NT_SUCCESS(zntTcpReadFifo(link, samples.size(), samples.data()));
  return failed && samples == std::array<std::uint16_t, 8>{};  // nothing half read is left behind
}
bool programFails(NetLink& link) {
  const std::array<std::uint16_t, 2> words = {writeWord(14), readWord(13)};
  std::array<std::uint8_t, 2> bytes = {0x11, 0};
  return !NT_SUCCESS(zntTcpLptIO(link, words, bytes)) && bytes[1] == 0;
}
bool flashRequestFails(NetLink& link) { return zntTcpFlashRequest(link, 0, 100) == kNetFlashFailed; }

TEST_F(NetLinkTest, FailuresOfTheUnitTakeTheLinkOffline) {
  struct Case {
    sim::NetworkUnitFault fault;
    bool (*fails)(NetLink&);
    const char* logged;
  };
  using enum sim::NetworkUnitFault;
  const Case cases[] = {
      {DropConnection, registerReadFails, "ReadTransaction: ERROR...0 bytes read"},
      {StopAnswering, registerReadFails, "ReadTransaction: ERROR...receive returned 0xc00000b5"},
      {WrongNumber, registerReadFails, "ReadTransaction: ERROR...unexpected response transaction number"},
      {WrongType, registerReadFails, "ReadTransaction: ERROR...first character of response must be 0x40"},
      // Well-formed answers to another request.
      {ShortFifo, fifoReadFails, "ReadTransaction: ERROR...response sub command does not answer the request's"},
      {NoSubCommands, programFails,
       "ReadTransaction: ERROR...response does not carry the request's number of sub commands"},
      {OtherSubCommand, registerReadFails,
       "ReadTransaction: ERROR...response sub command does not answer the request's"},
      {OtherAddress, registerReadFails,
       "ReadTransaction: ERROR...response sub command does not answer the request's"},
      {OtherCommand, registerReadFails, "ReadTransaction: ERROR...response super command is not the request's"},
      {OtherCommand, flashRequestFails, "ReadTransaction: ERROR...response super command is not the request's"},
  };
  startUnit();
  unit_->setFifoStart(0x100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    ASSERT_TRUE(zntTcpAttach(link_, kernel::kLoopback, kPair));
    unit_->setRegister(0x15, 0x99);
    EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0x99);
    unit_->setFault(c.fault);
    link_.setTimeouts(kShort);
    ringText(log_);
    EXPECT_TRUE(c.fails(link_));
    EXPECT_FALSE(link_.online());
    const std::string text = ringText(log_);
    EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    EXPECT_NE(text.find("went offline, setting protocol to ppNone"), std::string::npos);
    // Offline, nothing reaches the unit.
    NetSubCommand sub = netRegRead(0x15);
    NetRequest request{.super = netPassThrough(1), .subs = &sub, .subCount = 1, .transFlags = 3};
    EXPECT_EQ(link_.ioctlExecuteZntCmd(request), STATUS_DEVICE_OFF_LINE);
    unit_->setFault(sim::NetworkUnitFault::None);
    link_.setTimeouts(kPatient);
  }
}

// A unit that trickles its answer, each byte well within the exchange's
// time-out, still has that time-out once for the whole answer: the read
// fails when it has passed, long before the last byte.
TEST_F(NetLinkTest, AnAnswerHasOneDeadlineHoweverSlowlyItTrickles) {
  attach();
  unit_->setRegister(0x15, 0x99);
  link_.setTimeouts(kShort);    // 300 ms for an exchange
  unit_->setReplyDrip(100ms);  // the 24-byte answer takes 2.3 s
  const std::size_t sentBefore = unit_->answerBytesSent();
  ringText(log_);
  const test_support::HostStopwatch waited;
  EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0);
  const std::size_t sent = unit_->answerBytesSent() - sentBefore;
  EXPECT_FALSE(link_.online());
  EXPECT_GE(waited.elapsed(), 300ms) << "failed before its time";
  EXPECT_LT(sent, 24u) << "the whole answer came: the deadline did not hold";
  EXPECT_NE(ringText(log_).find("ReadTransaction: ERROR...receive returned 0xc00000b5"), std::string::npos);
}

TEST_F(NetLinkTest, AHeldTransportTimesOut) {
  link_.setTimeouts(kShort);
  attach();
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    KeWaitForSingleObject(&mutex_, Executive, KernelMode, FALSE, nullptr);
    held = true;
    while (!release) std::this_thread::yield();
    KeReleaseMutex(&mutex_, FALSE);
  });
  ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
  NetSubCommand sub = netRegRead(0x15);
  NetRequest request{.super = netPassThrough(1), .subs = &sub, .subCount = 1, .transFlags = 3};
  EXPECT_EQ(link_.ioctlExecuteZntCmd(request), STATUS_UNSUCCESSFUL);
  release = true;
  holder.join();
  EXPECT_NE(ringText(log_).find("WaitOnObject: ERROR...event or mutex timed out after 300000 usec, disconnecting"),
            std::string::npos);
}

// A unit whose command side went silent holds the exchange that waits on it
// for the whole time-out; the end of another request (a status question)
// with no writes queued must not wait behind it.
TEST_F(NetLinkTest, NothingQueuedToFlushWaitsForNoExchangeOfAnotherThread) {
  attach();
  unit_->setFault(sim::NetworkUnitFault::StopAnswering);
  std::atomic<bool> readDone{false};
  std::thread reader([&] {
    zntTcpRead(link_, readWord(13));
    readDone = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return !unit_->requests().empty(); })) << "the read never reached the unit";
  EXPECT_EQ(link_.flushQueued(), STATUS_SUCCESS);
  EXPECT_FALSE(readDone.load()) << "the flush waited for the silent unit's exchange";
  reader.join();
  EXPECT_FALSE(link_.online()) << "the silent unit's time-out drops the link";
}

TEST_F(NetLinkTest, FlashGoesInChunksAndTheCommitCarriesTheByteSum) {
  attach();
  std::vector<std::uint8_t> image(2500);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::uint32_t sum = std::accumulate(image.begin(), image.end(), std::uint32_t{0});

  ASSERT_EQ(zntTcpFlashRequest(link_, 0, static_cast<std::uint32_t>(image.size())), 0u);
  ASSERT_EQ(zntTcpFlashWrite(link_, 0, image), 0u);
  EXPECT_EQ(unit_->flashWriteSizes(), (std::vector<std::uint32_t>{1008, 1008, 484}));
  EXPECT_EQ(link_.flashChecksum(), sum);
  // The unit takes longer over the commit than any other answer may take.
  link_.setTimeouts({.connect = 5000, .transaction = 300, .flashCommit = 5000});
  unit_->setReplyDelay(1000ms);
  ASSERT_EQ(zntTcpFlashCommit(link_, 0), 0u);
  unit_->setReplyDelay(0ms);
  link_.setTimeouts(kPatient);
  EXPECT_EQ(unit_->flashCommitChecksum(), sum);
  EXPECT_TRUE(unit_->flashCommitMatched());
  EXPECT_EQ(unit_->flash(), image);

  std::vector<std::uint8_t> back(1500);
  ASSERT_EQ(zntTcpFlashRead(link_, 0, 1000, back), 0u);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), image.begin() + 1000));
  // Past the end the unit refuses.
  EXPECT_EQ(zntTcpFlashRead(link_, 0, 2400, back), kNetFlashFailed);
  EXPECT_TRUE(link_.online());

  // A slow answer to anything else fails it.
  link_.setTimeouts(kShort);
  unit_->setReplyDelay(1000ms);
  EXPECT_EQ(zntTcpFlashRequest(link_, 0, 10), kNetFlashFailed);
  EXPECT_FALSE(link_.online());
}

TEST_F(NetLinkTest, FlashRecordsReachTheUnit) {
  attach();
  std::vector<std::uint8_t> image(1500);
  std::iota(image.begin(), image.end(), std::uint8_t{0});
  std::vector<std::uint8_t> back(1500);
  const kernel::ScopedCallerBuffer in(image.data(), image.size());
  const kernel::ScopedCallerBuffer out(back.data(), back.size());
  auto flashRecord = [](std::uint32_t operation, std::uint32_t location, std::uint32_t count, std::uint32_t token) {
    CommandRecord record;
    record.errorCode() = 0xFFFF;
    record[BlockMemIo::operation] = operation;
    record[BlockMemIo::kind] = 6;  // the network unit's flash
    record[BlockMemIo::selector] = 0x01;
    record[BlockMemIo::address] = location;
    record[BlockMemIo::count] = count;
    record[BlockMemIo::buffer] = token;
    return record;
  };
  struct Step {
    const char* what;
    CommandRecord record;
    std::uint32_t error;
  };
  const Step steps[] = {
      {"request", flashRecord(2, 0, 1500, 0), 0},
      {"write", flashRecord(1, 0, 1500, in.address()), 0},
      {"commit", flashRecord(3, 0, 0, 0), 0},
      {"read back", flashRecord(0, 0, 1500, out.address()), 0},
      {"buffer too small", flashRecord(0, 0, 1501, out.address()), 48},
      {"unknown address in the first page", flashRecord(0, 0, 16, 0x123), 48},
      {"unknown operation", flashRecord(4, 0, 0, 0), 128},
  };
  for (auto step : steps) {
    netFlashBlockMemIo(link_, step.record);
    EXPECT_EQ(step.record.errorCode(), step.error) << step.what;
  }
  EXPECT_EQ(unit_->flashWriteSizes(), (std::vector<std::uint32_t>{1008, 492}));
  EXPECT_TRUE(unit_->flashCommitMatched());
  EXPECT_EQ(back, image);
}

// While the unit streams, its command side is judged by the transaction
// time-out alone: an answer later than any step of a run would like (here
// 1.2 s) is taken; one past the time-out fails the exchange, and the drop
// that follows tells the unit to stop without waiting for its answer.
TEST_F(NetLinkTest, WhileStreamingALateAnswerIsTakenAndASilentUnitIsDroppedAtTheTimeOut) {
  attach();
  unit_->setRegister(readAddress(readWord(13)), 0x5C);
  ASSERT_EQ(zntTcpStartXfer(link_), STATUS_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return unit_->streaming(); }));
  link_.setTimeouts({.connect = 5000, .transaction = 3000, .flashCommit = 3000});
  unit_->setReplyDelay(1200ms);
  EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0x5C);
  EXPECT_TRUE(link_.online()) << "a late answer within the time-out dropped the link";
  unit_->setReplyDelay(0ms);

  unit_->setFault(sim::NetworkUnitFault::StopAnswering);
  const auto before = unit_->requests().size();
  const test_support::HostStopwatch waited;
  EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0);
  EXPECT_FALSE(link_.online());
  EXPECT_GE(waited.elapsed(), 3000ms) << "failed before its time";
  EXPECT_LT(waited.elapsed(), 5000ms) << "the drop waited on the silent unit once more";
  ASSERT_TRUE(WaitUntil([&] { return unit_->requests().size() >= before + 2; })) << "the drop sent no stop";
  EXPECT_EQ(unit_->requests().back().command, netcmd::kStopAcq);
}

// A caller's request is bound by silence, not by its length: a request of
// many exchanges, each answered well within the time-out, goes on past it;
// one the unit stops answering fails one time-out after its last answer.
TEST_F(NetLinkTest, ACallersRequestGoesOnWhileItsExchangesAreAnswered) {
  attach();
  link_.setTimeouts({.connect = 5000, .transaction = 1000, .flashCommit = 5000});
  unit_->setRegister(readAddress(readWord(13)), 0x5C);
  unit_->setReplyDelay(200ms);  // each answer well within the 1-s time-out
  const test_support::HostStopwatch waited;
  std::vector<std::uint8_t> values;
  {
    const NetCallerBound bound(link_.timeouts().transaction);
    while (waited.elapsed() < 2500ms) values.push_back(zntTcpRead(link_, readWord(13)));
    EXPECT_TRUE(link_.online()) << "a request that made progress was cut at the time-out";
    EXPECT_EQ(values.back(), 0x5C);
    unit_->setFault(sim::NetworkUnitFault::StopAnswering);
    const test_support::HostStopwatch silent;
    EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0);
    EXPECT_LT(silent.elapsed(), 3000ms) << "the silent unit held its caller beyond the time-out";
  }
  EXPECT_FALSE(link_.online());
  EXPECT_GE(values.size(), 5u);
}

// A bound that counts everything (a disarm the client handed over) ends
// its exchanges together, answered or not.
TEST_F(NetLinkTest, ABoundOverEverythingEndsASlowUnitsExchangesTogether) {
  attach();
  unit_->setRegister(readAddress(readWord(13)), 0x5C);
  unit_->setReplyDelay(600ms);  // each answer well within the 5-s time-out
  const test_support::HostStopwatch waited;
  std::vector<std::uint8_t> values;
  {
    const NetCallerBound bound(1500, NetCallerBound::Counts::Everything);
    for (int i = 0; i < 6; ++i) values.push_back(zntTcpRead(link_, readWord(13)));
  }
  EXPECT_LT(waited.elapsed(), 3500ms) << "the exchanges outlived their common bound";
  EXPECT_FALSE(link_.online());
  EXPECT_EQ(values.front(), 0x5C);
  EXPECT_EQ(values.back(), 0) << "the exchange past the bound was answered";
}

// A request its caller gave up (its thread marked, as by a progress
// window's Cancel) ends at its next slice of waiting on a late unit, as
// cancelled, long before the unit answers, and drops the link; on that
// thread nothing more goes out, but a close is no request given up: its
// queued writes reach the unit. The unit is then as usable as before.
TEST_F(NetLinkTest, AGivenUpExchangeEndsAtOnceAndACloseStillReachesTheUnit) {
  attach();
  link_.setTimeouts({.connect = 5000, .transaction = 60'000, .flashCommit = 60'000});
  // Thirty slices of the link's waiting; the unit, serving one connection,
  // takes the next only after.
  unit_->setReplyDelay(3s);
  std::atomic<bool> givenUp{false};
  NTSTATUS status = STATUS_SUCCESS;
  const std::size_t answered = unit_->answerBytesSent();
  std::size_t answeredAtEnd = 0;
  const std::size_t received = unit_->requestsReceived();
  std::thread caller([&] {
    const kernel::CancellableRequests marked(givenUp);
    NetSubCommand sub = netRegRead(0x15);
    NetRequest request{.super = netPassThrough(1), .subs = &sub, .subCount = 1, .transFlags = 3};
    status = link_.sendZntCmd(request);
    answeredAtEnd = unit_->answerBytesSent();
  });
  EXPECT_TRUE(WaitUntil([&] { return unit_->requestsReceived() > received; })) << "the request never went out";
  givenUp = true;
  caller.join();
  EXPECT_EQ(status, STATUS_CANCELLED);
  EXPECT_EQ(answeredAtEnd, answered) << "the exchange waited for the unit's answer";
  EXPECT_FALSE(link_.online());
  EXPECT_NE(ringText(log_).find("went offline, setting protocol to ppNone"), std::string::npos);

  unit_->setReplyDelay(0ms);
  unit_->setRegister(0x15, 0x99);
  ASSERT_TRUE(zntTcpAttach(link_, kernel::kLoopback, kPair));
  {
    const kernel::CancellableRequests marked(givenUp);
    const std::size_t before = unit_->requestsReceived();
    EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0);
    EXPECT_EQ(unit_->requestsReceived(), before) << "a request went out for a caller that gave up";
  }
  ASSERT_TRUE(zntTcpAttach(link_, kernel::kLoopback, kPair));
  EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0x99) << "the unit is not usable after a request given up";
  zntTcpWrite(link_, writeWord(13), 0xA5);
  {
    const kernel::CancellableRequests marked(givenUp);
    zntTcpDetach(link_);
  }
  EXPECT_FALSE(link_.online());
  EXPECT_EQ(unit_->registerValue(0x15), 0xA5) << "the close's writes did not reach the unit";
}

TEST_F(NetLinkTest, DisconnectStopsTheStreamFirst) {
  attach();
  ASSERT_EQ(zntTcpStartXfer(link_), STATUS_SUCCESS);
  ASSERT_TRUE(link_.streaming());
  zntTcpDetach(link_);
  EXPECT_FALSE(link_.online());
  ASSERT_FALSE(unit_->requests().empty());
  EXPECT_EQ(unit_->requests().back().command, netcmd::kStopAcq);
  EXPECT_TRUE(WaitUntil([&] { return !unit_->streaming(); }));
  zntTcpDetach(link_);
  EXPECT_NE(ringText(log_).find("ioctlDisconnect: ERROR...Already offline"), std::string::npos);
}

TEST_F(NetLinkTest, ModeSevenRunsThroughTheLinkOperations) {
  startUnit();
  LinkContext link;
  KeInitializeMutex(&link.transportMutex, 0);
  link.log = &log_;
  link.ipv4Address = 0x0100007F;  // 127.0.0.1 as the registry keeps it
  link.portPairIndex = kPair;
  NetLink net(link.transportMutex, &log_);
  net.setBasePort(base_);
  net.setTimeouts(link_.timeouts());
  installNetworkLink(link, net);

  ASSERT_EQ(vyxProtocol(link, protocol::kNetwork), protocol::kNetwork);
  EXPECT_TRUE(net.online());
  linkWriteRegister(link, 13, 0xC3);
  EXPECT_EQ(linkReadRegister(link, 13), 0xC3);
  std::array<std::uint16_t, 3> samples{};
  unit_->setFifoStart(7);
  linkReadFifo(link, samples);
  EXPECT_EQ(samples, (std::array<std::uint16_t, 3>{7, 8, 9}));
  EXPECT_TRUE(linkOnlineTest(link, false));

  // A failed transaction drops the link to mode 0, which disconnects.
  unit_->setFault(sim::NetworkUnitFault::DropConnection);
  EXPECT_EQ(linkReadRegister(link, 13), 0);
  EXPECT_EQ(link.online, protocol::kNone);
  EXPECT_EQ(link.protocol, protocol::kNone);
  EXPECT_FALSE(net.online());
  EXPECT_EQ(linkReadRegister(link, 13), 0);  // mode 0 now

  unit_->setFault(sim::NetworkUnitFault::None);
  ASSERT_EQ(vyxProtocol(link, protocol::kNetwork), protocol::kNetwork);
  EXPECT_EQ(linkReadRegister(link, 13), 0xC3);
  vyxProtocol(link, protocol::kNone);
  EXPECT_FALSE(net.online());
}

// A response that cannot fit the receive buffer is refused and drops the
// link; the link's own FIFO reads are cut to pieces that fit.
TEST_F(NetLinkTest, AFrameBeyondTheReceiveBufferDropsTheLink) {
  attach();
  unit_->setFifoStart(0);
  std::vector<std::uint16_t> samples(20'000);
  zntTcpReadFifo(link_, static_cast<std::uint32_t>(samples.size()), samples.data());
  for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], i) << i;
  EXPECT_EQ(requestSizes(), (std::vector<std::size_t>{1, 1, 1}));

  std::vector<std::uint8_t> room(2 * 9'000);
  NetSubCommand sub = netFifoRead(static_cast<std::uint16_t>(room.size()));
  NetRequest request{.super = netPassThrough(1), .subs = &sub, .subCount = 1, .data = room.data(),
                     .dataLength = static_cast<std::uint32_t>(room.size()), .transFlags = 3};
  EXPECT_FALSE(NT_SUCCESS(link_.sendZntCmd(request)));
  EXPECT_FALSE(link_.online());
  EXPECT_NE(ringText(log_).find("response larger than the receive buffer"), std::string::npos);
}

// A unit that stalls in the middle of a streamed frame: the status poll of
// the event step answers at once with nothing and leaves the transport free
// for requests; the frame completes later, or fails the poll after the
// transaction's time-out.
TEST_F(NetLinkTest, APollNeverWaitsForAStalledFrameWithTheTransportHeld) {
  attach();
  ASSERT_EQ(zntTcpStartXfer(link_), STATUS_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return unit_->streaming(); }));
  std::vector<std::uint16_t> sent(64, 0x0A0A);
  ASSERT_TRUE(unit_->sendFramePart(sent, 0, 20));  // header, super command, 4 of 128 data bytes

  // A poll that waited for the frame would run into the transaction's
  // time-out and take the link offline.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(zntTcpGetXferStatus(link_, nullptr), 0u);
  EXPECT_TRUE(link_.online()) << "a poll waited for the frame";
  unit_->setRegister(0x15, 0x5C);
  EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0x5C) << "requests run meanwhile";

  ASSERT_TRUE(unit_->sendRestOfFrame());
  std::uint32_t available = 0;
  ASSERT_TRUE(WaitUntil([&] { return (available = zntTcpGetXferStatus(link_, nullptr)) != 0; }));
  EXPECT_EQ(available, 64u);
  std::vector<std::uint16_t> got(64);
  EXPECT_EQ(zntTcpGetXferData(link_, 64, got.data()), 64u);
  EXPECT_EQ(got, sent);

  // Never finished: the poll fails once the transaction's time-out has passed.
  link_.setTimeouts(kShort);
  ASSERT_TRUE(unit_->sendFramePart(sent, 0, 10));
  ringText(log_);
  ASSERT_TRUE(WaitUntil([&] {
    zntTcpGetXferStatus(link_, nullptr);
    return !link_.online();
  }));
  EXPECT_NE(ringText(log_).find("frame unfinished after"), std::string::npos);
}

// The drop that follows a failed transaction may itself run transactions
// that fail (a stop sent to a unit that has gone): they start no second drop.
TEST_F(NetLinkTest, AFailureDuringTheDropStartsNoSecondDrop) {
  attach();
  int drops = 0;
  link_.setOfflineHandler([&] {
    ++drops;
    EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0);  // fails as well
    link_.ioctlDisconnect();
  });
  unit_->setFault(sim::NetworkUnitFault::DropConnection);
  EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0);
  EXPECT_EQ(drops, 1);
  EXPECT_FALSE(link_.online());
  // The guard is down again: the next failure drops the link once more.
  unit_->setFault(sim::NetworkUnitFault::None);
  ASSERT_TRUE(zntTcpAttach(link_, kernel::kLoopback, kPair));
  unit_->setFault(sim::NetworkUnitFault::WrongNumber);
  EXPECT_EQ(zntTcpRead(link_, readWord(13)), 0);
  EXPECT_EQ(drops, 2);
}

// The end of a request sends what waits in the queue, in one request.
TEST_F(NetLinkTest, FlushingAtTheEndOfARequestSendsTheQueuedWrites) {
  attach();
  EXPECT_EQ(link_.flushQueued(), STATUS_SUCCESS);
  EXPECT_TRUE(unit_->requests().empty()) << "nothing queued, nothing sent";
  zntTcpWrite(link_, writeWord(13), 0x11);
  zntTcpWrite(link_, writeWord(14), 0x22);
  EXPECT_EQ(link_.flushQueued(), STATUS_SUCCESS);
  EXPECT_EQ(requestSizes(), (std::vector<std::size_t>{2}));
  EXPECT_EQ(unit_->registerValue(0x16), 0x22);
  unit_->setFault(sim::NetworkUnitFault::DropConnection);
  zntTcpWrite(link_, writeWord(13), 0x33);
  EXPECT_FALSE(NT_SUCCESS(link_.flushQueued()));
  EXPECT_FALSE(link_.online());
}

// The serial EEPROM behind register 7, driven a line at a time as the
// host's two-wire code does before it reads bytes.
class TwoWireHost {
 public:
  explicit TwoWireHost(NetLink& link) : link_(link) {}
  std::uint8_t shadow = 0xC0;  // both lines released

  void set(bool clock, bool data) {
    shadow = static_cast<std::uint8_t>((shadow & 0x3F) | (clock ? 0x80 : 0) | (data ? 0x40 : 0));
    zntTcpWrite(link_, writeWord(7), shadow);
  }
  void start() {
    set(true, true);
    set(true, false);
    set(false, false);
  }
  void stop() {
    set(false, false);
    set(true, false);
    set(true, true);
  }
  // True when the device acknowledged.
  bool send(std::uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool data = (byte >> bit) & 1;
      set(false, data);
      set(true, data);
      set(false, data);
    }
    set(false, true);
    set(true, true);
    const bool acknowledged = (zntTcpRead(link_, readWord(7)) & 0x40) == 0;
    set(false, true);
    return acknowledged;
  }

 private:
  NetLink& link_;
};

TEST_F(NetLinkTest, TheLinkTestPassesOnAUnitAndFailsWithoutOne) {
  attach();
  EXPECT_EQ(tcpTestComm(link_), 0);
  const auto requests = unit_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].subTypes, (std::vector<std::uint8_t>{2, 1, 2, 2, 2}));
  EXPECT_EQ(tcpTestComm(link_), 0);  // the flush answer was taken: it runs again
  unit_->setFault(sim::NetworkUnitFault::DropConnection);
  EXPECT_EQ(tcpTestComm(link_), 1);
  EXPECT_FALSE(link_.online());
}

TEST_F(NetLinkTest, EepromBytesAreReadOneProgramEach) {
  attach();
  const std::array<std::uint8_t, 3> stored = {0xA5, 0x3C, 0x81};
  unit_->loadEeprom(0x2F0, stored);  // block 2, address 0xF0
  TwoWireHost host(link_);
  host.start();
  ASSERT_TRUE(host.send(0xA0 | 0x04));
  ASSERT_TRUE(host.send(0xF0));
  host.start();
  ASSERT_TRUE(host.send(0xA1 | 0x04));
  const std::size_t before = unit_->requests().size();
  std::array<std::uint8_t, 3> read{};
  for (std::size_t i = 0; i < read.size(); ++i) read[i] = tcpEepromReadByte(link_, host.shadow, i + 1 < read.size());
  EXPECT_EQ(read, stored);
  EXPECT_EQ(unit_->requests().size(), before + 3);  // one transaction a byte
  EXPECT_EQ(host.shadow, 0x40);                     // clock low, data released: no acknowledge on the last
  host.stop();
}

}  // namespace
}  // namespace drivers::common
