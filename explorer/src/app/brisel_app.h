// The explorer application: one project open at a time, the last one
// reopened at start-up (behind the splash picture), or the one named on the
// command line, and a new default project when there is none (written only
// when the user saves it); File New, File Open, Save, Save As, the About box
// and the toolkit's help. Each open project has two child windows: the
// data window behind, and the tree window (tree and scan-list views)
// maximised in front, both on the one document.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "document/brisel_doc.h"
#include "frame/project_views.h"
#include "kernel/window_thread.h"
#include "ui/archive_file.h"
#include "ui/profile.h"
#include "ui/recent_file_list.h"

class QPrinter;

namespace explorer {

class CChildDataFrame;
class CChildFrame;
class CMainFrame;

// The registry key of the explorer's settings, and its application name.
inline constexpr const char* kRegistryKey = "Zantro Brisel";
inline constexpr const char* kApplicationName = "Brisel";
inline constexpr const char* kRecentFileEntry = "File1";
inline constexpr const char* kDefaultProject = "Project1.qvx";
// File New's question when Project1.qvx already holds a project.
inline constexpr const char* kReplaceProjectQuestion =
    "Project1.qvx already holds a project. Start a new project in its place?";
inline constexpr std::size_t kRecentFileCount = 4;

// What the command line asks of the start.
struct StartUp {
  // Opened in place of the last project (empty: none named).
  std::string namedProject;
  // Opened when no project was open last, in place of a new "Project1.qvx"
  // (run.sh's sample project on a user's first start).
  std::string firstProject;
};

class CBriselApp {
 public:
  // `views` makes the views of each project (the two document templates' views).
  explicit CBriselApp(ProjectViews views);
  ~CBriselApp();
  CBriselApp(const CBriselApp&) = delete;
  CBriselApp& operator=(const CBriselApp&) = delete;

  // Start-up: true to run the event loop, false to end the program.
  bool InitInstance(const StartUp& startUp = {});
  // Saving the modified project (when the user wants) and closing it; false
  // when the user cancelled. The main window asks this before it closes.
  bool ExitInstance();

  // Opens a project; a missing file gives a new project "Project1.qvx" in
  // its folder (opened when it exists, else written at the first save). The
  // document opened (or the one kept when the user cancels the save
  // prompt), or null.
  CBriselDoc* OpenDocumentFile(const std::string& path);
  // An open the user asked for (File > Open, a file dropped on the window or
  // given to the program again): as above, and where the open project was
  // closed and the file then could not be read, the user is left an
  // unnamed new project to work in, as at the start.
  CBriselDoc* OpenAskedProject(const std::string& path);
  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  void OpenLastProject();
  // The project named on the command line, when one is named and there; a
  // named file that is missing is said to be so. Answers whether it opened.
  bool OpenNamedProject(const std::string& path);
  void OnAppAbout();
  void OnQuendoHelp();
  // Print Setup, and printing the active view of the tree window (the tree,
  // or the scan list when it holds the focus) as the platform prints views.
  void OnFilePrintSetup();
  void OnFilePrint();

  // The drive and folder of `path` followed by "Project1.qvx".
  static std::string DefaultProjectPath(const std::string& path);
  static std::string FileErrorText(const ui::FileException& error);

  // Sends a hint to every view of the open project.
  void SendToAllViews(ViewHint hint);

  CMainFrame* MainFrame() const { return mainWnd_.get(); }
  CChildDataFrame* DataFrame() const { return dataFrame_; }
  CChildFrame* TreeFrame() const { return treeFrame_; }
  const ui::Profile& Profile() const { return profile_; }
  const ui::RecentFileList& RecentFiles() const { return recentFiles_; }

  bool m_bNewProject = false;
  CBriselDoc* m_pCurrentDoc = nullptr;

 private:
  // File New; at the start, where nothing else is open, a new project is
  // opened in any case, unnamed where Project1.qvx cannot hold it.
  void StartNewProject(bool atStart);
  // A new project, reading nothing; unnamed (saved through Save As) for an
  // empty path.
  void OpenNewProject(const std::string& path);
  // `fresh`: a new project named `path`, its file not read.
  CBriselDoc* OpenProject(const std::string& path, bool fresh);
  bool SaveProject();
  bool SaveProjectAs();
  bool SaveModified();
  bool DoSave(const std::filesystem::path& path);
  void CloseAllDocuments();
  void RegisterShellFileTypes();
  void OnAcquisitionCloseUp();

  // The thread the application is made on runs its windows: no wait on a
  // unit may begin there (each goes through CallUnit, off it).
  kernel::WindowThreadMark windowThread_;
  ProjectViews views_;
  std::string firstProject_;
  ui::Profile profile_;
  ui::RecentFileList recentFiles_;
  std::unique_ptr<CMainFrame> mainWnd_;
  // The open project: its document, what its views were made with, its frames.
  std::unique_ptr<CBriselDoc> document_;
  std::unique_ptr<ProjectContext> context_;
  CChildDataFrame* dataFrame_ = nullptr;
  CChildFrame* treeFrame_ = nullptr;
  // The printer and its settings, kept from one print to the next.
  std::unique_ptr<QPrinter> printer_;
};

// Why a new project could not be saved as `path` later (its folder missing
// or not writable); nothing when it could. Nothing is written.
std::optional<ui::FileException> NewProjectPlaceFault(const std::filesystem::path& path);

}  // namespace explorer
