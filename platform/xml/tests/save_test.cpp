// Saving: what a saved file holds and reads back as, and that a save either
// replaces the file whole or leaves it alone.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "xml/document.h"

namespace {

// The structure of a subtree as text: kinds, names, values, attributes in order.
void describe(const xml::Node& node, int depth, std::string& out) {
  out += std::string(depth * 2, ' ') + std::to_string(static_cast<int>(node.type())) + " " + node.name() +
         " [" + node.value() + "]";
  for (const xml::Attribute& a : node.attributes()) out += " " + a.name + "=[" + a.value + "]";
  out += "\n";
  for (const xml::Node& child : node.children()) describe(child, depth + 1, out);
}

std::string describe(const xml::Document& doc) {
  std::string out;
  describe(doc.node(), 0, out);
  return out;
}

const char* const kComment = "Quendo Persistence File\nDLL Version 1.1.0.0Last modified:  3/4/2024  9:5\n";

// A document shaped like a saved acquisition.
void buildAcquisition(xml::Document& doc) {
  doc.appendChild(doc.createProcessingInstruction("xml", " version='1.0' encoding='UTF-8'"));
  doc.appendChild(doc.createComment(kComment));
  xml::Node acquisition = doc.appendChild(doc.createElement("Acquisition"));
  acquisition.setAttribute("Name", "Acq1");
  acquisition.setAttribute("ComputerName", "bench");
  xml::Node config = acquisition.appendChild(doc.createElement("Config"));
  config.setAttribute("ScanRate", "1000.5");
  config.setAttribute("SimulatedMode", "-1");
  xml::Node devices = acquisition.appendChild(doc.createElement("Devices"));
  for (const char* type : {"12", "7"}) {
    xml::Node device = devices.appendChild(doc.createElement("Device"));
    device.setAttribute("DeviceType", type);
    device.appendChild(doc.createElement("AnalogInputs"));
  }
  acquisition.appendChild(doc.createElement("DataStore")).setAttribute("DataFileName", "");
}

TEST(XmlSave, RoundTripKeepsStructure) {
  TempFolder folder;
  xml::Document doc;
  buildAcquisition(doc);
  ASSERT_TRUE(doc.saveFile(folder / "acq.xml").ok());

  const std::string text = readBytes(folder / "acq.xml");
  EXPECT_EQ(text.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<!--Quendo Persistence File\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n  <Config ScanRate=\"1000.5\""), std::string::npos) << "indented";

  xml::Document loaded;
  const xml::LoadResult result = loaded.loadFile(folder / "acq.xml");
  ASSERT_TRUE(result.ok()) << result.reason;
  EXPECT_EQ(describe(loaded), describe(doc));
  EXPECT_EQ(loaded.node().child(1).value(), kComment);
  EXPECT_EQ(loaded.documentElement().child("Devices").childElements().size(), 2u);
  EXPECT_EQ(loaded.documentElement().child("DataStore").attribute("DataFileName"), "");
}

TEST(XmlSave, TextThatNeedsEscapingRoundTrips) {
  const std::string values[] = {
      "double \" quote",  "single ' quote", "a & b", "a < b > c", "&amp; literally",
      "caf\xC3\xA9 \xC2\xB5V \xE6\xB8\xA9\xE5\xBA\xA6 \xF0\x9F\x94\xA7",
      "line\nbreak\ttab", "  padded  ",     "",
  };
  xml::Document doc;
  xml::Node root = doc.appendChild(doc.createElement("Gr\xC3\xB6\xC3\x9F" "e"));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    root.setAttribute("v" + std::to_string(i), values[i]);
    root.appendChild(doc.createElement("t")).appendChild(doc.createTextNode(values[i].empty() ? "x" : values[i]));
  }
  root.appendChild(doc.createComment("a comment with <tags> & \"quotes\""));

  TempFolder folder;
  ASSERT_TRUE(doc.saveFile(folder / "escape.xml").ok());
  xml::Document loaded;
  ASSERT_TRUE(loaded.loadFile(folder / "escape.xml").ok());
  EXPECT_EQ(describe(loaded), describe(doc));
}

TEST(XmlSave, ReplacesAnExistingFileWholeAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const auto target = folder / "acq.xml";
  writeBytes(target, "old content");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

  xml::Document doc;
  buildAcquisition(doc);
  ASSERT_TRUE(doc.saveFile(target).ok());
  EXPECT_EQ(readBytes(target), doc.toString());
  EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"acq.xml"}));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "permissions kept";
}

TEST(XmlSave, IntoAMissingFolderFailsAndCreatesNothing) {
  TempFolder folder;
  xml::Document doc;
  buildAcquisition(doc);
  const xml::SaveResult result = doc.saveFile(folder / "missing" / "acq.xml");
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.reason.find((folder / "missing").string()), std::string::npos) << result.reason;
  EXPECT_NE(result.reason.find("No such file or directory"), std::string::npos) << result.reason;
  EXPECT_TRUE(folderEntries(folder.path()).empty());
}

TEST(XmlSave, OverAFolderIsRefused) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "acq.xml");
  xml::Document doc;
  buildAcquisition(doc);
  const xml::SaveResult result = doc.saveFile(folder / "acq.xml");
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.reason.find("a folder, not a file"), std::string::npos) << result.reason;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "acq.xml"));
}

// Runs a save under a file-size limit, which fails the write even for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t previousHandler_{};
};

TEST(XmlSave, AFailedWriteLeavesTheOldFileByteForByte) {
  TempFolder folder;
  const auto target = folder / "acq.xml";
  const std::string old = "<Old keep=\"me\"/>\n";
  writeBytes(target, old);

  xml::Document doc;
  xml::Node root = doc.appendChild(doc.createElement("Big"));
  for (int i = 0; i < 200; ++i) root.appendChild(doc.createElement("Item")).setAttribute("Index", std::to_string(i));
  ASSERT_GT(doc.toString().size(), 4096u);

  xml::SaveResult result;
  {
    FileSizeLimit limit(1024);
    result = doc.saveFile(target);
  }
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.reason.find(target.string()), std::string::npos) << result.reason;
  EXPECT_EQ(readBytes(target), old);
  EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"acq.xml"}));
}

}  // namespace
