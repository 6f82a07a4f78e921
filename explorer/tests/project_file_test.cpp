// The project file's bytes: what is written, what reads back, and how far a
// short or damaged file is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/acquisition_file_names.h"
#include "document/brisel_doc.h"
#include "document/project_file.h"

namespace {

using explorer::ProjectFileRead;
using Bytes = std::vector<BYTE>;

// Builds project files byte by byte and holds them against what the reader and writer make of the
// same contents. A file is a length byte and the magic text, a four-byte count, the paths with a
// length before each, and a four-byte selection. Read and Written run the archive classes over
// byte vectors, so no test touches the disk. The damage test also passes each case to the
// document's Serialize and expects the same status and error text. The last test covers only the
// names derived from a project's path.
void Append(Bytes& bytes, std::initializer_list<int> values) {
  for (int value : values) bytes.push_back(static_cast<BYTE>(value));
}
// Adds the characters alone, with neither length nor terminator; the caller has to append the
// length first.
void AppendText(Bytes& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// Written from the layout by hand.
Bytes Project(std::initializer_list<std::string_view> paths, LONG selected, LONG count = -2) {
  Bytes bytes;
  Append(bytes, {24});
  AppendText(bytes, "ZANTRO_BRISEL_SETUP_FILE");
  // The default of -2 stands for the true number of paths. Another value lets the header disagree
  // with the paths that follow, as the damage cases need.
  const LONG n = count == -2 ? static_cast<LONG>(paths.size()) : count;
  // Low byte first: 2 becomes 02 00 00 00, and -5 becomes FB FF FF FF.
  Append(bytes, {n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, (n >> 24) & 0xFF});
  for (std::string_view path : paths) {
    // A single length byte serves only up to 254 characters, since 0xFF announces a wider length;
    // the longer paths are therefore tested through the writer.
    Append(bytes, {static_cast<int>(path.size())});
    AppendText(bytes, path);
  }
  Append(bytes, {selected & 0xFF, (selected >> 8) & 0xFF, (selected >> 16) & 0xFF, (selected >> 24) & 0xFF});
  return bytes;
}

ProjectFileRead Read(const Bytes& bytes) {
  ui::ArchiveReader archive(bytes);
  return explorer::ReadProjectFile(archive);
}

Bytes Written(const explorer::ProjectFileContents& contents) {
  ui::ArchiveWriter archive;
  explorer::WriteProjectFile(archive, contents);
  return archive.Bytes();
}

TEST(ProjectFile, EmptyProjectIsThirtyThreeBytes) {
  Bytes expected = {24};
  AppendText(expected, "ZANTRO_BRISEL_SETUP_FILE");
  // A count of 0 and a selection of -1, which stands for none: 1 + 24 + 4 + 4 = 33 bytes.
  Append(expected, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  const Bytes written = Written({});
  EXPECT_EQ(written.size(), 33u);
  EXPECT_EQ(written, expected);
}

TEST(ProjectFile, HandWrittenFileReadsAndWritesBackTheSameBytes) {
  const Bytes file = Project({"D:\\p_0.xml", "C:\\Work\\Rig_1.xml"}, 1);
  // Index 29 is where the first path's length sits, after 1 + 24 bytes of magic and 4 of count.
  ASSERT_EQ(file[29], 10);  // "D:\p_0.xml" is a 10-character string
  const ProjectFileRead read = Read(file);
  EXPECT_EQ(read.status, ProjectFileRead::Status::Complete);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.contents.acqFiles, (std::vector<std::string>{"D:\\p_0.xml", "C:\\Work\\Rig_1.xml"}));
  EXPECT_EQ(read.contents.selectedAcq, 1);
  EXPECT_EQ(Written(read.contents), file);
}

TEST(ProjectFile, LongPathsTakeTheWiderLengthPrefixes) {
  const std::string path255(255, 'a');
  const std::string path70000(70000, 'b');
  const Bytes written = Written({{path255, path70000}, 0});
  const std::size_t first = 1 + 24 + 4;
  // 255 no longer fits the one-byte form, because 0xFF is the escape itself: it is written as FF
  // and then the 16-bit length FF 00.
  EXPECT_EQ(Bytes(written.begin() + first, written.begin() + first + 3), (Bytes{0xFF, 0xFF, 0x00}));
  const std::size_t second = first + 3 + 255;
  // 70000 is 0x11170 and exceeds 16 bits too, so FF and FF FF come first, then the 32-bit length
  // 70 11 01 00.
  EXPECT_EQ(Bytes(written.begin() + second, written.begin() + second + 7),
            (Bytes{0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}));
  const ProjectFileRead read = Read(written);
  ASSERT_EQ(read.status, ProjectFileRead::Status::Complete) << read.error;
  EXPECT_EQ(read.contents.acqFiles, (std::vector<std::string>{path255, path70000}));
}

TEST(ProjectFile, ShortOrDamagedFilesKeepWhatWasReadBeforeTheDamage) {
  const Bytes whole = Project({"a_0.xml", "a_1.xml"}, 1);  // 25 + 4 + 8 + 8 + 4 = 49 bytes
  ASSERT_EQ(whole.size(), 49u);
  Bytes otherMagic = whole;
  // The magic fills bytes 1 to 24, so this alters its last letter, and the lower-case variant
  // below its first.
  otherMagic[24] = 'X';
  Bytes lowerCase = whole;
  lowerCase[1] = 'z';
  Bytes widePrefix = Project({}, 0, 1);
  // Puts the MFC mark of a wide-character string, FF and then FFFE with its low byte first, where
  // the only path's length belongs. The reader is expected to refuse it.
  widePrefix.insert(widePrefix.begin() + 29, {0xFF, 0xFE, 0xFF});
  // Its selection bytes then read as a 5-character path that is not there.
  Bytes hugeCount = Project({"a_0.xml"}, 0x05050505, 0x7FFFFFFF);
  struct Case {
    const char* what;
    Bytes bytes;
    ProjectFileRead::Status status;
    std::vector<std::string> kept;
    // Stays at -1 unless the file is read to its end.
    LONG selected;
    const char* errorNames;  // part of the error text
  };
  using S = ProjectFileRead::Status;
  // In the whole file the magic ends at byte 25, the count at 29, the paths at 37 and 45 and the
  // selection at 49. A cut at 40 thus falls inside the second path and one at 47 inside the
  // selection.
  const auto cut = [&](std::size_t size) { return Bytes(whole.begin(), whole.begin() + size); };
  const Case cases[] = {
      {"empty file: a new project", {}, S::Empty, {}, -1, ""},
      {"one byte", cut(1), S::OtherMagic, {}, -1, "archive ends within"},
      {"ends in the magic", cut(10), S::OtherMagic, {}, -1, "archive ends within"},
      {"another magic", otherMagic, S::OtherMagic, {}, -1, "not a project file"},
      {"magic in another case", lowerCase, S::OtherMagic, {}, -1, "not a project file"},
      {"ends after the magic", cut(25), S::Damaged, {}, -1, "the number of acquisition files"},
      {"ends after the count", cut(29), S::Damaged, {}, -1, "acquisition file path 1 of 2"},
      {"ends in the second path", cut(40), S::Damaged, {"a_0.xml"}, -1, "acquisition file path 2 of 2"},
      {"ends before the selection", cut(45), S::Damaged, {"a_0.xml", "a_1.xml"}, -1, "the selected acquisition"},
      {"ends in the selection", cut(47), S::Damaged, {"a_0.xml", "a_1.xml"}, -1, "the selected acquisition"},
      {"wide-character path", widePrefix, S::Damaged, {}, -1, "acquisition file path 1 of 1"},
      {"count beyond the file", hugeCount, S::Damaged, {"a_0.xml"}, -1, "path 2 of 2147483647"},
      {"negative count reads no path", Project({}, 3, -5), S::Complete, {}, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProjectFileRead read = Read(c.bytes);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.contents.acqFiles, c.kept);
    // An empty errorNames is found in any string, so the rows that leave it empty ask nothing of
    // the error text here.
    EXPECT_NE(read.error.find(c.errorNames), std::string::npos) << read.error;

    // The document takes the paths read after a right magic, and the
    // selection only from a complete file.
    explorer::CBriselDoc doc;
    // An old path in the list tells a document left alone from one that was emptied: a damaged
    // file without a readable path has to clear it, while an empty file or another magic must not.
    doc.m_acqFiles = {"previous_0.xml"};
    ui::ArchiveReader archive(c.bytes);
    std::string error;
    EXPECT_EQ(doc.Serialize(archive, &error), c.status);
    EXPECT_EQ(error, read.error);
    const bool readsPaths = c.status == S::Complete || c.status == S::Damaged;
    EXPECT_EQ(doc.m_acqFiles, readsPaths ? c.kept : std::vector<std::string>{"previous_0.xml"});
    EXPECT_EQ(doc.m_nSelectedAcq, c.selected);
  }
}

// A dot counts only after the last slash or backslash, and not as the first character of the file
// name: "Data.old" keeps its dot and ".qvx" stays whole.
TEST(AcquisitionFileNames, BaseEndsAtTheFileNamesLastDot) {
  struct Case {
    const char* project;
    const char* base;
  } const cases[] = {
      {"C:\\Work\\Rig.qvx", "C:\\Work\\Rig"},
      {"C:\\Data.old\\plan", "C:\\Data.old\\plan"},
      {"/home/u.v/plan", "/home/u.v/plan"},
      {"/home/u.v/plan.qvx", "/home/u.v/plan"},
      {"/home/u/a.b.qvx", "/home/u/a.b"},
      {"/home/u/.qvx", "/home/u/.qvx"},
      {".qvx", ".qvx"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(explorer::ProjectBaseName(c.project), c.base) << c.project;
  // The index and ".xml" are added to a base name, so a project path has to lose its extension
  // first or it would stay inside the result.
  EXPECT_EQ(explorer::AcquisitionFileName(explorer::ProjectBaseName("D:\\p.qvx"), 0), "D:\\p_0.xml");
  EXPECT_EQ(explorer::AcquisitionFileName("C:\\Work\\Rig", 1), "C:\\Work\\Rig_1.xml");
}

}  // namespace
