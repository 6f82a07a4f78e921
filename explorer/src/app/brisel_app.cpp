#include "app/brisel_app.h"

#include <unistd.h>

#include <QApplication>
#include <QMdiArea>
#include <QPrinter>

#include <cerrno>
#include <system_error>
#include <vector>

#include "app/about_dialog.h"
#include "app/splash_window.h"
#include "document/project_file.h"
#include "frame/child_frames.h"
#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "frame/main_toolbar.h"
#include "registry/reg_helpers.h"
#include "ui/display_com_error.h"
#include "ui/services/services.h"

namespace explorer {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelpTopic = "Reference/Objects/Acq.htm";
constexpr const char* kProjectFilter = "Brisel Files (*.qvx)|*.qvx|All Files (*.*)|*.*||";
constexpr const char* kProjectExtension = "qvx";
constexpr const char* kShellFileType = "BriselFileType";
constexpr const char* kShellFileTypeName = "Brisel File Type";
constexpr const char* kClassesKey = "Software\\Classes\\";

// What the platform says when a document cannot be read or written.
constexpr const char* kFailedToOpen = "Failed to open document.";
constexpr const char* kFailedToSave = "Failed to save document.";

ui::FileException::Cause CauseOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return ui::FileException::Cause::BadPath;
    case EACCES:
    case EPERM:
    case EROFS:
      return ui::FileException::Cause::AccessDenied;
    case EISDIR:
      return ui::FileException::Cause::InvalidFile;
    default:
      return ui::FileException::Cause::Generic;
  }
}

// Whether a project file read holds a whole project: one read to its end,
// or an empty file (how a new project starts). Anything else (cut short,
// another kind of file, bytes the reader refuses) is the user's damaged
// project, never one to open and save over.
bool IsWholeProject(ProjectFileRead::Status status) {
  return status == ProjectFileRead::Status::Complete || status == ProjectFileRead::Status::Empty;
}

// Whether the file can be read as a whole project of ours (one we may read,
// not too large, a regular file, whole); one that cannot is not ours to
// replace unasked.
bool IsReadableProject(const fs::path& path) {
  try {
    const std::vector<BYTE> bytes = ui::ReadArchiveFile(path);
    ui::ArchiveReader archive(bytes);
    return IsWholeProject(ReadProjectFile(archive).status);
  } catch (const ui::FileException&) {
    return false;
  }
}

// Whether a file is there to open. A path that cannot be looked at (a
// folder its user may not search, a name that loops) counts as missing:
// the start goes on with a new project in its place.
bool IsThere(const fs::path& path) {
  std::error_code unreadable;
  return fs::exists(path, unreadable);
}

}  // namespace

std::optional<ui::FileException> NewProjectPlaceFault(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code error;
  // A folder deleted under the program: still a folder, but no path names it.
  (void)fs::absolute(path, error);
  if (error) return ui::FileException(CauseOf(error.value()), path.string() + ": " + error.message());
  if (!fs::is_directory(folder, error)) {
    const int cause = error ? error.value() : (IsThere(folder) ? ENOTDIR : ENOENT);
    return ui::FileException(CauseOf(cause), path.string() + ": " + std::generic_category().message(cause));
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int cause = errno;
    return ui::FileException(CauseOf(cause), path.string() + ": " + std::generic_category().message(cause));
  }
  return std::nullopt;
}

CBriselApp::CBriselApp(ProjectViews views)
    : views_(std::move(views)),
      profile_(kRegistryKey, kApplicationName),
      recentFiles_(profile_, kRecentFileCount) {}

CBriselApp::~CBriselApp() { CloseAllDocuments(); }

std::string CBriselApp::DefaultProjectPath(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return (folder / kDefaultProject).string();
}

std::string CBriselApp::FileErrorText(const ui::FileException& error) {
  switch (error.cause()) {
    case ui::FileException::Cause::FileNotFound:
      return "File not found";
    case ui::FileException::Cause::BadPath:
      return "Bad file path";
    case ui::FileException::Cause::AccessDenied:
      return "Access Denied";
    case ui::FileException::Cause::InvalidFile:
      return "Invalid File";
    case ui::FileException::Cause::Generic:
      break;
  }
  return "Unknown Error";
}

bool CBriselApp::InitInstance(const StartUp& startUp) {
  firstProject_ = startUp.firstProject;
  // Settings: the recent-file list of the per-user registry.
  recentFiles_.ReadList();

  mainWnd_ = std::make_unique<CMainFrame>();
  CMainFrame& frame = *mainWnd_;
  frame.SetCommandHandler(ID_FILE_NEW, [this] { OnFileNew(); });
  frame.SetCommandHandler(ID_FILE_OPEN, [this] { OnFileOpen(); });
  frame.SetCommandHandler(ID_FILE_SAVE, [this] { OnFileSave(); });
  frame.SetCommandHandler(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
  frame.SetCommandHandler(ID_APP_ABOUT, [this] { OnAppAbout(); });
  frame.SetCommandHandler(ID_QUENDO_HELP, [this] { OnQuendoHelp(); });
  frame.SetCommandHandler(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
  frame.SetCommandHandler(ID_FILE_PRINT, [this] { OnFilePrint(); });
  frame.canClose = [this] { return ExitInstance(); };
  frame.openDroppedFile = [this](const QString& path) { OpenAskedProject(path.toStdString()); };
  frame.ToolBar().AcquisitionCombo().onCloseUp = [this] { ui::GuardSlot([this] { OnAcquisitionCloseUp(); }); };
  RegisterShellFileTypes();

  // A project named on the command line opens in place of the last one
  // (which would only be closed again at once); when it is not there or
  // cannot be opened the last one is, and stays the last one.
  frame.showMaximized();
  {
    CSplashWnd splash;
    splash.Create();
    m_bNewProject = false;
    if (!OpenNamedProject(startUp.namedProject)) OpenLastProject();
    frame.repaint();
  }
  return true;
}

bool CBriselApp::ExitInstance() {
  if (!SaveModified()) return false;
  // Quitting leaves no acquisition armed or running on the hardware.
  if (m_pCurrentDoc != nullptr) {
    ui::CatchComError([this] { m_pCurrentDoc->CloseAcquisition([this](ViewHint hint) { SendToAllViews(hint); }); });
    ui::CatchComError([this] { m_pCurrentDoc->ReleaseLockedDevices(); });
  }
  CloseAllDocuments();
  recentFiles_.WriteList();
  return true;
}

// The shell's file type of ".qvx" with its icon and open command, in the
// per-user part of the classes.
void CBriselApp::RegisterShellFileTypes() {
  const std::string program = QApplication::applicationFilePath().toStdString();
  const std::string classes = kClassesKey;
  const std::string type = classes + kShellFileType;
  registry::WriteString(HKEY_CURRENT_USER, classes + ".qvx", "", kShellFileType);
  registry::WriteString(HKEY_CURRENT_USER, type, "", kShellFileTypeName);
  registry::WriteString(HKEY_CURRENT_USER, type + "\\DefaultIcon", "", program + ",0");
  registry::WriteString(HKEY_CURRENT_USER, type + "\\shell\\open\\command", "", "\"" + program + "\" \"%1\"");
}

bool CBriselApp::OpenNamedProject(const std::string& path) {
  if (path.empty()) return false;
  if (!IsThere(path)) {
    // A mistyped name must not stand in for the real last project.
    const ui::FileException missing(ui::FileException::Cause::FileNotFound, path);
    ui::AfxMessageBox(path + "\n" + FileErrorText(missing), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return false;
  }
  return OpenDocumentFile(path) != nullptr;
}

void CBriselApp::OpenLastProject() {
  std::string path = profile_.GetProfileString(ui::kRecentFileSection, kRecentFileEntry, "");
  if (path.empty()) path = firstProject_.empty() ? kDefaultProject : firstProject_;
  m_bNewProject = false;
  if (OpenDocumentFile(path) != nullptr) return;
  // Nothing is open: the start ends with a new project in any case.
  StartNewProject(true);
}

void CBriselApp::OnFileNew() { StartNewProject(false); }

void CBriselApp::StartNewProject(bool atStart) {
  const fs::path path = kDefaultProject;
  // Where Project1.qvx cannot hold the new project, it is unnamed until
  // Save As places it: at the start (nothing else is open), and whenever
  // Project1.qvx is a file that cannot be read, which is not ours to replace.
  if (IsThere(path)) {
    if (!IsReadableProject(path)) {
      OpenNewProject("");
      return;
    }
    // A new project in a Project1 that holds one replaces it and its
    // acquisition files at the next save: only when the user says so.
    std::error_code unreadable;
    if (fs::file_size(path, unreadable) > 0 && !unreadable &&
        ui::AfxMessageBox(kReplaceProjectQuestion, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) {
      if (atStart) OpenNewProject("");
      return;
    }
    OpenNewProject(path.string());
    return;
  }
  if (const auto failure = NewProjectPlaceFault(path)) {
    ui::AfxMessageBox(FileErrorText(*failure), ui::MB_OK);
    if (atStart) OpenNewProject("");
    return;
  }
  OpenNewProject(path.string());
}

void CBriselApp::OpenNewProject(const std::string& path) {
  m_bNewProject = true;
  OpenProject(path, true);
  m_bNewProject = false;
}

CBriselDoc* CBriselApp::OpenDocumentFile(const std::string& requested) { return OpenProject(requested, false); }

CBriselDoc* CBriselApp::OpenAskedProject(const std::string& path) {
  if (CBriselDoc* opened = OpenDocumentFile(path)) return opened;
  if (m_pCurrentDoc == nullptr) OpenNewProject("");
  return nullptr;
}

CBriselDoc* CBriselApp::OpenProject(const std::string& requested, bool fresh) {
  try {
    std::string path = requested;
    // A missing project: Project1 of its folder, opened when it is there,
    // else new and not written before the user saves it. A new project
    // reads nothing: it starts empty whatever its file holds.
    bool unwritten = fresh;
    if (!fresh && !IsThere(path)) {
      path = DefaultProjectPath(path);
      unwritten = !IsThere(path);
      if (const auto failure = unwritten ? NewProjectPlaceFault(path) : std::nullopt) {
        ui::AfxMessageBox(FileErrorText(*failure), ui::MB_OK);
        return nullptr;
      }
    }
    if (m_pCurrentDoc != nullptr) m_pCurrentDoc->CloseAcquisition([this](ViewHint hint) { SendToAllViews(hint); });
    if (!SaveModified()) return m_pCurrentDoc;
    CloseAllDocuments();
    // An unnamed project has no file to open again.
    if (!path.empty()) profile_.WriteProfileString(ui::kRecentFileSection, kRecentFileEntry, path);

    // The data template's document and frame.
    auto document = std::make_unique<CBriselDoc>();
    try {
      if (!path.empty()) {
        std::error_code noFolder;
        const fs::path absolute = fs::absolute(path, noFolder);
        if (noFolder) throw ui::FileException(CauseOf(noFolder.value()), path + ": " + noFolder.message());
        if (unwritten) {
          document->m_strPathName = absolute.string();
        } else if (std::string why; !IsWholeProject(document->OnOpenDocument(absolute, &why))) {
          throw ui::FileException(ui::FileException::Cause::InvalidFile, absolute.string() + ": " + why);
        }
      }
    } catch (const ui::FileException& failure) {
      // Which file, and why.
      ui::AfxMessageBox(std::string(kFailedToOpen) + "\n" + failure.what(), ui::MB_OK | ui::MB_ICONEXCLAMATION);
      return nullptr;
    }
    if (!document->m_strPathName.empty()) recentFiles_.Add(document->m_strPathName);
    document_ = std::move(document);
    context_ = std::make_unique<ProjectContext>(ProjectContext{
        *document_, *mainWnd_, m_bNewProject, [this](ViewHint hint) { SendToAllViews(hint); }});
    QMdiArea& area = mainWnd_->MdiArea();
    try {
      dataFrame_ = new CChildDataFrame(*context_, views_.dataView);
    } catch (const std::exception&) {
      document_.reset();
      context_.reset();
      return nullptr;
    }
    area.addSubWindow(dataFrame_);
    dataFrame_->show();
    m_pCurrentDoc = document_.get();
    mainWnd_->ShowProjectMenu(true);
    mainWnd_->SetViewCommands([this](UINT command) {
      if (treeFrame_ != nullptr) {
        for (ProjectPane* pane : {&treeFrame_->Left(), &treeFrame_->Right()}) {
          if (pane->onCommand && pane->onCommand(command)) return true;
        }
      }
      ProjectPane& data = dataFrame_->View();
      return data.onCommand && data.onCommand(command);
    });
    // The readings items are enabled by the readings' state.
    mainWnd_->SetCommandUpdate([this](UINT command) -> std::optional<bool> {
      if (command == ID_ENABLE_READINGS) return !document_->m_bReadings;
      if (command == ID_DISABLE_READINGS) return document_->m_bReadings;
      return std::nullopt;
    });
    if (dataFrame_->View().onInitialUpdate) dataFrame_->View().onInitialUpdate();

    // The tree template's second frame on the same document.
    try {
      treeFrame_ = new CChildFrame(*context_, views_.treeView, views_.scanListView);
    } catch (const std::exception&) {
      return m_pCurrentDoc;
    }
    area.addSubWindow(treeFrame_);
    for (ProjectPane* pane : {&treeFrame_->Left(), &treeFrame_->Right()}) {
      if (pane->onInitialUpdate) pane->onInitialUpdate();
    }
    // Showing the project selects its acquisition as the file says: the
    // project is still what its file holds, and nobody is asked to save it.
    document_->SetModifiedFlag(false);
    mainWnd_->show();
    treeFrame_->showMaximized();
    area.setActiveSubWindow(treeFrame_);
    return m_pCurrentDoc;
  } catch (...) {
    return nullptr;
  }
}

void CBriselApp::OnFileOpen() {
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogRequest::Kind::Open;
  request.owner = mainWnd_.get();
  request.filter = kProjectFilter;
  request.defaultExtension = kProjectExtension;
  if (const auto path = ui::CurrentServices().fileDialog->Run(request)) OpenAskedProject(*path);
}

void CBriselApp::OnFileSave() {
  if (document_) SaveProject();
}

// Save, or Save As for a project that has no file yet.
bool CBriselApp::SaveProject() {
  if (!document_->m_strPathName.empty()) return DoSave(document_->m_strPathName);
  return SaveProjectAs();
}

void CBriselApp::OnFileSaveAs() {
  if (document_) SaveProjectAs();
}

bool CBriselApp::SaveProjectAs() {
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogRequest::Kind::Save;
  request.owner = mainWnd_.get();
  request.fileName = document_->m_strPathName;
  request.filter = kProjectFilter;
  request.defaultExtension = kProjectExtension;
  const auto path = ui::CurrentServices().fileDialog->Run(request);
  if (!path || !DoSave(*path)) return false;
  recentFiles_.Add(document_->m_strPathName);
  return true;
}

bool CBriselApp::DoSave(const fs::path& path) {
  try {
    // A refused acquisition was shown already; the project stays modified.
    if (!document_->OnSaveDocument(path, mainWnd_->ToolBar().GetSelection())) return false;
  } catch (const ui::FileException&) {
    ui::AfxMessageBox(kFailedToSave, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return false;
  }
  document_->SetModifiedFlag(false);
  // Save As gives the project a new file: its windows name that one.
  if (dataFrame_ != nullptr) dataFrame_->UpdateTitle();
  if (treeFrame_ != nullptr) treeFrame_->UpdateTitle();
  return true;
}

// The platform's prompt before a modified project closes.
bool CBriselApp::SaveModified() {
  if (!document_ || !document_->IsModified()) return true;
  const std::string prompt = "Save changes to " + document_->GetTitle() + "?";
  switch (ui::AfxMessageBox(prompt, ui::MB_YESNOCANCEL)) {
    case ui::IDYES:
      return SaveProject();
    case ui::IDNO:
      return true;
    default:
      return false;
  }
}

void CBriselApp::CloseAllDocuments() {
  // The project's acquisitions outlive its windows here, and go last, off
  // the window's thread: a run's release on a late unit, still under way,
  // holds the last one's going for seconds.
  std::vector<CComPtr<IAcq>> acquisitions;
  if (document_) ui::CatchComError([&] { acquisitions = document_->ProjectAcquisitions(); });
  if (mainWnd_) {
    mainWnd_->SetViewCommands({});
    mainWnd_->SetCommandUpdate({});
    for (QMdiSubWindow* child : {static_cast<QMdiSubWindow*>(treeFrame_), static_cast<QMdiSubWindow*>(dataFrame_)}) {
      if (child == nullptr) continue;
      mainWnd_->MdiArea().removeSubWindow(child);
      delete child;
    }
    mainWnd_->ShowProjectMenu(false);
  }
  treeFrame_ = nullptr;
  dataFrame_ = nullptr;
  context_.reset();
  document_.reset();
  m_pCurrentDoc = nullptr;
  CBriselDoc::LetGoOffThread(std::move(acquisitions), "Closing the project");
}

void CBriselApp::SendToAllViews(ViewHint hint) {
  std::vector<ProjectPane*> panes;
  if (dataFrame_) panes.push_back(&dataFrame_->View());
  if (treeFrame_) {
    panes.push_back(&treeFrame_->Left());
    panes.push_back(&treeFrame_->Right());
  }
  for (ProjectPane* pane : panes) {
    if (pane->onUpdate) pane->onUpdate(hint);
  }
}

void CBriselApp::OnAcquisitionCloseUp() {
  if (m_pCurrentDoc) m_pCurrentDoc->OnAcquisitionCloseUp([this](ViewHint hint) { SendToAllViews(hint); });
}

void CBriselApp::OnAppAbout() {
  CAboutDlg about(mainWnd_.get());
  about.DoModal();
}

void CBriselApp::OnQuendoHelp() {
  if (!ui::CurrentServices().helpLauncher->ShowTopic(kHelpTopic)) {
    ui::MessageBox(nullptr, "Can not locate Quendo.chm on your system!", "File Not Found",
                   ui::MB_OK | ui::MB_ICONWARNING);
  }
}

}  // namespace explorer
