// The device's conversion of whole blocks (devices/run/block_conversion.h): the
// one-pass conversion from the expansions' column tables gives exactly the
// floats of the expansions' own ConvertScans, whatever the units, scaling,
// list order and raw layout, also when asked for in pieces, over the passes
// of a steady run, and straight into the device's data buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "analog_inputs_test_support.h"
#include "data/device_data_buffer.h"
#include "devices/run/block_conversion.h"

namespace analog_inputs_test {
namespace {

struct Layout {
  const char* name;
  std::vector<LONG> positions;  // of expansions 0, 1, 2
  LONG outStride;
  LONG rawStride;
};

class BlockConversionTest : public AnalogInputsFixture {
 protected:
  void SetUp() override {
    AnalogInputsFixture::SetUp();
    device_ = AddDevice(dtOstrane2000);
    for (const DeviceBaseChannel base : {dbcVyxChannel0, dbcVyxChannel1, dbcVyxChannel2})
      inputs_.push_back(AddDirect(device_, base));
    Select(FirstChannel(inputs_[1]), rtUnipolar10);
    Select(FirstChannel(inputs_[2]), rtBipolar5);
  }
  void TearDown() override {
    inputs_.clear();
    device_.Release();
    AnalogInputsFixture::TearDown();
  }
  // What arming does: expansion i learns its channel's list position.
  void List(const std::vector<LONG>& positions) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
      CComPtr<_IIntExpansion> expansion = inputs_[i].As<_IIntExpansion>();
      ASSERT_EQ(expansion->ClearVector(), S_OK);
      ASSERT_EQ(expansion->AddToVector(0, positions[i], FirstChannel(inputs_[i]).As<IScannable>()), S_OK);
    }
  }
  std::vector<IExpansion*> Expansions() const {
    std::vector<IExpansion*> all;
    for (const CComPtr<IAnalogInput>& input : inputs_) all.push_back(input.As<IExpansion>().Get());
    return all;
  }
  // The one-pass conversion of a block in this layout, whole and in pieces,
  // gives exactly the expansions' own floats.
  void ExpectOnePassMatches(const Layout& layout);
  // The expansions each converting their own columns into a zeroed block.
  std::vector<float> OneByOne(const quendo::ConversionBlock& shape) {
    std::vector<float> out(static_cast<std::size_t>(shape.scans * shape.outStride), 0.0f);
    quendo::ConversionBlock block = shape;
    block.out = out.data();
    LONG rawColumn = 0;
    LONG column = 0;
    for (const CComPtr<IAnalogInput>& input : inputs_)
      EXPECT_EQ(input.As<quendo::_IIntExpansionScans>()->ConvertScans(block, &rawColumn, &column), S_OK);
    return out;
  }

  CComPtr<IDevice> device_;
  std::vector<CComPtr<IAnalogInput>> inputs_;
};

// Every raw code, so that each column sees the whole range.
std::vector<SHORT> AllCodes(std::size_t samples) {
  std::vector<SHORT> raw(samples);
  for (std::size_t i = 0; i < samples; ++i) raw[i] = static_cast<SHORT>((i * 37) & 0xFFFF);
  return raw;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

const Layout kLayouts[] = {
    {"in order", {0, 1, 2}, 3, 3},
    {"reordered", {2, 0, 1}, 3, 3},
    {"a gap and a spare raw column", {0, 3, 1}, 4, 4},
    {"more raw columns than positions", {0, 1, 2}, 3, 5},
};

struct Scaling {
  const char* name;
  std::function<void(IInputChannel*)> apply;
};

const Scaling kScalings[] = {
    {"volts", [](IInputChannel*) {}},
    {"millivolts", [](IInputChannel* c) { ASSERT_EQ(c->put_EngrUnits(utMillivolts), S_OK); }},
    {"raw counts", [](IInputChannel* c) { ASSERT_EQ(c->put_EngrUnits(utRawData), S_OK); }},
    {"user scale",
     [](IInputChannel* c) {
       ASSERT_EQ(c->put_UserM(-3.25f), S_OK);
       ASSERT_EQ(c->put_UserB(0.125f), S_OK);
       ASSERT_EQ(c->put_EnableUserScaling(VARIANT_TRUE), S_OK);
     }},
};

void BlockConversionTest::ExpectOnePassMatches(const Layout& layout) {
  constexpr LONG kScans = 1000;  // not a whole number of table rows
  List(layout.positions);
  const std::vector<SHORT> raw = AllCodes(static_cast<std::size_t>(kScans * layout.rawStride));
  const quendo::ConversionBlock shape{nullptr, raw.data(), layout.outStride, layout.rawStride, kScans};
  const std::vector<float> expected = OneByOne(shape);

  std::vector<float> whole(expected.size(), -1.0f);
  quendo::ExpansionConversion conversion;
  quendo::ConversionBlock block = shape;
  block.out = whole.data();
  ASSERT_EQ(conversion.Convert(Expansions(), false, block), S_OK);
  EXPECT_TRUE(SameBits(whole, expected));

  // In pieces that start and end mid-scan, as a wrapping buffer asks.
  ASSERT_EQ(conversion.Prepare(Expansions(), false, raw.data(), layout.rawStride, layout.outStride, kScans), S_OK);
  ASSERT_EQ(conversion.Size(), expected.size());
  std::vector<float> pieces(expected.size(), -1.0f);
  for (std::size_t first = 0; first < pieces.size();) {
    const std::size_t n = std::min<std::size_t>(first % 7 + 250, pieces.size() - first);
    conversion.Produce(first, std::span<float>(pieces.data() + first, n));
    first += n;
  }
  EXPECT_TRUE(SameBits(pieces, expected));

  // The raw scans fetched in pieces of whole scans, each planned from the
  // first one's, as a fetch that moves the library's scans a cacheful at a time.
  std::vector<float> fetched(expected.size(), -1.0f);
  const auto outStride = static_cast<std::size_t>(layout.outStride);
  for (LONG scan = 0; scan < kScans;) {
    const LONG n = std::min<LONG>(scan % 5 + 97, kScans - scan);
    const SHORT* from = raw.data() + static_cast<std::size_t>(scan * layout.rawStride);
    const HRESULT hr = scan == 0
                           ? conversion.Prepare(Expansions(), false, from, layout.rawStride, layout.outStride, n)
                           : conversion.PrepareNext(Expansions(), false, from, n);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(conversion.Size(), static_cast<std::size_t>(n) * outStride);
    conversion.Produce(0, std::span<float>(fetched.data() + static_cast<std::size_t>(scan) * outStride, conversion.Size()));
    scan += n;
  }
  EXPECT_TRUE(SameBits(fetched, expected));
}

TEST_F(BlockConversionTest, OnePassGivesTheExpansionsOwnFloats) {
  for (const Scaling& scaling : kScalings) {
    SCOPED_TRACE(scaling.name);
    scaling.apply(FirstChannel(inputs_[2]));
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(layout.name);
      ExpectOnePassMatches(layout);
    }
  }
}

TEST_F(BlockConversionTest, ChannelsThatScaleAlikeGiveTheExpansionsOwnFloats) {
  // One range on every channel: the columns need no tables.
  for (const CComPtr<IAnalogInput>& input : inputs_) Select(FirstChannel(input), rtBipolar5);
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    ExpectOnePassMatches(layout);
  }
}

TEST_F(BlockConversionTest, AFailingChannelLeavesTheBlockToTheExpansions) {
  // A column outside the raw scan: the expansion refuses, as it does on its own.
  List({0, 1, 2});
  const std::vector<SHORT> raw = AllCodes(2 * 10);
  quendo::ExpansionConversion conversion;
  EXPECT_EQ(conversion.Prepare(Expansions(), false, raw.data(), 2, 3, 10), VYX_E_INVALID_VALUE);
  SetErrorInfo(0, nullptr);
  std::vector<float> out(30, -1.0f);
  conversion.Produce(0, out);
  const quendo::ConversionBlock shape{nullptr, raw.data(), 3, 2, 10};
  std::vector<float> expected(30, 0.0f);
  quendo::ConversionBlock block = shape;
  block.out = expected.data();
  LONG rawColumn = 0;
  LONG column = 0;
  for (const CComPtr<IAnalogInput>& input : inputs_)
    input.As<quendo::_IIntExpansionScans>()->ConvertScans(block, &rawColumn, &column);
  SetErrorInfo(0, nullptr);
  EXPECT_TRUE(SameBits(out, expected));
}

// ---- a steady run's passes ----

struct SteadyCase {
  const char* name;
  std::chrono::milliseconds after;  // the second pass, after the first
  LONG rawStride;                   // the second pass's
  bool newRun;                      // Forget between the passes
  bool reordered;                   // the second pass's expansions in another order
  bool replans;                     // the second pass reads the scaling again
};

const SteadyCase kSteadyCases[] = {
    {"a young plan keeps its tables", std::chrono::milliseconds(50), 3, false, false, false},
    {"a plan of its full life is read again", quendo::ExpansionConversion::kPlanLife, 3, false, false, true},
    {"a clock behind the plan", std::chrono::milliseconds(-1), 3, false, false, true},
    {"another raw stride", std::chrono::milliseconds(1), 5, false, false, true},
    {"a new run", std::chrono::milliseconds(1), 3, true, false, true},
    {"another expansion list", std::chrono::milliseconds(1), 3, false, true, true},
};

TEST_F(BlockConversionTest, ASteadyRunReadsTheScalingOncePerPlanLife) {
  constexpr LONG kScans = 300;
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  List({0, 1, 2});
  for (const SteadyCase& c : kSteadyCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(FirstChannel(inputs_[2])->put_EnableUserScaling(VARIANT_FALSE), S_OK);
    const std::vector<SHORT> raw = AllCodes(static_cast<std::size_t>(kScans * c.rawStride));
    quendo::ExpansionConversion steady;
    const std::size_t floats = static_cast<std::size_t>(kScans) * 3;
    std::vector<float> first(floats, -1.0f);
    ASSERT_EQ(steady.PrepareSteady(Expansions(), false, raw.data(), 3, 3, kScans, start), S_OK);
    steady.Produce(0, first);
    EXPECT_TRUE(SameBits(first, OneByOne({nullptr, raw.data(), 3, 3, kScans})));

    // A scaling changed between the passes.
    ASSERT_EQ(FirstChannel(inputs_[2])->put_UserM(-3.25f), S_OK);
    ASSERT_EQ(FirstChannel(inputs_[2])->put_EnableUserScaling(VARIANT_TRUE), S_OK);
    std::vector<IExpansion*> list = Expansions();
    if (c.reordered) std::swap(list[0], list[1]);
    if (c.newRun) steady.Forget();
    std::vector<float> second(floats, -1.0f);
    ASSERT_EQ(steady.PrepareSteady(list, false, raw.data(), c.rawStride, 3, kScans, start + c.after), S_OK);
    ASSERT_EQ(steady.Size(), floats);
    steady.Produce(0, second);

    // What a conversion of its own makes of the second block now.
    std::vector<float> fresh(floats, -1.0f);
    quendo::ExpansionConversion own;
    ASSERT_EQ(own.Convert(list, false, {fresh.data(), raw.data(), 3, c.rawStride, kScans}), S_OK);
    if (c.replans) {
      EXPECT_TRUE(SameBits(second, fresh));
    } else {
      EXPECT_TRUE(SameBits(second, first)) << "the tables of the first pass";
      EXPECT_FALSE(SameBits(second, fresh));
    }
  }
}

TEST_F(BlockConversionTest, ASteadyPassInPiecesGivesTheExpansionsOwnFloats) {
  // The plan of an earlier pass serves the next pass's pieces.
  constexpr LONG kScans = 1000;
  List({2, 0, 1});
  const std::vector<SHORT> raw = AllCodes(static_cast<std::size_t>(kScans * 3));
  const std::vector<float> expected = OneByOne({nullptr, raw.data(), 3, 3, kScans});
  const auto start = std::chrono::steady_clock::now();
  quendo::ExpansionConversion conversion;
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    std::vector<float> fetched(expected.size(), -1.0f);
    for (LONG scan = 0; scan < kScans;) {
      const LONG n = std::min<LONG>(scan % 5 + 97, kScans - scan);
      const SHORT* from = raw.data() + static_cast<std::size_t>(scan * 3);
      const HRESULT hr =
          scan == 0 ? conversion.PrepareSteady(Expansions(), false, from, 3, 3, n, start + std::chrono::milliseconds(pass))
                    : conversion.PrepareNext(Expansions(), false, from, n);
      ASSERT_EQ(hr, S_OK);
      conversion.Produce(0, std::span<float>(fetched.data() + static_cast<std::size_t>(scan) * 3, conversion.Size()));
      scan += n;
    }
    EXPECT_TRUE(SameBits(fetched, expected));
  }
}

// ---- straight into the device's data buffer ----

struct WriteCase {
  const char* name;
  std::size_t capacity;      // floats, scans of 2
  std::size_t alreadyRead;   // by both readers, of a first block of `before`
  std::size_t before;
  std::size_t block;
  bool ignoreOverruns;
};

const WriteCase kWrites[] = {
    {"fits", 16, 0, 0, 10, false},
    {"wraps", 16, 10, 10, 12, false},
    {"full: cut to the room", 16, 2, 10, 12, false},
    {"overrun: the newest win", 16, 0, 10, 12, true},
    {"larger than the buffer", 16, 4, 4, 40, true},
};

TEST(DeviceDataBufferInPlaceTest, WriteInPlaceKeepsWhatWriteKeeps) {
  for (const WriteCase& c : kWrites) {
    SCOPED_TRACE(c.name);
    quendo::DeviceDataBuffer copied;
    quendo::DeviceDataBuffer inPlace;
    std::vector<float> first(c.before);
    std::vector<float> block(c.block);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<float>(i);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = 100.0f + static_cast<float>(i);
    std::vector<float> asked(block.size(), 0.0f);
    for (quendo::DeviceDataBuffer* buffer : {&copied, &inPlace}) {
      buffer->Reset(c.capacity, 2);
      buffer->Write(first, false);
      buffer->Skip(quendo::DeviceDataBuffer::Reader::User, c.alreadyRead);
      buffer->Skip(quendo::DeviceDataBuffer::Reader::DataEvent, c.alreadyRead);
    }
    const auto outcome = copied.Write(block, c.ignoreOverruns);
    EXPECT_EQ(inPlace.WriteInPlace(block.size(), c.ignoreOverruns,
                                   [&](std::size_t at, std::span<float> out) {
                                     for (std::size_t i = 0; i < out.size(); ++i) {
                                       out[i] = block[at + i];
                                       asked[at + i] += 1.0f;
                                     }
                                   }),
              outcome);
    EXPECT_EQ(inPlace.Written(), copied.Written());
    for (const auto reader : {quendo::DeviceDataBuffer::Reader::User, quendo::DeviceDataBuffer::Reader::DataEvent}) {
      ASSERT_EQ(inPlace.Unread(reader), copied.Unread(reader));
      std::vector<float> a(static_cast<std::size_t>(copied.Unread(reader)));
      std::vector<float> b(a.size());
      ASSERT_TRUE(copied.Read(reader, a, true));
      ASSERT_TRUE(inPlace.Read(reader, b, true));
      EXPECT_EQ(a, b);
    }
    // Each kept value asked for once, nothing else.
    for (float n : asked) EXPECT_LE(n, 1.0f);
  }
}

}  // namespace
}  // namespace analog_inputs_test
