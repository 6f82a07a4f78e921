// The project document on the object model: the acquisitions are saved as
// XML files beside the project file and come back from the paths it lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "com/apartment.h"
#include "com/ccombstr.h"
#include "document/brisel_doc.h"
#include "module/server.h"
#include "quendo/config.h"
#include "testing/temp_folder.h"
#include "ui/archive_file.h"
#include "ui/testing/recording_services.h"

namespace {

namespace fs = std::filesystem;
using explorer::CBriselDoc;
using explorer::ProjectFileRead;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector, not an error.
std::vector<BYTE> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The project file as the layout gives it, built here independently of the writer.
std::vector<BYTE> ExpectedProject(const std::vector<std::string>& paths, LONG selected) {
  // The magic text is preceded by its length in one byte; it has 24 characters.
  std::vector<BYTE> bytes{24};
  const std::string magic = "ZANTRO_BRISEL_SETUP_FILE";
  bytes.insert(bytes.end(), magic.begin(), magic.end());
  const auto put32 = [&](LONG value) {
    // Lowest byte first: 2 becomes 02 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<BYTE>(value >> shift));
  };
  put32(static_cast<LONG>(paths.size()));
  for (const std::string& path : paths) {
    bytes.push_back(static_cast<BYTE>(path.size()));  // the test's paths are shorter than 255
    bytes.insert(bytes.end(), path.begin(), path.end());
  }
  // The selected acquisition comes after the paths and counts from 0.
  put32(selected);
  return bytes;
}

// Gives each test a fresh system in an apartment of its own, a temporary folder for its files and
// services that record the message boxes.
class BriselDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    system_ = NewSystem();
  }
  void TearDown() override {
    // Both systems must be closed and released before CoUninitialize ends the apartment they live
    // in.
    Close(system_);
    Close(reloaded_);
    CoUninitialize();
  }

  // Takes the pointer by reference so that the member itself is emptied. An empty one is fine,
  // which matters because several tests never fill reloaded_.
  static void Close(CComPtr<IVyxSystem>& system) {
    if (system) system->Close();
    system.Release();
  }
  static CComPtr<IVyxSystem> NewSystem() {
    CComPtr<IVyxSystem> system;
    EXPECT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system)), S_OK);
    return system;
  }
  // Name and scan rate are what the tests vary, so that acquisitions can be told apart after a
  // reload.
  void AddAcquisition(const char16_t* name, float rate) {
    CComPtr<IAcq> acq;
    ASSERT_EQ(system_->Add(&acq), S_OK);
    ASSERT_EQ(acq->put_Name(CComBSTR(name)), S_OK);
    CComPtr<IConfig> config;
    ASSERT_EQ(acq->get_Config(&config), S_OK);
    ASSERT_EQ(config->put_ScanRate(rate), S_OK);
  }
  // Names in the system's own order, items 1 to count, so comparing the result also checks the
  // order.
  static std::vector<std::string> Names(IVyxSystem* system) {
    LONG count = 0;
    EXPECT_EQ(system->get_Count(&count), S_OK);
    std::vector<std::string> names;
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IAcq> acq;
      EXPECT_EQ(system->get_Item(i, &acq), S_OK);
      CComBSTR name;
      EXPECT_EQ(acq->get_Name(&name), S_OK);
      names.push_back(name.ToUtf8());
    }
    return names;
  }
  fs::path Path(const char* name) const { return folder_.path() / name; }

  ui::testing::RecordingServices services_;
  test_support::TempFolder folder_{"qvx-doc"};
  CComPtr<IVyxSystem> system_;
  CComPtr<IVyxSystem> reloaded_;
};

TEST_F(BriselDocTest, SavedProjectOpensIntoANewSystemAndSavesBackByteForByte) {
  AddAcquisition(u"Vibration run", 500.0f);
  AddAcquisition(u"Thermal soak", 2.0f);
  explorer::SystemAcquisitionFileWriter writer(system_);
  CBriselDoc saved;
  // The document writes its acquisitions through this pointer, so the writer has to exist before
  // the save.
  saved.m_pTreeView = &writer;
  saved.OnSaveDocument(Path("Rig.qvx"), 1);

  // The files take the project's name without its extension, plus a number from 0: Rig.qvx with
  // two acquisitions gives Rig_0.xml and Rig_1.xml.
  const std::vector<std::string> files = {Path("Rig_0.xml").string(), Path("Rig_1.xml").string()};
  EXPECT_EQ(saved.m_strPathName, Path("Rig.qvx").string());
  EXPECT_EQ(saved.m_acqFiles, files);
  const std::vector<BYTE> project = FileBytes(Path("Rig.qvx"));
  EXPECT_EQ(project, ExpectedProject(files, 1));
  const std::vector<BYTE> acq0 = FileBytes(files[0]);
  const std::vector<BYTE> acq1 = FileBytes(files[1]);
  // FileBytes returns nothing for a missing file, so without these two checks the comparisons at
  // the end could pass on files that were never written.
  ASSERT_FALSE(acq0.empty());
  ASSERT_FALSE(acq1.empty());

  // What the tree view does after opening: each listed file into a new system.
  CBriselDoc opened;
  // Opening the document brings back the list of paths and the selection; the acquisitions
  // themselves are loaded separately below.
  EXPECT_EQ(opened.OnOpenDocument(Path("Rig.qvx")), ProjectFileRead::Status::Complete);
  EXPECT_EQ(opened.m_acqFiles, files);
  EXPECT_EQ(opened.m_nSelectedAcq, 1);
  EXPECT_EQ(opened.m_strPathName, Path("Rig.qvx").string());
  reloaded_ = NewSystem();
  for (const std::string& file : opened.m_acqFiles) {
    CComPtr<IAcq> acq;
    ASSERT_EQ(reloaded_->LoadAcq(CComBSTR::FromUtf8(file), &acq), S_OK) << file;
  }
  EXPECT_EQ(Names(reloaded_.Get()), (std::vector<std::string>{"Vibration run", "Thermal soak"}));

  // A writer on the reloaded system, so the second save writes what was read back and not the
  // objects still alive in system_.
  explorer::SystemAcquisitionFileWriter reloadedWriter(reloaded_);
  opened.m_pTreeView = &reloadedWriter;
  opened.OnSaveDocument(Path("Rig.qvx"), opened.m_nSelectedAcq);
  // The second save went over the same files, so equal bytes mean that nothing was lost or
  // reordered on the way through the model.
  EXPECT_EQ(FileBytes(Path("Rig.qvx")), project);
  EXPECT_EQ(FileBytes(files[0]), acq0);
  EXPECT_EQ(FileBytes(files[1]), acq1);
  EXPECT_TRUE(services_.messageBox->shown.empty());
}

TEST_F(BriselDocTest, SaveAsNamesTheAcquisitionFilesAfterTheNewPathAndLeavesTheOldOnes) {
  AddAcquisition(u"Only", 100.0f);
  explorer::SystemAcquisitionFileWriter writer(system_);
  CBriselDoc doc;
  doc.m_pTreeView = &writer;
  doc.OnSaveDocument(Path("First.qvx"), 0);
  const std::vector<BYTE> firstAcq = FileBytes(Path("First_0.xml"));

  // Two dots in the name: just the last extension is dropped, which gives Second.project_0.xml.
  doc.OnSaveDocument(Path("Second.project.qvx"), 0);
  const std::vector<std::string> files = {Path("Second.project_0.xml").string()};
  EXPECT_EQ(doc.m_acqFiles, files);
  EXPECT_EQ(FileBytes(Path("Second.project.qvx")), ExpectedProject(files, 0));
  // The same acquisition gives the same bytes under either name, so the file does not depend on
  // its own path.
  EXPECT_EQ(FileBytes(Path("Second.project_0.xml")), firstAcq);
  EXPECT_EQ(FileBytes(Path("First.qvx")), ExpectedProject({Path("First_0.xml").string()}, 0));
  EXPECT_EQ(FileBytes(Path("First_0.xml")), firstAcq);
}

TEST_F(BriselDocTest, AnAcquisitionThatCannotBeSavedFailsTheSaveAndLeavesTheProjectFileAlone) {
  AddAcquisition(u"Saved", 10.0f);
  AddAcquisition(u"Refused", 10.0f);
  fs::create_directory(Path("Bad_1.xml"));  // SaveAcq cannot replace a folder
  // A valid project file from an earlier save, with different contents from what this save would
  // write.
  const std::vector<BYTE> previousProject = ExpectedProject({"/old/Bad_0.xml"}, 0);
  ui::WriteArchiveFile(Path("Bad.qvx"), previousProject);
  explorer::SystemAcquisitionFileWriter writer(system_);
  CBriselDoc doc;
  doc.m_pTreeView = &writer;
  doc.m_strPathName = "/old/Bad.qvx";
  doc.m_acqFiles = {"/old/Bad_0.xml"};
  // The save reports failure by returning false and showing one message.
  EXPECT_FALSE(doc.OnSaveDocument(Path("Bad.qvx"), -1));

  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_FALSE(services_.messageBox->shown[0].text.empty());
  // List and path still hold the old values, so a failed save does not move the document to the
  // new path.
  EXPECT_EQ(doc.m_acqFiles, (std::vector<std::string>{"/old/Bad_0.xml"}));
  EXPECT_EQ(doc.m_strPathName, "/old/Bad.qvx");
  EXPECT_EQ(FileBytes(Path("Bad.qvx")), previousProject);
}

TEST_F(BriselDocTest, AListedFileThatFailedToLoadIsNeverWrittenOverAndStaysListed) {
  AddAcquisition(u"First", 10.0f);
  AddAcquisition(u"Second", 20.0f);
  { std::ofstream{Path("Rig_0.xml")} << "the user's only copy"; }
  // Taken before the save, to be compared with the file afterwards.
  const std::vector<BYTE> precious = FileBytes(Path("Rig_0.xml"));
  explorer::SystemAcquisitionFileWriter writer(system_);
  CBriselDoc doc;
  doc.m_pTreeView = &writer;
  // Marks Rig_0.xml as listed but not loaded, although it has the very name that the first
  // acquisition would get.
  doc.unloadedAcqFiles_ = {Path("Rig_0.xml").string()};
  ASSERT_TRUE(doc.OnSaveDocument(Path("Rig.qvx"), 0));

  // Numbering steps over the reserved name: First gets Rig_1.xml and Second gets Rig_2.xml. The
  // unloaded file stays in the list, after the ones just written.
  const std::vector<std::string> files = {Path("Rig_1.xml").string(), Path("Rig_2.xml").string(),
                                          Path("Rig_0.xml").string()};
  EXPECT_EQ(doc.m_acqFiles, files);
  EXPECT_EQ(FileBytes(Path("Rig_0.xml")), precious);
  EXPECT_EQ(FileBytes(Path("Rig.qvx")), ExpectedProject(files, 0));
  reloaded_ = NewSystem();
  // Loads the two new files back to show that each holds the right acquisition.
  for (const char* name : {"Rig_1.xml", "Rig_2.xml"}) {
    CComPtr<IAcq> acq;
    ASSERT_EQ(reloaded_->LoadAcq(CComBSTR::FromUtf8(Path(name).string()), &acq), S_OK) << name;
  }
  EXPECT_EQ(Names(reloaded_.Get()), (std::vector<std::string>{"First", "Second"}));
}

TEST_F(BriselDocTest, FilesThatCannotBeReadLeaveTheDocumentAsItWas) {
  fs::create_directory(Path("Folder.qvx"));
  // One path does not exist and the other is a folder. Both must throw before the document
  // changes, so all three fields are compared with their earlier values.
  for (const fs::path& path : {Path("Missing.qvx"), Path("Folder.qvx")}) {
    CBriselDoc doc;
    doc.m_strPathName = "/previous.qvx";
    doc.m_acqFiles = {"/previous_0.xml"};
    doc.m_nSelectedAcq = 0;
    EXPECT_THROW(doc.OnOpenDocument(path), ui::FileException) << path;
    EXPECT_EQ(doc.m_strPathName, "/previous.qvx");
    EXPECT_EQ(doc.m_acqFiles, (std::vector<std::string>{"/previous_0.xml"}));
    EXPECT_EQ(doc.m_nSelectedAcq, 0);
  }
  // An empty file is how a new project starts: it opens with no acquisitions.
  { std::ofstream{Path("Project1.qvx")}; }
  CBriselDoc fresh;
  std::string error;
  // An empty file has a status of its own and is not an error: no exception, no error text, and
  // the document takes on the path.
  EXPECT_EQ(fresh.OnOpenDocument(Path("Project1.qvx"), &error), ProjectFileRead::Status::Empty);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(fresh.m_acqFiles.empty());
  EXPECT_EQ(fresh.m_strPathName, Path("Project1.qvx").string());
}

TEST_F(BriselDocTest, ClosingTheAcquisitionTurnsTheReadingsColumnOffAndLeavesAnIdleOneAlone) {
  AddAcquisition(u"Current", 10.0f);
  CComPtr<IAcq> acq;
  ASSERT_EQ(system_->get_Item(1, &acq), S_OK);
  std::vector<explorer::ViewHint> hints;
  const auto record = [&](explorer::ViewHint hint) { hints.push_back(hint); };

  CBriselDoc doc;
  // Runs before the document has an acquisition, to show that a close with nothing open sends no
  // hint.
  doc.CloseAcquisition(record);  // no current acquisition, no readings: nothing to do
  EXPECT_TRUE(hints.empty());
  // Readings end also when no acquisition is current: they run on their own one.
  doc.m_bReadings = true;
  doc.CloseAcquisition(record);
  EXPECT_EQ(hints, std::vector<explorer::ViewHint>{explorer::HINT_READINGS_OFF});
  hints.clear();

  doc.SetAcquisition(acq.Get());
  doc.CloseAcquisition(record);
  doc.OnAcquisitionCloseUp(record);
  // Closing and then choosing again sends two hints, in this order: readings off, then acquisition
  // selected.
  EXPECT_EQ(hints, (std::vector<explorer::ViewHint>{explorer::HINT_READINGS_OFF, explorer::HINT_ACQ_SELECTED}));
  // Starts as TRUE so that a call that left it untouched would fail the check below.
  BOOL active = TRUE;
  ASSERT_EQ(acq->get_Active(&active), S_OK);
  EXPECT_FALSE(active);
  // Closing does not drop the acquisition; the document still holds the same object.
  EXPECT_EQ(doc.m_pAcq.Get(), acq.Get());
}

}  // namespace
