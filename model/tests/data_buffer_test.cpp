// The device data buffer: two independent readers, wrapping, and what
// happens when the writer outruns them.
#include <gtest/gtest.h>

#include <numeric>

#include "data/device_data_buffer.h"

namespace {

using quendo::DeviceDataBuffer;
using Reader = DeviceDataBuffer::Reader;

std::vector<float> Ramp(float first, std::size_t count) {
  std::vector<float> values(count);
  std::iota(values.begin(), values.end(), first);
  return values;
}

std::vector<float> ReadAll(DeviceDataBuffer& buffer, Reader reader) {
  std::vector<float> out(static_cast<std::size_t>(buffer.Unread(reader)));
  EXPECT_TRUE(buffer.Read(reader, out, true));
  return out;
}

TEST(DeviceDataBufferTest, ReadersAreIndependentAndWrap) {
  DeviceDataBuffer buffer;
  buffer.Reset(8, 2);
  ASSERT_EQ(buffer.Write(Ramp(0, 6), false), DeviceDataBuffer::WriteOutcome::Stored);
  EXPECT_EQ(ReadAll(buffer, Reader::User), Ramp(0, 6));
  EXPECT_EQ(buffer.AvailableScans(Reader::DataEvent), 3u);
  EXPECT_EQ(ReadAll(buffer, Reader::DataEvent), Ramp(0, 6));
  ASSERT_EQ(buffer.Write(Ramp(6, 6), false), DeviceDataBuffer::WriteOutcome::Stored);  // wraps
  std::vector<float> newest(2);
  ASSERT_TRUE(buffer.ReadNewest(newest));
  EXPECT_EQ(newest, Ramp(10, 2));
  EXPECT_EQ(ReadAll(buffer, Reader::User), Ramp(6, 6));
  std::vector<float> tooMany(8);
  EXPECT_FALSE(buffer.Read(Reader::User, tooMany, true));
}

TEST(DeviceDataBufferTest, OverrunsIgnoredKeepOrderAndDropTheOldest) {
  DeviceDataBuffer buffer;
  buffer.Reset(8, 2);
  ASSERT_EQ(buffer.Write(Ramp(0, 6), true), DeviceDataBuffer::WriteOutcome::Stored);
  // A step larger than the whole buffer: only its newest capacity survives.
  EXPECT_EQ(buffer.Write(Ramp(6, 20), true), DeviceDataBuffer::WriteOutcome::Dropped);
  EXPECT_EQ(buffer.AvailableScans(Reader::User), 4u);  // never more than the buffer holds
  EXPECT_EQ(ReadAll(buffer, Reader::User), Ramp(18, 8));
  EXPECT_EQ(ReadAll(buffer, Reader::DataEvent), Ramp(18, 8));
  // A backlog that grows past the buffer in small steps loses its oldest scans.
  buffer.Write(Ramp(26, 6), true);
  buffer.Write(Ramp(32, 6), true);
  EXPECT_EQ(ReadAll(buffer, Reader::User), Ramp(30, 8));
}

TEST(DeviceDataBufferTest, WithoutIgnoringOverrunsTheUnreadValuesStay) {
  DeviceDataBuffer buffer;
  buffer.Reset(8, 2);
  buffer.Write(Ramp(0, 6), false);
  EXPECT_EQ(buffer.Write(Ramp(6, 6), false), DeviceDataBuffer::WriteOutcome::Full);
  EXPECT_EQ(ReadAll(buffer, Reader::User), Ramp(0, 8));
}

TEST(DeviceDataBufferTest, CapacityIsWholeScansAndSkipStopsAtTheWriter) {
  DeviceDataBuffer buffer;
  buffer.Reset(10, 3);
  EXPECT_EQ(buffer.Capacity(), 9u);
  buffer.Write(Ramp(0, 6), false);
  EXPECT_EQ(buffer.Skip(Reader::User, 100), 6u);
  EXPECT_EQ(buffer.Unread(Reader::User), 0u);
}

}  // namespace
