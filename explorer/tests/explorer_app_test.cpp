// The application on the offscreen platform: start-up with and without a
// recent project, File New, the recent-file list in the registry, the save
// prompt, the document's hints reaching every view, help and the About box.
// The views are plain widgets that record what reaches them.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "app/about_dialog.h"
#include "app/brisel_app.h"
#include "app/brisel_pictures.h"
#include "document/project_file.h"
#include "frame/child_frames.h"
#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "frame/main_status_bar.h"
#include "frame/main_toolbar.h"
#include "registry/reg_helpers.h"
#include "testing/qt_offscreen.h"
#include "testing/temp_folder.h"
#include "testing/temp_registry.h"
#include "testing/text_fits.h"
#include "ui/archive_file.h"
#include "ui/services/services.h"
#include "ui/testing/recording_services.h"

namespace {

namespace fs = std::filesystem;
using explorer::CBriselApp;

QString Artifact(const char* name) { return QStringLiteral(QUENDO_ARTIFACTS_DIR "/") + name; }

// What reached the views, by view.
struct ViewLog {
  std::map<std::string, std::vector<explorer::ViewHint>> hints;
  std::map<std::string, int> initialUpdates;
  std::vector<bool> treeMadeForNewProject;
};

explorer::PaneFactory RecordingView(ViewLog& log, std::string name) {
  return [&log, name](explorer::ProjectContext& context, QWidget* parent) {
    if (name == "tree") log.treeMadeForNewProject.push_back(context.newProject);
    explorer::ProjectPane pane;
    auto* label = new QLabel(QString::fromStdString(name), parent);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    pane.widget = label;
    pane.onUpdate = [&log, name](explorer::ViewHint hint) { log.hints[name].push_back(hint); };
    pane.onInitialUpdate = [&log, name] { ++log.initialUpdates[name]; };
    return pane;
  };
}

void WriteProject(const fs::path& path, const std::vector<std::string>& files, LONG selected) {
  ui::ArchiveWriter archive;
  explorer::WriteProjectFile(archive, {files, selected});
  ui::WriteArchiveFile(path, archive.Bytes());
}

class BriselAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    explorer::AddBriselPictures();
    previous_ = fs::current_path();
    fs::current_path(folder_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  std::unique_ptr<CBriselApp> MakeApp() {
    return std::make_unique<CBriselApp>(explorer::ProjectViews{
        RecordingView(log_, "data"), RecordingView(log_, "tree"), RecordingView(log_, "scanlist")});
  }
  std::string File1(const CBriselApp& app) const {
    return app.Profile().GetProfileString("Recent File List", "File1", "<none>");
  }
  fs::path Path(const char* name) const { return folder_ / name; }

  test_support::TempRegistry registry_;
  test_support::TempFolder folder_{"quendo-brisel"};
  ui::testing::RecordingServices services_;
  ViewLog log_;
  fs::path previous_;
};

TEST_F(BriselAppTest, WithoutARecentProjectStartUpOpensANewProject1InTheCurrentFolder) {
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(app->m_pCurrentDoc, nullptr);
  // Nothing is written before the user saves.
  EXPECT_FALSE(fs::exists(Path("Project1.qvx")));
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("Project1.qvx").string());
  EXPECT_TRUE(app->m_pCurrentDoc->m_acqFiles.empty());
  EXPECT_EQ(File1(*app), "Project1.qvx");
  EXPECT_FALSE(app->m_bNewProject);
  // The shell knows ".qvx" as the explorer's file type.
  EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, "Software\\Classes\\.qvx", ""), "BriselFileType");
  EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, "Software\\Classes\\BriselFileType", ""), "Brisel File Type");

  // Two child windows: the data window behind, the tree window maximised in front.
  explorer::CMainFrame& frame = *app->MainFrame();
  EXPECT_EQ(frame.windowTitle(), "Brisel");
  EXPECT_TRUE(frame.ProjectMenuShown());
  ASSERT_EQ(frame.MdiArea().subWindowList().size(), 2);
  EXPECT_EQ(frame.MdiArea().activeSubWindow(), app->TreeFrame());
  EXPECT_TRUE(app->TreeFrame()->isMaximized());
  EXPECT_EQ(log_.initialUpdates, (std::map<std::string, int>{{"data", 1}, {"scanlist", 1}, {"tree", 1}}));
  EXPECT_EQ(app->TreeFrame()->Splitter().widget(0), app->TreeFrame()->Left().widget);
  EXPECT_EQ(static_cast<QLabel*>(app->TreeFrame()->Left().widget)->text(), "tree");
  EXPECT_TRUE(services_.messageBox->shown.empty());

  // Neither child window can be closed by the user.
  app->TreeFrame()->close();
  app->DataFrame()->close();
  EXPECT_EQ(frame.MdiArea().subWindowList().size(), 2);
  EXPECT_TRUE(app->TreeFrame()->isVisible());

  // The picture of the window, as a user sees it with two acquisitions in the box.
  frame.showNormal();
  frame.resize(900, 560);
  frame.ToolBar().AddAcquisition("Acquisition1", 1, QVariant(1));
  frame.ToolBar().AddAcquisition("Acquisition2", 2, QVariant(2));
  frame.StatusBar().SetScanText("Scan: 100");
  frame.StatusBar().SetProgressRange(0, 100);
  frame.StatusBar().SetProgressPos(100);
  frame.StatusBar().SetStatusText("Acquisition Completed");
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return frame.width() == 900; }));
  // The tree keeps its 300 pixels; the scan list takes the rest.
  EXPECT_EQ(app->TreeFrame()->Splitter().sizes().front(), 300);
  EXPECT_TRUE(test_support::SaveScreenshot(frame, Artifact("explorer_main_frame.png")));
  test_support::ExpectTextFits(frame, QStringLiteral("explorer_main_frame.png"));

  // Leaving it untouched writes nothing; Save writes it where it was opened.
  ASSERT_TRUE(app->ExitInstance());
  EXPECT_FALSE(fs::exists(Path("Project1.qvx")));
  EXPECT_TRUE(services_.messageBox->shown.empty());
  app.reset();
  app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  app->MainFrame()->OnCommand(explorer::ID_FILE_SAVE);
  ASSERT_TRUE(fs::is_regular_file(Path("Project1.qvx")));
  EXPECT_EQ(fs::file_size(Path("Project1.qvx")), 33u);
}

// run.sh names its sample project for the first start: it opens only when
// no project was open last. A project named on the command line opens in
// place of the last one, which is not opened on the way; a named one that is
// not there leaves the last one in its place.
TEST_F(BriselAppTest, TheFirstStartsProjectOpensOnlyWithoutALastOneAndANamedProjectInPlaceOfTheLast) {
  WriteProject(Path("sample.qvx"), {}, -1);
  WriteProject(Path("mine.qvx"), {}, -1);
  WriteProject(Path("named.qvx"), {}, -1);
  const explorer::StartUp firstStart{"", Path("sample.qvx").string()};
  {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance(firstStart));
    EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("sample.qvx").string());
    ASSERT_NE(app->OpenDocumentFile(Path("mine.qvx").string()), nullptr);
    ASSERT_TRUE(app->ExitInstance());
  }
  {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance(firstStart));
    EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("mine.qvx").string());
    ASSERT_TRUE(app->ExitInstance());
  }
  log_.initialUpdates.clear();
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance({Path("named.qvx").string(), Path("sample.qvx").string()}));
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("named.qvx").string());
  EXPECT_EQ(File1(*app), Path("named.qvx").string());
  EXPECT_EQ(log_.initialUpdates["tree"], 1) << "one project opened";
  EXPECT_TRUE(services_.messageBox->shown.empty());
  EXPECT_FALSE(fs::exists(Path("Project1.qvx")));
  ASSERT_TRUE(app->ExitInstance());
  app.reset();

  // A mistyped name is said to be missing; the last project opens and stays
  // the last one, and no new project is made in its place.
  for (int start = 0; start < 2; ++start) {
    services_.messageBox->shown.clear();
    app = MakeApp();
    ASSERT_TRUE(app->InitInstance({Path("nmaed.qvx").string(), Path("sample.qvx").string()}));
    ASSERT_EQ(services_.messageBox->shown.size(), 1u);
    EXPECT_EQ(services_.messageBox->shown[0].text, Path("nmaed.qvx").string() + "\nFile not found");
    EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("named.qvx").string());
    EXPECT_EQ(File1(*app), Path("named.qvx").string());
    ASSERT_TRUE(app->ExitInstance());
    app.reset();
  }
  EXPECT_FALSE(fs::exists(Path("Project1.qvx")));
  EXPECT_FALSE(fs::exists(Path("nmaed.qvx")));
}

TEST_F(BriselAppTest, StartUpReopensTheLastProjectWithItsAcquisitionFiles) {
  const std::vector<std::string> files{Path("plan_0.xml").string(), Path("plan_1.xml").string()};
  WriteProject(Path("plan.qvx"), files, 1);
  ui::Profile(explorer::kRegistryKey, explorer::kApplicationName)
      .WriteProfileString("Recent File List", "File1", Path("plan.qvx").string());
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(app->m_pCurrentDoc, nullptr);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("plan.qvx").string());
  EXPECT_EQ(app->m_pCurrentDoc->m_acqFiles, files);
  EXPECT_EQ(app->m_pCurrentDoc->m_nSelectedAcq, 1);
  EXPECT_EQ(log_.treeMadeForNewProject, std::vector<bool>{false});
  EXPECT_FALSE(fs::exists(Path("Project1.qvx")));
}

TEST_F(BriselAppTest, AMissingRecentProjectIsReplacedByProject1InItsFolderOrByFileNew) {
  fs::create_directory(Path("old"));
  ui::Profile profile(explorer::kRegistryKey, explorer::kApplicationName);
  profile.WriteProfileString("Recent File List", "File1", Path("old/gone.qvx").string());
  {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("old/Project1.qvx").string());
    EXPECT_FALSE(fs::exists(Path("old/Project1.qvx")));
    EXPECT_EQ(File1(*app), Path("old/Project1.qvx").string());
    EXPECT_TRUE(services_.messageBox->shown.empty());
  }
  // A folder that is gone: the failure's text, then File New in the current folder.
  profile.WriteProfileString("Recent File List", "File1", Path("nowhere/gone.qvx").string());
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Bad file path");
  EXPECT_EQ(services_.messageBox->shown[0].flags & ui::MB_TYPEMASK, ui::MB_OK);
  ASSERT_NE(app->m_pCurrentDoc, nullptr);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("Project1.qvx").string());
  EXPECT_EQ(log_.treeMadeForNewProject.back(), true);
}

// A Project1.qvx that cannot be looked at counts as missing: the start goes
// on with a new project instead of ending on the file test's error. A name
// that loops fails that test for any user, root too.
TEST_F(BriselAppTest, AProject1ThatCannotBeLookedAtStartsANewProject) {
  fs::create_symlink("Project1.qvx", Path("Project1.qvx"));
  std::error_code looping;
  EXPECT_FALSE(fs::exists(Path("Project1.qvx"), looping));
  ASSERT_TRUE(looping) << "the name does not loop";
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(app->m_pCurrentDoc, nullptr);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("Project1.qvx").string());
  EXPECT_TRUE(app->m_pCurrentDoc->m_acqFiles.empty());
  EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
  EXPECT_TRUE(app->ExitInstance());
}

// Root's power to search and open every folder, set aside on the calling
// thread while the object lives (a folder's mode then binds root too).
class WithoutFolderOverride {
 public:
  WithoutFolderOverride() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const unsigned capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      reduced[capability / 32].effective &= ~(1u << (capability % 32));
    }
    set_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutFolderOverride() {
    if (set_) syscall(SYS_capset, &header_, saved_);
  }
  WithoutFolderOverride(const WithoutFolderOverride&) = delete;
  WithoutFolderOverride& operator=(const WithoutFolderOverride&) = delete;
  bool Set() const noexcept { return set_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool set_ = false;
};

// Started from a folder its user may not search (as another user's folder
// of mode 0700 is), the explorer says it cannot place a new project there
// and starts one all the same; Save As puts it elsewhere.
TEST_F(BriselAppTest, StartedFromAFolderItsUserCannotSearchTheExplorerOpensANewProject) {
  const WithoutFolderOverride asAnyUser;
  if (geteuid() == 0 && !asAnyUser.Set()) GTEST_SKIP() << "root keeps its power to search every folder";
  const fs::path locked = Path("locked");
  fs::create_directory(locked);
  fs::current_path(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
  struct Unlock {
    fs::path folder;
    ~Unlock() { fs::permissions(folder, fs::perms::owner_all); }
  } unlock{locked};
  std::error_code unsearchable;
  EXPECT_FALSE(fs::exists("Project1.qvx", unsearchable));
  ASSERT_TRUE(unsearchable) << "the folder can be searched";
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(app->m_pCurrentDoc, nullptr);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, "") << "unnamed until Save As";
  ASSERT_FALSE(services_.messageBox->shown.empty());
  for (const auto& shown : services_.messageBox->shown) EXPECT_EQ(shown.text, "Access Denied");
  EXPECT_TRUE(app->ExitInstance());
}

// Started from a folder deleted under it: no path names the folder; the
// explorer says so and starts an unnamed project, which Save places where
// the user says.
TEST_F(BriselAppTest, StartedFromADeletedFolderTheExplorerOpensANewProject) {
  const fs::path gone = Path("gone");
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(app->m_pCurrentDoc, nullptr) << "an empty frame";
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, "");
  EXPECT_EQ(app->TreeFrame()->windowTitle(), "Brisel1:2");
  ASSERT_FALSE(services_.messageBox->shown.empty());
  for (const auto& shown : services_.messageBox->shown) EXPECT_EQ(shown.text, "Bad file path");
  services_.messageBox->shown.clear();
  services_.fileDialog->answer = Path("placed.qvx").string();
  app->MainFrame()->OnCommand(explorer::ID_FILE_SAVE);
  ASSERT_EQ(services_.fileDialog->asked.size(), 1u) << "Save asks where";
  EXPECT_EQ(fs::file_size(Path("placed.qvx")), 33u);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("placed.qvx").string());
  EXPECT_TRUE(services_.messageBox->shown.empty());
  fs::current_path(folder_.path());
}

// The first `size` bytes of the file.
void CutShort(const fs::path& path, std::uintmax_t size) { fs::resize_file(path, size); }

// 4 KB of bytes that are no project, the same at every run.
void RandomBytes(const fs::path& path) {
  std::mt19937 bytes(4096);
  std::string text(4096, '\0');
  for (char& byte : text) byte = static_cast<char>(bytes() & 0xFF);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The bytes of a file small enough to compare whole.
std::optional<std::string> SmallFileBytes(const fs::path& path) {
  std::error_code error;
  if (fs::file_size(path, error) > (1u << 20) || error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A Project1.qvx that cannot be read, or that is not a whole project (cut
// short, random bytes), is no project to open nor to replace: the start
// says which file and why and starts an unnamed project, and so does File
// New there; Save then asks where, and the file stays as it was. A readable
// Project1 opens, and File New asks before replacing it; so does an empty
// one, which is how a new project starts.
TEST_F(BriselAppTest, AProject1ThatCannotBeReadLeavesANewUnnamedProject) {
  const WithoutFolderOverride asAnyUser;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;  // in the start's box; nullptr: a project that opens
  } cases[] = {
      {"3 GB", [](const fs::path& path) { fs::resize_file(path, 3ull << 30); }, "is too large for an archive"},
      {"another user's", [](const fs::path& path) { fs::permissions(path, fs::perms::none); }, "Permission denied"},
      {"cut short in its selection", [](const fs::path& path) { CutShort(path, fs::file_size(path) - 1); },
       ": The project file is damaged: reading the selected acquisition failed"},
      {"cut short in its magic", [](const fs::path& path) { CutShort(path, 1); },
       ": The file is not a project file"},
      {"4 KB of random bytes", RandomBytes, ": The file is not a project file"},
      {"readable", [](const fs::path&) {}, nullptr},
      {"empty", [](const fs::path& path) { CutShort(path, 0); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's" && geteuid() == 0 && !asAnyUser.Set()) continue;
    const fs::path project = Path("Project1.qvx");
    fs::remove(project);
    WriteProject(project, {Path("Project1_0.xml").string()}, 0);
    c.make(project);
    ui::Profile(explorer::kRegistryKey, explorer::kApplicationName)
        .WriteProfileString("Recent File List", "File1", project.string());
    services_.messageBox->shown.clear();
    services_.messageBox->answers = {ui::IDYES};
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    ASSERT_NE(app->m_pCurrentDoc, nullptr);
    if (c.reason == nullptr) {
      EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, project.string());
      EXPECT_TRUE(services_.messageBox->shown.empty());
      app->MainFrame()->OnCommand(explorer::ID_FILE_NEW);
      if (fs::file_size(project) == 0) {
        EXPECT_TRUE(services_.messageBox->shown.empty()) << "an empty Project1 holds nothing to replace";
        EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, project.string());
        ASSERT_TRUE(app->ExitInstance());
        continue;
      }
      ASSERT_EQ(services_.messageBox->shown.size(), 1u);
      EXPECT_EQ(services_.messageBox->shown[0].text, explorer::kReplaceProjectQuestion);
      EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, project.string());
      EXPECT_TRUE(app->m_pCurrentDoc->m_acqFiles.empty()) << "a new project";
      ASSERT_TRUE(app->ExitInstance());
      continue;
    }
    ASSERT_EQ(services_.messageBox->shown.size(), 1u);
    const std::string& said = services_.messageBox->shown[0].text;
    EXPECT_EQ(said.rfind("Failed to open document.\n", 0), 0u) << said;
    EXPECT_NE(said.find(project.string()), std::string::npos) << "names the file: " << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << "and why: " << said;
    EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, "");
    EXPECT_EQ(app->TreeFrame()->windowTitle(), "Brisel1:2");
    EXPECT_EQ(log_.treeMadeForNewProject.back(), true);
    // File New there: again a new unnamed project, and nothing asked.
    services_.messageBox->shown.clear();
    app->MainFrame()->OnCommand(explorer::ID_FILE_NEW);
    EXPECT_TRUE(services_.messageBox->shown.empty()) << services_.messageBox->shown.front().text;
    ASSERT_NE(app->m_pCurrentDoc, nullptr);
    EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, "");
    // Save asks where; the file that could not be read is left alone.
    const auto before = fs::file_size(project);
    const std::optional<std::string> bytesBefore = SmallFileBytes(project);
    services_.fileDialog->asked.clear();
    services_.fileDialog->answer = Path("elsewhere.qvx").string();
    app->m_pCurrentDoc->SetModifiedFlag();
    app->MainFrame()->OnCommand(explorer::ID_FILE_SAVE);
    EXPECT_EQ(services_.fileDialog->asked.size(), 1u);
    EXPECT_EQ(fs::file_size(Path("elsewhere.qvx")), 33u);
    EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("elsewhere.qvx").string());
    EXPECT_FALSE(app->m_pCurrentDoc->IsModified());
    EXPECT_EQ(fs::file_size(project), before);
    EXPECT_EQ(SmallFileBytes(project), bytesBefore) << "the damaged file was written over";
    ASSERT_TRUE(app->ExitInstance());
    fs::permissions(project, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(Path("elsewhere.qvx"));
  }
}

// File > Open of a file that cannot be read as a project: the open project
// is closed first, the box names the file and why, and the user is left an
// unnamed new project to work in, as at the start; the file is not written
// over when that project is saved.
TEST_F(BriselAppTest, FileOpenOfAnUnreadableProjectLeavesANewUnnamedProject) {
  const WithoutFolderOverride asAnyUser;
  const fs::path made = Path("unreadable.qvx");
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> make;  // the file to open, made from a whole project
    const char* reason;
  } cases[] = {
      {"cut short in its magic", [](const fs::path& path) { CutShort(path, 1); return path; },
       ": The file is not a project file"},
      {"cut short in its selection", [](const fs::path& path) { CutShort(path, fs::file_size(path) - 1); return path; },
       ": The project file is damaged"},
      {"of another magic",
       [](const fs::path& path) {
         std::fstream(path, std::ios::binary | std::ios::in | std::ios::out).write("QVY", 3);
         return path;
       },
       ": The file is not a project file"},
      {"4 KB of random bytes", [](const fs::path& path) { RandomBytes(path); return path; },
       ": The file is not a project file"},
      {"a fifo",
       [](const fs::path& path) {
         fs::remove(path);
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path;
       },
       " is not a regular file"},
      {"/dev/zero", [](const fs::path&) { return fs::path("/dev/zero"); }, " is not a regular file"},
      {"another user's", [](const fs::path& path) { fs::permissions(path, fs::perms::none); return path; },
       "Permission denied"},
      {"3 GB", [](const fs::path& path) { fs::resize_file(path, 3ull << 30); return path; },
       " is too large for an archive"},
  };
  WriteProject(Path("open.qvx"), {Path("open_0.xml").string()}, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's" && geteuid() == 0 && !asAnyUser.Set()) continue;
    fs::remove(made);
    WriteProject(made, {Path("unreadable_0.xml").string()}, 0);
    const fs::path chosen = c.make(made);
    const std::optional<std::string> bytesBefore = SmallFileBytes(chosen);
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance({Path("open.qvx").string(), ""}));
    ASSERT_EQ(app->m_pCurrentDoc->m_strPathName, Path("open.qvx").string());
    log_.treeMadeForNewProject.clear();
    services_.messageBox->shown.clear();
    services_.fileDialog->answer = chosen.string();
    app->MainFrame()->OnCommand(explorer::ID_FILE_OPEN);
    ASSERT_EQ(services_.messageBox->shown.size(), 1u);
    const std::string& said = services_.messageBox->shown[0].text;
    EXPECT_EQ(said.rfind("Failed to open document.\n", 0), 0u) << said;
    EXPECT_NE(said.find(chosen.string()), std::string::npos) << "names the file: " << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << "and why: " << said;
    ASSERT_NE(app->m_pCurrentDoc, nullptr) << "no project left";
    EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, "");
    EXPECT_EQ(log_.treeMadeForNewProject, std::vector<bool>{true}) << "one new project";
    ASSERT_NE(app->TreeFrame(), nullptr);
    EXPECT_EQ(app->TreeFrame()->windowTitle(), "Brisel1:2");
    if (std::string(c.name) == "cut short in its magic") {
      ASSERT_TRUE(test_support::SaveScreenshot(*app->MainFrame(), Artifact("open_unreadable_project.png")));
      // The box as the desktop shows it, over the new project.
      ui::MessageBoxRequest box = services_.messageBox->shown[0];
      box.owner = app->MainFrame();
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&poll] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
          auto* shown = qobject_cast<QMessageBox*>(window);
          if (shown == nullptr || !shown->isVisible()) continue;
          poll.stop();
          EXPECT_TRUE(test_support::SaveScreenshot(*shown, Artifact("open_unreadable_project_box.png")));
          test_support::ExpectTextFits(*shown, QStringLiteral("open_unreadable_project_box.png"));
          shown->done(0);
        }
      });
      poll.start(10);
      ui::DesktopServices().messageBox->Show(box);
    }
    // Saved, it goes where the user says; the file opened is as it was.
    services_.fileDialog->asked.clear();
    services_.fileDialog->answer = Path("elsewhere.qvx").string();
    app->m_pCurrentDoc->SetModifiedFlag();
    app->MainFrame()->OnCommand(explorer::ID_FILE_SAVE);
    EXPECT_EQ(services_.fileDialog->asked.size(), 1u);
    EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("elsewhere.qvx").string());
    EXPECT_EQ(SmallFileBytes(chosen), bytesBefore) << "the file opened was written over";
    ASSERT_TRUE(app->ExitInstance());
    if (chosen == made) fs::permissions(made, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(Path("elsewhere.qvx"));
  }
}

TEST_F(BriselAppTest, FileNewAsksBeforeStartingANewProjectInAProject1ThatHoldsOne) {
  WriteProject(Path("Project1.qvx"), {Path("Project1_0.xml").string()}, 0);
  WriteProject(Path("other.qvx"), {}, -1);
  ui::Profile(explorer::kRegistryKey, explorer::kApplicationName)
      .WriteProfileString("Recent File List", "File1", Path("other.qvx").string());
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  services_.messageBox->answers = {ui::IDNO};
  app->MainFrame()->OnCommand(explorer::ID_FILE_NEW);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("other.qvx").string()) << "refused: nothing replaced";
  services_.messageBox->answers = {ui::IDYES};
  app->MainFrame()->OnCommand(explorer::ID_FILE_NEW);
  ASSERT_EQ(services_.messageBox->shown.size(), 2u);
  EXPECT_EQ(services_.messageBox->shown[1].text, explorer::kReplaceProjectQuestion);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("Project1.qvx").string());
  EXPECT_EQ(log_.treeMadeForNewProject, (std::vector<bool>{false, true}));
  EXPECT_FALSE(app->m_bNewProject);
}

TEST_F(BriselAppTest, TheRecentFileListRoundTripsThroughTheRegistry) {
  WriteProject(Path("a.qvx"), {}, -1);
  WriteProject(Path("b.qvx"), {}, -1);
  {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    ASSERT_NE(app->OpenDocumentFile(Path("a.qvx").string()), nullptr);
    services_.fileDialog->answer = Path("b.qvx").string();
    app->MainFrame()->OnCommand(explorer::ID_FILE_OPEN);
    ASSERT_EQ(services_.fileDialog->asked.size(), 1u);
    EXPECT_EQ(services_.fileDialog->asked[0].filter, "Brisel Files (*.qvx)|*.qvx|All Files (*.*)|*.*||");
    EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("b.qvx").string());
    EXPECT_EQ(File1(*app), Path("b.qvx").string());
    ASSERT_TRUE(app->ExitInstance());
  }
  const ui::Profile profile(explorer::kRegistryKey, explorer::kApplicationName);
  EXPECT_EQ(profile.GetProfileString("Recent File List", "File1", ""), Path("b.qvx").string());
  EXPECT_EQ(profile.GetProfileString("Recent File List", "File2", ""), Path("a.qvx").string());
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("b.qvx").string());
}

TEST_F(BriselAppTest, AModifiedProjectIsSavedOrKeptAsTheUserAnswers) {
  WriteProject(Path("a.qvx"), {}, -1);
  WriteProject(Path("b.qvx"), {}, -1);
  ui::Profile(explorer::kRegistryKey, explorer::kApplicationName)
      .WriteProfileString("Recent File List", "File1", Path("a.qvx").string());
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  explorer::CBriselDoc* a = app->m_pCurrentDoc;
  a->SetModifiedFlag();
  services_.messageBox->answers = {ui::IDCANCEL, ui::IDYES};
  EXPECT_EQ(app->OpenDocumentFile(Path("b.qvx").string()), a);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Save changes to a.qvx?");
  EXPECT_EQ(services_.messageBox->shown[0].flags & ui::MB_TYPEMASK, ui::MB_YESNOCANCEL);

  fs::remove(Path("a.qvx"));
  ASSERT_NE(app->OpenDocumentFile(Path("b.qvx").string()), nullptr);
  EXPECT_EQ(app->m_pCurrentDoc->m_strPathName, Path("b.qvx").string());
  // Yes wrote the project, with the empty box's selection.
  ASSERT_TRUE(fs::exists(Path("a.qvx")));
  EXPECT_EQ(fs::file_size(Path("a.qvx")), 33u);
}

// Save As gives the project its new file: both its windows name that one,
// as the save prompt does.
TEST_F(BriselAppTest, SaveAsNamesTheNewFileInTheTitlesOfBothWindows) {
  WriteProject(Path("a.qvx"), {}, -1);
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(app->OpenDocumentFile(Path("a.qvx").string()), nullptr);
  EXPECT_EQ(app->DataFrame()->windowTitle(), "a.qvx:1");
  EXPECT_EQ(app->TreeFrame()->windowTitle(), "a.qvx:2");
  services_.fileDialog->answer = Path("b.qvx").string();
  app->MainFrame()->OnCommand(explorer::ID_FILE_SAVE_AS);
  ASSERT_TRUE(fs::exists(Path("b.qvx")));
  EXPECT_EQ(app->DataFrame()->windowTitle(), "b.qvx:1");
  EXPECT_EQ(app->TreeFrame()->windowTitle(), "b.qvx:2");
  EXPECT_EQ(app->MainFrame()->windowTitle(), "Brisel");
  explorer::CMainFrame& frame = *app->MainFrame();
  frame.showNormal();
  frame.resize(900, 560);
  app->MainFrame()->TileHorizontally();
  ASSERT_TRUE(test_support::WaitUntilServed([&] { return frame.width() == 900; }));
  EXPECT_TRUE(test_support::SaveScreenshot(frame, Artifact("explorer_saved_as.png")));
  test_support::ExpectTextFits(frame, QStringLiteral("explorer_saved_as.png"));
  app->m_pCurrentDoc->SetModifiedFlag();
  services_.messageBox->answers = {ui::IDNO};
  ASSERT_TRUE(app->ExitInstance());
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Save changes to b.qvx?");
}

TEST_F(BriselAppTest, HintsReachEveryViewAndTheAcquisitionBoxClosingSendsHint9) {
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  app->SendToAllViews(explorer::HINT_STATUS_READY);
  explorer::AcquisitionBox& box = app->MainFrame()->ToolBar().AcquisitionCombo();
  app->MainFrame()->ToolBar().AddAcquisition("Acquisition1", 1, QVariant(1));
  box.showPopup();
  box.hidePopup();
  QApplication::processEvents();  // the notice follows the box's own handling
  const std::vector<explorer::ViewHint> expected{explorer::HINT_STATUS_READY, explorer::HINT_ACQ_SELECTED};
  EXPECT_EQ(log_.hints, (std::map<std::string, std::vector<explorer::ViewHint>>{
                            {"data", expected}, {"scanlist", expected}, {"tree", expected}}));
}

TEST_F(BriselAppTest, HelpOpensTheAcquisitionTopicOrSaysTheHelpIsMissing) {
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  app->MainFrame()->OnCommand(explorer::ID_QUENDO_HELP);
  EXPECT_EQ(services_.helpLauncher->topics, std::vector<std::string>{"Reference/Objects/Acq.htm"});
  EXPECT_TRUE(services_.messageBox->shown.empty());
  services_.helpLauncher->opens = false;
  app->MainFrame()->OnCommand(explorer::ID_QUENDO_HELP);
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].text, "Can not locate Quendo.chm on your system!");
  EXPECT_EQ(services_.messageBox->shown[0].caption, "File Not Found");
  EXPECT_EQ(services_.messageBox->shown[0].flags, ui::MB_OK | ui::MB_ICONWARNING);
}

TEST_F(BriselAppTest, AboutShowsTheMemoryAndReportsAModelThatCannotBeCreated) {
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  std::map<int, QString> texts;
  services_.dialogRunner->script = [&](QDialog& dialog) {
    for (const int id : {1154, 1153, 1158, 1160, 1162, 1147, 1148, 1152, 1159, 1161}) {
      texts[id] = dialog.findChild<QLabel*>(QString::number(id))->text();
    }
  };
  app->MainFrame()->OnCommand(explorer::ID_APP_ABOUT);
  EXPECT_EQ(services_.dialogRunner->titles, std::vector<std::string>{"About Brisel"});
  // The registry of this test records no model class.
  ASSERT_EQ(services_.messageBox->shown.size(), 1u);
  EXPECT_EQ(services_.messageBox->shown[0].caption, "Qvn System error");
  EXPECT_EQ(services_.messageBox->shown[0].text, "Class not registered");
  EXPECT_EQ(texts[1154], "");
  EXPECT_EQ(texts[1153], "");
  EXPECT_EQ(texts[1158], QString("%1 Bytes").arg(1515ull << 20));
  EXPECT_EQ(texts[1160], QString("%1 Bytes").arg(4096ull << 20));
  EXPECT_EQ(texts[1162], "63 %");
  EXPECT_EQ(texts[1147], "Brisel Version:");
  EXPECT_EQ(texts[1148], "Quendo DLL version:");
  EXPECT_EQ(texts[1152], "Available Memory:");
  EXPECT_EQ(texts[1159], "Total Memory:");
  EXPECT_EQ(texts[1161], "Memory Load:");
}

}  // namespace
