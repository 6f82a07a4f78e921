// Archives: the platform's byte layout, and reads that stay within the bytes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_folder.h"
#include "ui/archive.h"
#include "ui/archive_file.h"

namespace {

using ui::ArchiveException;
using ui::ArchiveReader;
using ui::ArchiveWriter;
using Bytes = std::vector<BYTE>;

// A string length and the bytes expected ahead of the characters.
struct PrefixCase {
  std::size_t length;
  Bytes prefix;
};

// One byte serves up to 254. From 255, a 0xFF mark and a little-endian 16-bit length serve up to
// 0xFFFD; beyond that, three 0xFF bytes lead a 32-bit length. The cases sit on both sides of each
// border. 0xFFFE cannot take the 16-bit form, since FF FE FF is the wide-character mark that the
// reader refuses.
TEST(Archive, StringLengthPrefixesTakeTheShortestOfTheThreeForms) {
  const std::vector<PrefixCase> cases{
      {0, {0x00}},
      {24, {0x18}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const PrefixCase& c : cases) {
    const std::string text(c.length, 'q');
    ArchiveWriter writer;
    writer.WriteString(text);
    const Bytes& bytes = writer.Bytes();
    // Must stop the test on failure, as the slice below relies on the prefix being there.
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.prefix.size())), c.prefix)
        << c.length;
    ArchiveReader reader(bytes);
    EXPECT_EQ(reader.ReadString(), text) << c.length;
    // The reader has to use up exactly what the writer made, no more and no less.
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

// One length byte, 24 characters and two 4-byte numbers make 1 + 24 + 8 = 33.
TEST(Archive, AnEmptyProjectFileIsThirtyThreeBytes) {
  ArchiveWriter writer;
  writer.WriteString("ZANTRO_BRISEL_SETUP_FILE");
  writer.WriteLong(0);
  writer.WriteLong(-1);
  // Braces make this a single byte of value 24, the length prefix, not 24 zero bytes.
  Bytes expected{24};
  for (char c : std::string("ZANTRO_BRISEL_SETUP_FILE")) expected.push_back(static_cast<BYTE>(c));
  // Four zero bytes for 0, then -1 in two's complement, which is all ones.
  for (BYTE b : {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}) expected.push_back(b);
  EXPECT_EQ(writer.Bytes(), expected);
  EXPECT_EQ(writer.Bytes().size(), 33u);

  ArchiveReader reader(writer.Bytes());
  EXPECT_EQ(reader.ReadString(), "ZANTRO_BRISEL_SETUP_FILE");
  EXPECT_EQ(reader.ReadLong(), 0);
  EXPECT_EQ(reader.ReadLong(), -1);
}

TEST(Archive, NumbersAreLittleEndianAndComeBackExactly) {
  ArchiveWriter writer;
  writer.WriteByte(0xAB);
  writer.WriteWord(0x1234);
  writer.WriteDword(0x89ABCDEFu);
  writer.WriteFloat(-2.5f);
  writer.WriteDouble(1.0 / 3.0);
  writer.WriteString("D:\\p_0.xml");
  const Bytes& bytes = writer.Bytes();
  // The byte, the word and the double word fill the first 1 + 2 + 4 = 7 bytes, low byte first.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 7), (Bytes{0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89}));
  // The numbers before the string take 1 + 2 + 4 + 4 + 8 = 19 bytes, so its prefix is at index 19.
  EXPECT_EQ(bytes[19], 10) << "the path's one length byte";
  ArchiveReader reader(bytes);
  EXPECT_EQ(reader.ReadByte(), 0xAB);
  EXPECT_EQ(reader.ReadWord(), 0x1234);
  EXPECT_EQ(reader.ReadDword(), 0x89ABCDEFu);
  EXPECT_EQ(reader.ReadFloat(), -2.5f);
  // Compared exactly on purpose: 1/3 has no finite binary form, so a loss of precision on the way
  // would show.
  EXPECT_EQ(reader.ReadDouble(), 1.0 / 3.0);
  EXPECT_EQ(reader.ReadString(), "D:\\p_0.xml");
}

// Bytes that must not be read as a string, and the cause the reader has to give; what names the
// case in a failure message.
struct MalformedCase {
  const char* what;
  Bytes bytes;
  ArchiveException::Cause cause;
};

TEST(Archive, ShortOrDamagedStringsAreRefusedWithoutReadingPastTheEnd) {
  using Cause = ArchiveException::Cause;
  // Several cases claim more than they hold: FF 00 01 announces 0x0100 = 256 characters with one
  // behind it. For the 4 GiB length the cause must still be EndOfFile, so a failed allocation
  // would not pass. Only the wide-character mark is a matter of format rather than of length.
  const std::vector<MalformedCase> cases{
      {"nothing", {}, Cause::EndOfFile},
      {"a cut 16-bit prefix", {0xFF, 0x01}, Cause::EndOfFile},
      {"fewer characters than the length byte", {5, 'a', 'b'}, Cause::EndOfFile},
      {"a 16-bit length past the end", {0xFF, 0x00, 0x01, 'x'}, Cause::EndOfFile},
      {"a 4 GiB length with nothing behind", {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}, Cause::EndOfFile},
      {"a cut 32-bit length", {0xFF, 0xFF, 0xFF, 0x01, 0x00}, Cause::EndOfFile},
      {"the wide-character mark", {0xFF, 0xFE, 0xFF, 0x01, 'x', 0x00}, Cause::BadFormat},
  };
  for (const MalformedCase& c : cases) {
    ArchiveReader reader(c.bytes);
    try {
      reader.ReadString();
      ADD_FAILURE() << c.what << " was read";
    } catch (const ArchiveException& failure) {
      EXPECT_EQ(failure.cause(), c.cause) << c.what << ": " << failure.what();
    }
  }
  // One byte short of the four that a LONG takes.
  ArchiveReader cut(Bytes{0x01, 0x02, 0x03});
  EXPECT_THROW(cut.ReadLong(), ArchiveException);
}

TEST(ArchiveFile, WrittenBytesReadBackAndOnlyRegularFilesAreOpened) {
  test_support::TempFolder folder("ui-archive");
  const auto file = folder / "Rig.qvx";
  // The zero and 0xFF bytes show that the content passes as raw bytes, not as text.
  const Bytes bytes{24, 'a', 0x00, 0xFF};
  ui::WriteArchiveFile(file, bytes);
  EXPECT_EQ(ui::ReadArchiveFile(file), bytes);
  ui::WriteArchiveFile(file, Bytes{7});  // a shorter archive replaces the whole file
  EXPECT_EQ(ui::ReadArchiveFile(file), Bytes{7});

  using Cause = ui::FileException::Cause;
  // Turns a call's FileException into its cause. A call that throws nothing gives Generic, which
  // no expectation below names, so it fails the test too.
  const auto causeOf = [](auto call) {
    try {
      call();
    } catch (const ui::FileException& failure) {
      return failure.cause();
    }
    return Cause::Generic;
  };
  EXPECT_EQ(causeOf([&] { ui::ReadArchiveFile(folder / "missing.qvx"); }), Cause::FileNotFound);
  // A missing folder on the way is told apart from a missing file in a folder that exists.
  EXPECT_EQ(causeOf([&] { ui::ReadArchiveFile(folder / "no folder" / "p.qvx"); }), Cause::BadPath);
  EXPECT_EQ(causeOf([&] { ui::WriteArchiveFile(folder / "no folder" / "p.qvx", bytes); }), Cause::BadPath);
  EXPECT_EQ(causeOf([&] { ui::ReadArchiveFile(folder.path()); }), Cause::InvalidFile);
  const auto pipe = folder / "pipe.qvx";
  // Plainly opening a pipe with nobody at the other end blocks, so these calls must also refuse it
  // without waiting.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(causeOf([&] { ui::ReadArchiveFile(pipe); }), Cause::InvalidFile);
  EXPECT_EQ(causeOf([&] { ui::WriteArchiveFile(pipe, bytes); }), Cause::InvalidFile);
}

TEST(ArchiveFile, AFailedWriteLeavesThePreviousFileWholeAndNoLeftovers) {
  test_support::TempFolder folder("ui-archive-fail");
  const auto file = folder / "Rig.qvx";
  const Bytes previous{1, 2, 3};
  ui::WriteArchiveFile(file, previous);
  ::chmod(file.c_str(), 0640);

  // A file-size limit makes the write itself fail part-way.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit oldLimit{};
  // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
  rlimit small = oldLimit;
  // Four bytes let the 64-byte write start but not finish. Only the soft limit is lowered, so the
  // old one can be restored without privileges.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(ui::WriteArchiveFile(file, Bytes(64, 9)), ui::FileException);
  ::setrlimit(RLIMIT_FSIZE, &oldLimit);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(ui::ReadArchiveFile(file), previous);
  // With the limit lifted, a write succeeds again; the mode set before the failure must survive
  // this replacement.
  ui::WriteArchiveFile(file, Bytes{7, 7});
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  // One name only: neither the failed write nor the good ones may leave a second file in the
  // folder.
  EXPECT_EQ(names, std::vector<std::string>{"Rig.qvx"});
}

}  // namespace
