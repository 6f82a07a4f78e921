// The frame rules both ends enforce: a header that is not ours, of another
// version or announcing too much is refused before any payload is read; a
// payload read past its end, or not read whole, is refused too.
#include <gtest/gtest.h>

#include "remote/frame.h"

namespace {

using remote::DecodeHeader;
using remote::EncodeHeader;
using remote::FrameReader;
using remote::FrameWriter;
using remote::MalformedFrame;

TEST(FrameTest, HeadersRoundTripAndBadOnesAreRefused) {
  const auto good = EncodeHeader(0x14, 1234);
  const remote::FrameHeader header = DecodeHeader(good);
  EXPECT_EQ(header.kind, 0x14);
  EXPECT_EQ(header.length, 1234u);

  struct Case {
    const char* what;
    std::array<std::uint8_t, remote::kHeaderBytes> bytes;
  };
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto bytes = good;
    bytes[at] = value;
    return bytes;
  };
  const Case bad[] = {
      {"magic", with(0, 'X')},
      {"version", with(2, remote::kProtocolVersion + 1)},
      {"oversized", EncodeHeader(1, remote::kMaxPayloadBytes + 1)},
      {"TLS record instead of a frame", {0x16, 0x03, 0x01, 0x00, 0x10, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : bad) EXPECT_THROW(DecodeHeader(c.bytes), MalformedFrame) << c.what;
}

TEST(FrameTest, PayloadsReadBackAndShortOrLongOnesAreRefused) {
  FrameWriter writer;
  writer.I32(-7);
  writer.F32(2.5f);
  writer.Text("Ostrane/2000 #1");
  FrameReader reader(writer.bytes());
  EXPECT_EQ(reader.I32(), -7);
  EXPECT_EQ(reader.F32(), 2.5f);
  EXPECT_EQ(reader.Text(255), "Ostrane/2000 #1");
  EXPECT_NO_THROW(reader.ExpectEnd());

  FrameReader tooShort(std::span(writer.bytes()).first(6));
  tooShort.I32();
  EXPECT_THROW(tooShort.F32(), MalformedFrame);
  FrameReader notWhole(writer.bytes());
  notWhole.I32();
  EXPECT_THROW(notWhole.ExpectEnd(), MalformedFrame);
  FrameReader textTooLong(writer.bytes());
  textTooLong.I32();
  textTooLong.F32();
  EXPECT_THROW(textTooLong.Text(4), MalformedFrame);
  FrameReader countTooLarge(writer.bytes());
  countTooLarge.I32();
  countTooLarge.I32();
  EXPECT_THROW(countTooLarge.Count(10), MalformedFrame);
}

}  // namespace
