#include "drivers/common/net/net_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "drivers/common/net/net_subcommand_queue.h"

namespace drivers::common {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(NetFrame, RequestIsLaidOutBigEndianFieldByField) {
  const NetSubCommand subs[] = {netRegWrite(0x15, 0xA5), netRegRead(0x21, 0x0F, 0x03, 0x1234), netFifoWrite(3),
                                netDmWrite(0x3FFE, 0xBEEF), netPmWrite(0x0102, 0xAABBCCDD)};
  const Bytes data = {0xD0, 0xD1, 0xD2};
  const Bytes frame = encodeNetFrame(NetDirection::Request, 0x01020304, netPassThrough(5), subs, data);
  const Bytes expected = {
      0x80, 0x00, 0x00, 0x3B, 0x01, 0x02, 0x03, 0x04,  // header: request, 59 bytes, number
      0x02, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // pass-through of 5
      0x01, 0x00, 0x15, 0xA5, 0x00, 0x00, 0x00, 0x00,  // register write
      0x02, 0x00, 0x21, 0x00, 0x0F, 0x03, 0x12, 0x34,  // register read with a wait
      0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // FIFO write of 3 bytes
      0x10, 0x00, 0x3F, 0xFE, 0x00, 0x00, 0xBE, 0xEF,  // data-memory write
      0x30, 0x00, 0x01, 0x02, 0x00, 0xBB, 0xCC, 0xDD,  // program-memory write, 24 bits
      0xD0, 0xD1, 0xD2};
  EXPECT_EQ(frame, expected);

  const NetHeader header = decodeNetHeader(std::span<const std::uint8_t, kNetHeaderSize>(frame.data(), 8));
  EXPECT_EQ(header.type, kNetFrameRequest);
  EXPECT_EQ(header.length, 59);
  EXPECT_EQ(header.number, 0x01020304u);
  NetFrameView view;
  ASSERT_EQ(parseNetFrame(frame, NetDirection::Request, view), NetFrameError::None);
  ASSERT_EQ(view.subs.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(view.subs[i], subs[i]) << i;
  EXPECT_EQ(view.subs[1].waitCount(), 0x1234);
  EXPECT_EQ(view.subs[3].dmValue(), 0xBEEF);
  EXPECT_EQ(view.subs[4].pmValue(), 0xBBCCDDu);
  EXPECT_EQ(view.dataOffset, 56u);
  EXPECT_EQ(view.dataLength, 3u);
}

TEST(NetFrame, SuperCommandFieldsTravelBigEndian) {
  const Bytes flash =
      encodeNetFrame(NetDirection::Request, 7, netFlash(netcmd::kFlashCommit, 0x5A, 0x00012345), {}, {});
  EXPECT_EQ(flash, (Bytes{0x80, 0, 0, 16, 0, 0, 0, 7, 0x08, 0x00, 0x5A, 0x00, 0x00, 0x01, 0x23, 0x45}));

  const Bytes samples(512, 0x11);
  const Bytes acq = encodeNetFrame(NetDirection::Response, 9, netAcqData(0x0A0B0C, 512, 0x42, 0x07), {}, samples);
  ASSERT_EQ(acq.size(), 528u);
  EXPECT_EQ(Bytes(acq.begin(), acq.begin() + 16),
            (Bytes{0x40, 0, 0x02, 0x10, 0, 0, 0, 9, 0x05, 0x0A, 0x0B, 0x0C, 0x02, 0x00, 0x42, 0x07}));
  NetFrameView view;
  ASSERT_EQ(parseNetFrame(acq, NetDirection::Response, view), NetFrameError::None);
  EXPECT_EQ(view.super.acqBufferRemaining(), 0x0A0B0Cu);
  EXPECT_EQ(view.super.acqCount(), 512);
  EXPECT_EQ(view.super.acqIntId(), 0x42);
  EXPECT_EQ(view.dataLength, 512u);
}

TEST(NetFrame, DataLengthFollowsTheDirection) {
  const NetSubCommand subs[] = {netFifoRead(10), netFifoWrite(4)};
  const auto pass = netPassThrough(2);
  EXPECT_EQ(netDataLength(NetDirection::Request, pass, subs), 4u);
  EXPECT_EQ(netDataLength(NetDirection::Response, pass, subs), 10u);
  const auto write = netFlash(netcmd::kFlashWrite, 0, 1008);
  EXPECT_EQ(netDataLength(NetDirection::Request, write, {}), 1008u);
  EXPECT_EQ(netDataLength(NetDirection::Response, write, {}), 0u);
  const auto read = netFlash(netcmd::kFlashRead, 0, 100);
  EXPECT_EQ(netDataLength(NetDirection::Request, read, {}), 0u);
  EXPECT_EQ(netDataLength(NetDirection::Response, read, {}), 100u);
  // Data that does not match the fields is not framed.
  EXPECT_TRUE(encodeNetFrame(NetDirection::Request, 0, write, {}, Bytes(10)).empty());
}

TEST(NetFrame, MalformedResponsesAreRefusedInOrder) {
  struct Case {
    const char* what;
    Bytes frame;
    NetFrameError error;
  };
  const Case cases[] = {
      {"shorter than the fields", {0x40, 0, 0, 12, 0, 0, 0, 0, 2, 0, 0, 0}, NetFrameError::TooShort},
      {"24 bytes announcing two sub commands",
       {0x40, 0, 0, 24, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0},
       NetFrameError::TooFewForSubs},
      {"data beyond what the fields announce",
       {0x40, 0, 0, 17, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0xEE},
       NetFrameError::LengthMismatch},
  };
  for (const auto& c : cases) {
    NetFrameView view;
    EXPECT_EQ(parseNetFrame(c.frame, NetDirection::Response, view), c.error) << c.what;
  }
  const NetHeader header{kNetFrameResponse, 16, 5};
  EXPECT_EQ(checkNetHeader(header, kNetFrameResponse, 5), NetFrameError::None);
  EXPECT_EQ(checkNetHeader(header, kNetFrameResponse, 6), NetFrameError::WrongNumber);
  EXPECT_EQ(checkNetHeader({kNetFrameRequest, 16, 5}, kNetFrameResponse, 5), NetFrameError::WrongType);
  EXPECT_EQ(netFrameErrorText(NetFrameError::WrongType),
            "ReadTransaction: ERROR...first character of response must be 0x40");
}

// An answer must answer the request it follows: well-formed frames that
// answer another request are refused.
TEST(NetFrame, AnswersAreCheckedAgainstTheirRequest) {
  const std::vector<NetSubCommand> asked = {netRegWrite(0x15, 0xA5), netRegRead(0x16), netFifoRead(8),
                                            netDmRead(0x3FFF)};
  const auto answer = [](const NetSuperCommand& super, std::vector<NetSubCommand> subs) {
    NetFrameView view{.super = super, .subs = std::move(subs)};
    view.dataLength = netDataLength(NetDirection::Response, view.super, view.subs);
    return view;
  };
  const auto with = [&](std::size_t i, const NetSubCommand& sub) {
    std::vector<NetSubCommand> subs = asked;
    subs[i] = sub;
    return subs;
  };
  std::vector<NetSubCommand> valued = asked;  // the unit fills in what it read
  valued[1].setByte(3, 0x5C);
  valued[3].setBe16(6, 0xBEEF);
  const NetSuperCommand program = netPassThrough(4);
  const NetSuperCommand flashRead = netFlash(netcmd::kFlashRead, 0, 1008);
  NetSuperCommand refused = netFlash(netcmd::kFlashRead, 0, 0);
  refused.setByte(1, kNetFlashRefused);
  struct Case {
    const char* what;
    NetSuperCommand super;
    std::vector<NetSubCommand> subs;
    NetFrameView answer;
    NetFrameError error;
  };
  const Case cases[] = {
      {"the answer", program, asked, answer(program, valued), NetFrameError::None},
      {"another super command", program, asked, answer(netSuper(netcmd::kStopAcq), {}), NetFrameError::WrongCommand},
      {"no sub commands", program, asked, answer(netPassThrough(0), {}), NetFrameError::WrongSubCount},
      {"one sub command less", program, asked, answer(netPassThrough(3), {asked.begin(), asked.end() - 1}),
       NetFrameError::WrongSubCount},
      {"a read answered as a write", program, asked, answer(program, with(1, netRegWrite(0x16, 0x5C))),
       NetFrameError::WrongSubCommand},
      {"another register", program, asked, answer(program, with(1, netRegRead(0x17))),
       NetFrameError::WrongSubCommand},
      {"a short FIFO read", program, asked, answer(program, with(2, netFifoRead(4))), NetFrameError::WrongSubCommand},
      {"another memory address", program, asked, answer(program, with(3, netDmRead(0x3FFE))),
       NetFrameError::WrongSubCommand},
      {"a short flash read", flashRead, {}, answer(netFlash(netcmd::kFlashRead, 0, 500), {}),
       NetFrameError::WrongDataLength},
      {"a refused flash read", flashRead, {}, answer(refused, {}), NetFrameError::None},
  };
  for (const auto& c : cases) EXPECT_EQ(checkNetAnswer(c.super, c.subs, c.answer), c.error) << c.what;
}

TEST(NetSubCommandQueue, HoldsOneTypeUpTo126) {
  NetSubCommandQueue queue;
  const NetSubCommand write = netRegWrite(0x11, 1);
  for (std::size_t i = 0; i < kNetSubCommandQueueSize; ++i) {
    ASSERT_FALSE(queue.mustSendBefore(netcmd::kLptPassThrough, 1)) << i;
    ASSERT_TRUE(queue.append(netcmd::kLptPassThrough, {&write, 1}));
  }
  EXPECT_EQ(queue.size(), 126u);
  // The 127th must wait until the queue has gone.
  EXPECT_TRUE(queue.mustSendBefore(netcmd::kLptPassThrough, 1));
  EXPECT_FALSE(queue.append(netcmd::kLptPassThrough, {&write, 1}));
  EXPECT_EQ(queue.size(), 126u);
  queue.clear();
  ASSERT_TRUE(queue.append(netcmd::kLptPassThrough, {&write, 1}));
  // Another super-command type sends the queue first.
  EXPECT_TRUE(queue.mustSendBefore(netcmd::kFlashWrite, 1));
  EXPECT_FALSE(queue.mustSendBefore(netcmd::kLptPassThrough, 125));
  EXPECT_TRUE(queue.mustSendBefore(netcmd::kLptPassThrough, 126));
}

}  // namespace
}  // namespace drivers::common
