// The data file's rules: descriptor path, descriptor records, regular files
// only (never through a link), and the pre-start count a run leaves in its descriptor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/data_file.h"
#include "data/descriptor_file.h"
#include "data/scan_layout.h"
#include "data_fakes.h"
#include "testing/temp_folder.h"

namespace data_test {
namespace {

// Exercises the helpers behind the data file one at a time: path derivation, opening, item
// headers, the pre-start count and the reordering of a block. They are called directly, with no
// run: the path, count and order checks work on plain values, while the header checks build an
// acquisition because DescribeItem reads limits, units and label from a channel. The file-opening
// test works in a temporary folder and its steps depend on each other, since the sizes checked
// later rest on the bytes appended earlier.
TEST(DataFileTest, DescriptorPathReplacesTheFileNamesExtensionOnly) {
  const struct {
    const char* data;
    const char* descriptor;
  } cases[] = {
      {"/runs/test.data.bin", "/runs/test.data.dsc"},
      {"/runs.old/data", "/runs.old/data.dsc"},  // the folder's dot is not the name's
      {"data.", "data.dsc"},
      {"QuendoData.bin", "QuendoData.dsc"},
      {"c:\\runs.1\\data", "c:\\runs.1\\data.dsc"},
  };
  for (const auto& c : cases) EXPECT_EQ(quendo::DescriptorPath(c.data), c.descriptor) << c.data;
}

TEST(DataFileTest, OnlyRegularFilesOpen) {
  test_support::TempFolder folder;
  const std::string fifo = (folder / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  quendo::RegularFile file;
  // Opening a FIFO for writing can block until a reader comes, so returning at all is part of what
  // is checked here.
  EXPECT_FALSE(file.Open(fifo, quendo::RegularFile::Mode::Replace));
  EXPECT_FALSE(file.Open(fifo, quendo::RegularFile::Mode::OpenOrCreate));
  EXPECT_FALSE(file.Open(folder.path().string(), quendo::RegularFile::Mode::OpenOrCreate));
  EXPECT_FALSE(file.Open("", quendo::RegularFile::Mode::Replace));
  const std::string plain = (folder / "plain.bin").string();
  ASSERT_TRUE(file.Open(plain, quendo::RegularFile::Mode::Replace));
  // Three bytes give the later opens something to keep or lose: the size stays 3 after
  // OpenOrCreate and falls to 0 after Replace.
  const std::byte bytes[3]{};
  EXPECT_TRUE(file.Append(bytes));
  EXPECT_TRUE(file.Close());
  ASSERT_TRUE(file.Open(plain, quendo::RegularFile::Mode::OpenOrCreate));  // left as it is
  file.Close();
  EXPECT_EQ(std::filesystem::file_size(plain), 3u);
  // A link is not followed, not even to a regular file, nor when it dangles.
  const std::string link = (folder / "link.bin").string();
  const std::string dangling = (folder / "dangling.bin").string();
  std::filesystem::create_symlink(plain, link);
  std::filesystem::create_symlink(folder / "nowhere.bin", dangling);
  for (const std::string& name : {link, dangling}) {
    EXPECT_FALSE(file.Open(name, quendo::RegularFile::Mode::Replace)) << name;
    EXPECT_FALSE(file.Open(name, quendo::RegularFile::Mode::OpenOrCreate)) << name;
  }
  EXPECT_EQ(std::filesystem::file_size(plain), 3u);
  // Creating a file through the dangling link would have made its target, so the target must still
  // be absent.
  EXPECT_FALSE(std::filesystem::exists(folder / "nowhere.bin"));
  ASSERT_TRUE(file.Open(plain, quendo::RegularFile::Mode::Replace));  // emptied
  file.Close();
  EXPECT_EQ(std::filesystem::file_size(plain), 0u);
}

TEST(DataFileTest, LimitsByKindAndRange) {
  auto acq = MakeAcq();
  BufferDevice& device = acq->AddDevice(1);
  FakeChannel& bipolar = acq->AddChannel(device, 1);
  bipolar.SetRange(-5.0f, 5.0f);
  FakeChannel& unipolar = acq->AddChannel(device, 1);
  unipolar.SetRange(0.0f, 10.0f);
  FakeChannel& port = acq->AddChannel(device, 2, otPort);
  FakeChannel& counter = acq->AddChannel(device, 3, otCounterChannel);
  FakeChannel& scaled = acq->AddChannel(device, 1);
  // The limits are the range put through m * x + b: for -10 to 10 that is 2 * -10 + 1 = -19 and 2
  // * 10 + 1 = 21.
  scaled.m = 2.0f;
  scaled.b = 1.0f;  // applies with user scaling off too
  const struct {
    FakeChannel* channel;
    double low, high;
    std::int32_t bipolar;
  } cases[] = {{&bipolar, -5, 5, 1}, {&unipolar, 0, 10, 0}, {&port, 0, 65535, 0}, {&counter, 0, 34, 0},
               {&scaled, -19, 21, 1}};
  for (const auto& c : cases) {
    quendo::ChannelHeader header{};
    ASSERT_EQ(quendo::DescribeItem(c.channel, 4, &header), S_OK);
    EXPECT_EQ(header.position, 4);
    EXPECT_EQ(header.lowLimit, c.low);
    EXPECT_EQ(header.highLimit, c.high);
    EXPECT_EQ(header.bipolar, c.bipolar);
  }
}

TEST(DataFileTest, LabelsAreCutToSixteenBytesWithoutTerminator) {
  auto acq = MakeAcq();
  FakeChannel& channel = acq->AddChannel(acq->AddDevice(1), 1);
  // The name has 22 characters; the first 16, up to the "t" of "Charact", fill the label and leave
  // no room for a null.
  ASSERT_EQ(channel.PutName(CComBSTR(u"TwentyTwoCharacterName")), S_OK);
  quendo::ChannelHeader header{};
  ASSERT_EQ(quendo::DescribeItem(&channel, 0, &header), S_OK);
  // The length must be given: read as a C string, a full label would run on into the bytes after
  // it.
  EXPECT_EQ(std::string(header.label, 16), "TwentyTwoCharact");
  EXPECT_EQ(std::string(header.units), "Volts");
  EXPECT_EQ(header.units[5], '\0');
}

TEST(DataFileTest, PreStartScansOfARun) {
  const struct {
    LONG preStart, scanCount, written;
    bool complete;
    LONG expected;
  } cases[] = {
      {0, 250, 250, true, 0},     // no pre-start scans asked for
      {20, 250, 270, true, 20},   // all of them
      {20, 250, 260, true, 10},   // the start came early
      {20, 250, 15, false, 15},   // ended before the start
      {20, 250, 0, false, 0},
  };
  for (const auto& c : cases) {
    // In a complete run the pre-start scans are what was written beyond scanCount, 260 - 250 = 10;
    // in one that ended before the start, all 15 written are pre-start scans.
    EXPECT_EQ(quendo::PreStartScansWritten(c.preStart, c.scanCount, c.written, c.complete), c.expected)
        << c.preStart << " " << c.written;
  }
}

TEST(DataFileTest, ChannelOrderIsPerBlock) {
  const std::vector<float> byScan{1, 10, 2, 20, 3, 30};
  std::vector<float> out(6);
  // Three scans of two items: the value of item i in scan s moves from s * 2 + i to i * 3 + s, so
  // the 20 at index 3 goes to index 4.
  quendo::ToChannelOrder(byScan, 3, 2, out);
  EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 10, 20, 30}));
}

}  // namespace
}  // namespace data_test
