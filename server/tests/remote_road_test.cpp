// The devices of another computer, on loopback: a second registry and
// simulated machine play "\\OTHER", served by the quendo-server daemon in a
// process of its own; this test process is the client whose model reaches
// them through its remote-device gateway.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "other_computer.h"
#include "remote/greeting.h"
#include "remote/hardware_calls.h"
#include "registry/reg_helpers.h"
#include "remote/secure_channel.h"
#include "remote/settings.h"
#include "remote_road_fixture.h"
#include "tcp_relay.h"

namespace {

using devices_test::Missing;
using devices_test::TakeErrorText;
using devices_test::WaitFor;
using remote_test::ConfigureComputer;
using remote_test::RemoteRoadTest;
using remote_test::Text;

// The list is fetched twice through the same helper, once naming the other computer and once with
// the computer argument missing, which means this one. Only the first call asks for the computer's
// name, so a list served from the wrong machine would show there even though both lists hold the
// same names.
TEST_F(RemoteRoadTest, TheOtherComputersInstalledDevicesAreListedUnderItsName) {
  std::u16string computer;
  const std::vector<std::u16string> theirs = InstalledNames(Text(u"\\\\OTHER"), &computer);
  EXPECT_EQ(computer, u"\\\\OTHER");
  EXPECT_FALSE(theirs.empty());
  // Both machines run the same default store.
  EXPECT_EQ(theirs, InstalledNames(Missing()));
}

TEST_F(RemoteRoadTest, ATwoInputRunOnTheOtherComputerEqualsALocalRun) {
  const std::vector<float> local = RunTwoInputs(Missing());
  const std::vector<float> remote = RunTwoInputs(Text(u"\\\\OTHER"));
  // 1000 scans of two inputs make 2000 values.
  ASSERT_EQ(local.size(), 2000u);
  // The board's default levels: channel 0 reads 0x4000 (+5 V on -10..10 V).
  EXPECT_NEAR(remote[0], 5.0f, 0.01f);
  // Vector equality is exact and covers the length too, so a lost scan, swapped inputs or a
  // rounding difference on the way would each fail here.
  EXPECT_EQ(remote, local);
}

// Two acquisitions in this one process compete for the same remote board. Adding it by name
// succeeds for both; it is the manual lock that only one of them can hold.
TEST_F(RemoteRoadTest, ADeviceOpenedRemotelyIsLockedThereAndOnlyThere) {
  CComPtr<IDevice> first = AddOstrane(acq_, Text(u"OTHER"));
  ASSERT_EQ(first->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  CComPtr<IAcq> second;
  ASSERT_EQ(system_->Add(&second), S_OK);
  CComPtr<IDevice> rival = AddOstrane(second, Text(u"OTHER"));
  EXPECT_TRUE(FAILED(rival->put_ManualLock(VARIANT_TRUE)));
  // Takes away the error text the expected failure left, so that a later message cannot show it.
  TakeErrorText();
  // This computer's board of the same name is another board.
  CComPtr<IDevice> here = AddOstrane(second, Missing());
  EXPECT_EQ(here->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  EXPECT_EQ(here->put_ManualLock(VARIANT_FALSE), S_OK);
  ASSERT_EQ(first->put_ManualLock(VARIANT_FALSE), S_OK);
  // The same call that failed above succeeds once the first holder lets go, which ties that
  // failure to the lock.
  EXPECT_EQ(rival->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  EXPECT_EQ(rival->put_ManualLock(VARIANT_FALSE), S_OK);
}

TEST_F(RemoteRoadTest, ClientsWithoutTheSecretAreRefusedBeforeAnyDeviceCall) {
  const std::filesystem::path wrong = folder_ / "wrong.key";
  // Creates a readable secret that is not the server's, so this case gets as far as
  // authentication. The other case names a file that is not there and fails on reading it.
  ASSERT_TRUE(remote::ReadOrCreateSecret(wrong).secret);
  ConfigureComputer("WRONG", other_->port(), wrong);
  ConfigureComputer("NOSECRET", other_->port(), folder_ / "missing.key");
  struct Case {
    const char16_t* computer;
    const char* text;
  } cases[] = {{u"WRONG", "authentication failed"}, {u"NOSECRET", "does not exist"}};
  // Both cases give the same HRESULT; only the error text tells which check refused them.
  for (const Case& c : cases) {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices_->AddByName(CComBSTR(ostrane_), Text(c.computer), &device), E_ACCESSDENIED);
    EXPECT_NE(TakeErrorText().find(c.text), std::string::npos) << c.text;
  }

  // A peer that skips the handshake and sends an open request in the clear
  // is cut off without an answer.
  remote::FrameWriter open;
  open.U32(1);
  // Narrows each UTF-16 unit to one char, which keeps the name intact only while it is plain
  // ASCII.
  open.Text(std::string(ostrane_.begin(), ostrane_.end()));
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(other_->port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The header carries the real call and the true payload length, so the missing handshake is what
  // sets this request apart from a proper one.
  const auto header = remote::EncodeHeader(static_cast<std::uint8_t>(remote::Op::kOpen),
                                           static_cast<std::uint32_t>(open.bytes().size()));
  ::send(fd, header.data(), header.size(), MSG_NOSIGNAL);
  ::send(fd, open.bytes().data(), open.bytes().size(), MSG_NOSIGNAL);
  std::vector<char> answer;
  char buffer[256];
  // Reads until the peer closes (0) or the connection fails (-1).
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.insert(answer.end(), buffer, buffer + n);
  ::close(fd);
  // The answer need not be empty, since a TLS alert may arrive before the close. Only bytes that
  // start with the frame magic "QV" count as a reply.
  EXPECT_FALSE(answer.size() >= 2 && answer[0] == 'Q' && answer[1] == 'V') << "a frame came back";

  // No device was opened by any of them.
  CComPtr<IDevice> device = AddOstrane(acq_, Text(u"OTHER"));
  EXPECT_EQ(device->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  EXPECT_EQ(device->put_ManualLock(VARIANT_FALSE), S_OK);
}

TEST_F(RemoteRoadTest, AMalformedOrOversizedFrameClosesOnlyThatConnection) {
  // A client connected before the bad ones.
  CComPtr<IDevice> device = AddOstrane(acq_, Text(u"OTHER"));
  const remote::SecretResult secret = remote::ReadSecret(other_->secretFile());
  ASSERT_TRUE(secret.secret) << secret.error;
  // The announced length is passed apart from the payload, so a header can promise more than is
  // sent.
  auto frame = [](std::uint8_t kind, std::vector<std::uint8_t> payload, std::uint32_t announced) {
    const auto header = remote::EncodeHeader(kind, announced);
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
  };
  const std::uint8_t open = static_cast<std::uint8_t>(remote::Op::kOpen);
  // The oversized case sends a header alone, one byte over the limit, so it must be refused
  // without waiting for a payload. The magic case is spelled out by hand because frame() would
  // write the right magic. The long name announces its true 9 bytes (4 + 4 + 1), but the length
  // inside, 200, has just one character behind it. The last case adds a stray fifth byte after a
  // four-byte value.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"oversized", frame(open, {}, remote::kMaxPayloadBytes + 1)},
      {"not our magic", {'X', 'Y', 1, open, 0, 0, 0, 0}},
      {"unknown call", frame(0x7F, {}, 0)},
      {"a name longer than its payload", frame(open, {1, 0, 0, 0, 200, 0, 0, 0, 'O'}, 9)},
      {"a payload that runs on", frame(static_cast<std::uint8_t>(remote::Op::kGetDeviceCount), {1, 0, 0, 0, 9}, 5)},
  };
  // Each case needs a connection of its own, because the server closes the one before. All of them
  // authenticate first, so the bad frame is what ends them.
  for (const Case& c : cases) {
    std::string error;
    auto channel = remote::SecureChannel::Connect("127.0.0.1", other_->port(), *secret.secret,
                                                  remote::Strictness::kStandard, &error);
    ASSERT_TRUE(channel) << error;
    // The greeting is taken off the channel first, so that the read below waits for an answer to
    // the bad frame.
    ASSERT_TRUE(remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error)) << error;
    channel->SendRaw(c.bytes);
    std::vector<std::uint8_t> reply;
    EXPECT_THROW(channel->ReceiveFrame(reply), remote::ChannelClosed) << c.what;
  }
  // The earlier connection is served still.
  EXPECT_EQ(device->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  EXPECT_EQ(device->put_ManualLock(VARIANT_FALSE), S_OK);
}

TEST_F(RemoteRoadTest, ADroppedConnectionEndsTheRunAbortedAndFreesTheDeviceThere) {
  // The relay stands between client and server, so the connection can be cut while both processes
  // keep running.
  remote_test::TcpRelay relay(other_->port());
  ConfigureComputer("RELAYED", relay.port(), other_->secretFile());
  CComPtr<IDevice> device = AddOstrane(acq_, Text(u"RELAYED"));
  ASSERT_TRUE(device);
  AddTwoInputs(device);
  ASSERT_EQ(config_->put_ScanRate(10000.0f), S_OK);
  // At 10 kHz this many scans would take 10,000 seconds, so the run cannot complete by itself
  // before the cut.
  ASSERT_EQ(config_->put_ScanCount(100000000), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  // Waits until data has come across, so the cut hits a run in progress.
  ASSERT_TRUE(WaitFor([&] { return Available() >= 10; }));
  relay.Cut();
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  EXPECT_EQ(Completion(), acsAborted);
  HRESULT error = S_OK;
  ASSERT_EQ(device.As<_IIntDevice>()->get_InternalError(&error), S_OK);
  EXPECT_EQ(error, VYX_E_TRANSFER);
  // The server let the board go when the connection ended.
  CComPtr<IAcq> next;
  ASSERT_EQ(system_->Add(&next), S_OK);
  CComPtr<IDevice> again = AddOstrane(next, Text(u"OTHER"));
  ASSERT_TRUE(again);
  // The server may notice the lost connection a little later, so the lock is tried repeatedly.
  // Each failed try leaves an error object, which is cleared here.
  EXPECT_TRUE(WaitFor([&] {
    const bool locked = SUCCEEDED(again->put_ManualLock(VARIANT_TRUE));
    SetErrorInfo(0, nullptr);
    return locked;
  }));
  EXPECT_EQ(again->put_ManualLock(VARIANT_FALSE), S_OK);
}

TEST_F(RemoteRoadTest, HighSecurityNeedsAConfiguredSecretAndAnEphemeralKeyExchange) {
  ASSERT_EQ(system_->put_HighSecurityEnabled(VARIANT_TRUE), S_OK);
  // This entry is written by hand with an address and a port but no secret, which high security
  // does not accept.
  const std::string key = std::string(remote::kComputersKey) + "\\DEFAULTKEY";
  registry::WriteString(HKEY_LOCAL_MACHINE, key, "Address", "127.0.0.1");
  registry::WriteDword(HKEY_LOCAL_MACHINE, key, "Port", other_->port());
  CComPtr<IDevice> device;
  EXPECT_EQ(devices_->AddByName(CComBSTR(ostrane_), Text(u"DEFAULTKEY"), &device), E_ACCESSDENIED);
  EXPECT_NE(TakeErrorText().find("HighSecurityEnabled"), std::string::npos);
  // With its own secret configured the computer is reached, over TLS 1.3
  // with an ephemeral key exchange.
  EXPECT_EQ(InstalledNames(Text(u"OTHER")), InstalledNames(Missing()));
  const remote::SecretResult secret = remote::ReadSecret(other_->secretFile());
  ASSERT_TRUE(secret.secret);
  std::string error;
  // Connects directly with the same secret, because the channel can then be asked which key
  // exchange it used.
  auto channel = remote::SecureChannel::Connect("127.0.0.1", other_->port(), *secret.secret,
                                                remote::Strictness::kHigh, &error);
  ASSERT_TRUE(channel) << error;
  EXPECT_EQ(channel->KeyExchange(), "ECDHE-PSK");
}

// The other computer's runtime folder is not private: its server says so
// when it starts, and an open there fails with that folder named, not this
// computer's.
TEST_F(RemoteRoadTest, AnOpenWithoutLocksThereSaysWhyAndTheServerSaidSoAtStart) {
  // The folder is reported at start, so the server is stopped, the folder changed, and the server
  // started again.
  other_->Stop();
  const std::filesystem::path theirs = folder_ / "other" / "quendo";
  std::filesystem::create_directories(theirs);
  // Sets mode 0740: the group's read bit alone makes the folder fail the 0700 rule.
  std::filesystem::permissions(theirs, std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
  ASSERT_TRUE(other_->Start(launcher_)) << other_->error();
  const std::string reason = "no private runtime folder: " + theirs.string() +
                             " is not a private folder of this user (mode 0700, not a link)";
  EXPECT_NE(other_->Log().find("quendo: no client can open a device of this computer: " + reason),
            std::string::npos)
      << other_->Log();
  // Adding the device still succeeds; the refusal comes with the lock, which is what opens the
  // board there.
  CComPtr<IDevice> device = AddOstrane(acq_, Text(u"OTHER"));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->put_ManualLock(VARIANT_TRUE), VYX_E_HARDWARE_CALL);
  EXPECT_EQ(TakeErrorText(), "The device cannot be opened: cross-process locks are unavailable: " + reason + ".");
}

}  // namespace
