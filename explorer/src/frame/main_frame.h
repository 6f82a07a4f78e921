// The explorer's main window: the multiple-document frame with its menus,
// toolbar (with the acquisition box) and status bar. Its caption stays
// "Brisel" whichever project is open. Commands go first to the views of the
// active project, then to the handlers the application registered.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "frame/menus.h"
#include "wintypes/wintypes.h"

class QMdiArea;
class QMdiSubWindow;

namespace explorer {

class CMainStatusBar;
class CMainToolBar;

class CMainFrame : public QMainWindow {
 public:
  CMainFrame();
  ~CMainFrame() override;

  CMainToolBar& ToolBar() const { return *toolBar_; }
  CMainStatusBar& StatusBar() const { return *statusBar_; }
  QMdiArea& MdiArea() const { return *mdiArea_; }

  // The action of a command of the menus or the toolbar; null for another id.
  QAction* Command(UINT id) const;
  // What a command does when no view of the active project answers it.
  void SetCommandHandler(UINT id, std::function<void()> handler);
  // The views of the open project, asked first; cleared with an empty function.
  void SetViewCommands(std::function<bool(UINT)> viewCommands);
  // Routes a command as a menu click does.
  void OnCommand(UINT id);
  // Whether a command is enabled now (nullopt: left as it is), asked for the
  // items of a menu as it opens; cleared with an empty function.
  void SetCommandUpdate(std::function<std::optional<bool>(UINT)> update);
  // Asks it for every command.
  void UpdateCommands();

  // Menu 129 while a project is open, else menu 128.
  void ShowProjectMenu(bool projectOpen);
  bool ProjectMenuShown() const { return projectMenu_; }

  // The status texts of the views go to the message pane.
  void SetMessageText(const QString& text);
  // The child windows one above the other, each as wide as the frame's client area.
  void TileHorizontally();
  void Cascade();
  // Shows the child window holding `view` maximised and on top.
  void ShowMaximisedOnTop(QWidget* view);
  // F6 (forward) and Shift+F6: the focus goes to the next pane of the
  // active child window, from the last one to the toolbar's acquisition box
  // and from there back to the first.
  void MoveToPane(bool forward);

  // Asked before the window closes; false keeps it open.
  std::function<bool()> canClose;
  // Files dropped on the window, each opened in turn.
  std::function<void(const QString& path)> openDroppedFile;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateCommands();
  void AddMenu(QWidget* menu, const MenuEntry& entry);
  QMdiSubWindow* ChildOf(QWidget* view) const;

  QMdiArea* mdiArea_;
  CMainToolBar* toolBar_;
  CMainStatusBar* statusBar_;
  std::map<UINT, QAction*> commands_;
  std::map<UINT, std::function<void()>> handlers_;
  std::function<bool(UINT)> viewCommands_;
  std::function<std::optional<bool>(UINT)> commandUpdate_;
  bool projectMenu_ = false;
  QString title_;
};

}  // namespace explorer
