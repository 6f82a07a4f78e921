// What counts as a peer's whole ClientHello: a well-formed ClientHello
// message, however its records split it, and nothing less.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "client_hello.h"
#include "client_hellos.h"
#include "retried_hello.h"

namespace {

using server::Hello;
using Bytes = std::vector<std::uint8_t>;

// The first flight of a GnuTLS client, as the server would read it.
Bytes RealClientHello() { return remote_test::GnutlsClientHello("NORMAL:-KX-ALL:+ECDHE-PSK:+DHE-PSK"); }

// The same message carried in two records, split after `at` bytes of it.
Bytes InTwoRecords(const Bytes& oneRecord, std::size_t at) {
  const Bytes message(oneRecord.begin() + 5, oneRecord.end());
  Bytes two;
  for (const auto& [from, to] : {std::pair{std::size_t{0}, at}, std::pair{at, message.size()}}) {
    const std::size_t length = to - from;
    for (const std::uint8_t byte : {std::uint8_t{0x16}, std::uint8_t{0x03}, std::uint8_t{0x01},
                                    static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)}) {
      two.push_back(byte);
    }
    for (std::size_t i = from; i < to; ++i) two.push_back(message[i]);
  }
  return two;
}

TEST(ClientHello, OnlyAWholeWellFormedClientHelloCounts) {
  const Bytes real = RealClientHello();
  ASSERT_GT(real.size(), 100u);
  Bytes cut = real;
  cut.pop_back();
  // Where its fields are: the session id's length after the record and
  // message headers, the version and the random; then the cipher suites'.
  const std::size_t sessionId = 5 + 4 + 2 + 32;
  const std::size_t suites = sessionId + 1 + real[sessionId];
  const std::size_t compression = suites + 2 + (std::size_t{real[suites]} << 8 | real[suites + 1]);
  const std::size_t extensions = compression + 1 + real[compression];
  Bytes oddSuites = real;
  oddSuites[suites + 1] |= 1;
  Bytes longExtensions = real;
  ++longExtensions[extensions];
  const struct Case {
    const char* what;
    Bytes bytes;
    Hello expected;
  } cases[] = {
      {"nothing yet", {}, Hello::kIncomplete},
      {"three bytes of a record header", {0x16, 0x03, 0x01}, Hello::kIncomplete},
      {"a whole record of one byte", {0x16, 0x03, 0x01, 0x00, 0x01, 0x01}, Hello::kIncomplete},
      {"an empty handshake record", {0x16, 0x03, 0x01, 0x00, 0x00}, Hello::kNotTls},
      {"an application-data record", {0x17, 0x03, 0x03, 0x00, 0x01, 0x00}, Hello::kNotTls},
      {"a ServerHello", {0x16, 0x03, 0x03, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00}, Hello::kNotTls},
      {"plain text", {'G', 'E', 'T', ' ', '/', ' '}, Hello::kNotTls},
      {"a ClientHello of 16 MiB announced", {0x16, 0x03, 0x01, 0x00, 0x04, 0x01, 0xFF, 0xFF, 0xFF}, Hello::kNotTls},
      {"a GnuTLS client's ClientHello", real, Hello::kWhole},
      {"the same but its last byte", cut, Hello::kIncomplete},
      {"the same in two records", InTwoRecords(real, 3), Hello::kWhole},
      {"the same in two records, the first holding 100 bytes", InTwoRecords(real, 100), Hello::kWhole},
      {"the same with an odd length of cipher suites", oddSuites, Hello::kNotTls},
      {"the same with extensions said to be longer than the message", longExtensions, Hello::kNotTls},
  };
  for (const Case& c : cases) EXPECT_EQ(server::HelloIn(c.bytes).hello, c.expected) << c.what;
}

TEST(ClientHello, WhileIncompleteSaysHowMuchMustComeFirst) {
  const Bytes real = RealClientHello();
  EXPECT_EQ(server::HelloIn(Bytes{0x16, 0x03}).needed, 5u);
  EXPECT_EQ(server::HelloIn(Bytes(real.begin(), real.begin() + 10)).needed, real.size());
}

// Whether a whole ClientHello offers a pre-shared key as its version needs:
// a hello that does not is refused before any key exchange.
TEST(ClientHello, SaysWhetherAWholeHelloOffersAPreSharedKey) {
  using remote_test::GnutlsClientHello;
  using remote_test::Key;
  const struct Case {
    const char* what;
    Bytes bytes;
    bool psk;
  } cases[] = {
      {"TLS 1.3 and 1.2 with a PSK", RealClientHello(), true},
      {"TLS 1.2 only, ECDHE-PSK", GnutlsClientHello(remote_test::kTls12EcdhePsk), true},
      {"TLS 1.2 only, DHE-PSK with AES-GCM",
       GnutlsClientHello("NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-PSK:-CIPHER-ALL:+AES-128-GCM"), true},
      {"TLS 1.3 drawing a retry, with a PSK", remote_test::HelloDrawingARetry(remote::Secret{}), true},
      {"TLS 1.3 without a PSK", GnutlsClientHello(remote_test::kOnlyFfdhe8192Tls13, Key::kNone), false},
      {"TLS 1.3 and 1.2 without a PSK", GnutlsClientHello("NORMAL", Key::kNone), false},
      {"TLS 1.2 only, certificates", GnutlsClientHello("NORMAL:-VERS-ALL:+VERS-TLS1.2", Key::kNone), false},
      // A TLS library takes none of these as an offer of the key.
      {"TLS 1.3, a pre_shared_key without psk_key_exchange_modes",
       remote_test::WithExtension(GnutlsClientHello(remote_test::kTls13X25519Psk), remote_test::kPskModes,
                                  std::nullopt),
       false},
      {"TLS 1.3, a pre_shared_key of two junk bytes",
       remote_test::WithExtension(GnutlsClientHello(remote_test::kTls13X25519Psk), remote_test::kPreSharedKey,
                                  Bytes{0x00, 0x00}),
       false},
      {"TLS 1.3, psk_key_exchange_modes offering only plain PSK",
       remote_test::WithExtension(GnutlsClientHello(remote_test::kTls13X25519Psk), remote_test::kPskModes,
                                  Bytes{0x01, 0x00}),
       false},
  };
  for (const Case& c : cases) {
    const server::HelloSoFar judged = server::HelloIn(c.bytes);
    EXPECT_EQ(judged.hello, Hello::kWhole) << c.what;
    EXPECT_EQ(judged.psk, c.psk) << c.what;
  }
}

// Over TLS 1.3 the hello proves the key itself: its binder is the one the
// key gives that very hello, so a peer with another key (or none) is told
// apart before any key exchange. Over TLS 1.2 nothing does before it.
TEST(ClientHello, ATls13HelloProvesTheKeyByItsBinder) {
  using remote_test::GnutlsClientHello;
  const remote::Secret key = remote_test::kMadeUpKey;
  remote::Secret other = key;
  other[31] ^= 1;
  Bytes spoiled = GnutlsClientHello(remote_test::kTls13X25519Psk);
  spoiled[5 + 4 + 2] ^= 1;  // its random, which the binder binds
  const struct Case {
    const char* what;
    Bytes bytes;
    const remote::Secret* key;
    bool tls13;
    bool proven;
  } cases[] = {
      {"X25519 share, the hello's key", GnutlsClientHello(remote_test::kTls13X25519Psk), &key, true, true},
      {"P-256 share, the hello's key", GnutlsClientHello(remote_test::kTls13P256Psk), &key, true, true},
      {"ffdhe2048 share, the hello's key", GnutlsClientHello(remote_test::kTls13Ffdhe2048Psk), &key, true, true},
      {"TLS 1.3 and 1.2, the hello's key", RealClientHello(), &key, true, true},
      {"drawing a retry, the hello's key", remote_test::HelloDrawingARetry(key), &key, true, true},
      {"X25519 share, another key", GnutlsClientHello(remote_test::kTls13X25519Psk), &other, true, false},
      {"drawing a retry, another key", remote_test::HelloDrawingARetry(other), &key, true, false},
      {"a byte of the random changed", spoiled, &key, true, false},
      {"no key to check it with", GnutlsClientHello(remote_test::kTls13X25519Psk), nullptr, true, false},
      {"TLS 1.2 DHE-PSK, the hello's key", GnutlsClientHello(remote_test::kTls12DhePsk), &key, false, false},
  };
  for (const Case& c : cases) {
    const server::HelloSoFar judged = server::HelloIn(c.bytes, c.key);
    EXPECT_EQ(judged.hello, Hello::kWhole) << c.what;
    EXPECT_TRUE(judged.psk) << c.what;
    EXPECT_EQ(judged.tls13, c.tls13) << c.what;
    EXPECT_EQ(judged.proven, c.proven) << c.what;
  }
}

}  // namespace
