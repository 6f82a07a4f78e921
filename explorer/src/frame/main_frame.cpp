/*
 * Builds the explorer's main window and routes its commands. Each command id found in the two
 * menus gets one QAction, which menus and toolbar share; a trigger goes through OnCommand, first
 * to the open project's views and then to the registered handler. The constructor's order matters:
 * the strings come before whatever loads one, and the actions before the toolbar and menus that
 * look them up. ShowProjectMenu builds the menus anew, while the actions stay with the frame.
 */
#include "frame/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>

#include <algorithm>
#include <iterator>
#include <set>

#include "frame/brisel_strings.h"
#include "frame/child_frames.h"
#include "frame/command_ids.h"
#include "frame/main_status_bar.h"
#include "frame/main_toolbar.h"
#include "ui/bitmap_resources.h"
#include "ui/display_com_error.h"
#include "ui/string_table.h"

namespace explorer {

namespace {

// Shortcuts of the accelerator table for the commands that have a menu item.
const std::map<UINT, QKeySequence>& Accelerators() {
  static const std::map<UINT, QKeySequence> keys{
      {ID_FILE_NEW, QKeySequence(Qt::CTRL | Qt::Key_N)},
      {ID_FILE_OPEN, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {ID_FILE_SAVE, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {ID_FILE_PRINT, QKeySequence(Qt::CTRL | Qt::Key_P)},
  };
  return keys;
}

// The toolbar bitmap's pictures, 16 x 15 pixels each, in button order.
constexpr UINT kToolbarButtons[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_ACQUISITION_COMBO, ID_APP_ABOUT};

// Walks the menu tree depth first. Command 0, which AddMenu turns into a separator, is skipped,
// and the set makes sure that a command standing in both menus gets a single action.
void CollectCommands(const std::vector<MenuEntry>& entries, std::set<UINT>& ids) {
  for (const MenuEntry& entry : entries) {
    if (entry.command != 0) ids.insert(entry.command);
    CollectCommands(entry.items, ids);
  }
}

// Keeps what stands before the tab: "Open\tCtrl+O" gives "Open", and a text without a tab stays
// whole. The key is shown by the action's own shortcut instead.
QString MenuText(const char* text) {
  const QString full = QString::fromUtf8(text);
  return full.left(full.indexOf('\t') < 0 ? full.size() : full.indexOf('\t'));
}

}  // namespace

CMainFrame::CMainFrame() {
  AddBriselStrings();
  title_ = QString::fromStdString(ui::LoadString(IDR_MAINFRAME).value_or(""));
  setWindowTitle(title_);
  setWindowIcon(DocumentIcon());
  setObjectName(QStringLiteral("CMainFrame"));
  setAcceptDrops(true);

  mdiArea_ = new QMdiArea(this);
  setCentralWidget(mdiArea_);
  CreateCommands();

  toolBar_ = new CMainToolBar(this, commands_);
  addToolBar(Qt::TopToolBarArea, toolBar_);
  statusBar_ = new CMainStatusBar(this);
  setStatusBar(statusBar_);

  ShowProjectMenu(false);

  // F6 and Shift+F6 move between the panes of the active child window and
  // the acquisition box: the keys' way to the box.
  connect(new QShortcut(QKeySequence(Qt::Key_F6), this), &QShortcut::activated, this, [this] { MoveToPane(true); });
  connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this), &QShortcut::activated, this,
          [this] { MoveToPane(false); });
  SetCommandHandler(ID_APP_EXIT, [this] { close(); });
  SetCommandHandler(ID_VIEW_TOOLBAR, [this] { toolBar_->setVisible(!toolBar_->isVisible()); });
  SetCommandHandler(ID_VIEW_STATUS_BAR, [this] { statusBar_->setVisible(!statusBar_->isVisible()); });
  SetCommandHandler(ID_WINDOW_CASCADE, [this] { Cascade(); });
  SetCommandHandler(ID_WINDOW_TILE_HORZ, [this] { TileHorizontally(); });
  // The tree window's splitter is static: it cannot be split further.
  commands_.at(ID_WINDOW_SPLIT)->setEnabled(false);
  // The toolbar can also be hidden without OnCommand, for instance from QMainWindow's own context
  // menu; the signal keeps the check mark in step then too.
  connect(toolBar_, &QToolBar::visibilityChanged, commands_.at(ID_VIEW_TOOLBAR), &QAction::setChecked);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::CreateCommands() {
  std::set<UINT> ids;
  CollectCommands(MainMenu(), ids);
  CollectCommands(ProjectMenu(), ids);
  std::vector<QIcon> icons;
  if (const auto strip = ui::LoadBitmap(IDR_MAINFRAME, true)) {
    const QPixmap pixmap = QPixmap::fromImage(*strip);
    // Picture i starts at x = 16 * i, so the fourth begins at 48. Without the strip the list stays
    // empty and the actions get no pictures.
    for (std::size_t i = 0; i < std::size(kToolbarButtons); ++i) icons.emplace_back(pixmap.copy(int(i) * 16, 0, 16, 15));
  }
  for (const UINT id : ids) {
    auto* action = new QAction(this);
    action->setObjectName(QString::number(id));
    if (const auto prompt = ui::LoadString(id)) {
      const QString text = QString::fromStdString(*prompt);
      const int newline = text.indexOf('\n');
      // "Create a new document\nNew" gives the status tip "Create a new document" and the tooltip
      // "New"; a text without a newline gives a status tip only.
      action->setStatusTip(text.left(newline < 0 ? text.size() : newline));
      if (newline >= 0) action->setToolTip(text.mid(newline + 1));
    }
    if (const auto key = Accelerators().find(id); key != Accelerators().end()) action->setShortcut(key->second);
    for (std::size_t i = 0; i < icons.size(); ++i) {
      if (kToolbarButtons[i] == id) action->setIcon(icons[i]);
    }
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    commands_[id] = action;
  }
  // Both ids must stand in one of the menus, or at() throws here; the same goes for
  // ID_WINDOW_SPLIT in the constructor.
  for (const UINT id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
    commands_.at(id)->setCheckable(true);
    commands_.at(id)->setChecked(true);
  }
}

QAction* CMainFrame::Command(UINT id) const {
  const auto found = commands_.find(id);
  return found == commands_.end() ? nullptr : found->second;
}

void CMainFrame::SetCommandHandler(UINT id, std::function<void()> handler) { handlers_[id] = std::move(handler); }

void CMainFrame::SetViewCommands(std::function<bool(UINT)> viewCommands) { viewCommands_ = std::move(viewCommands); }

void CMainFrame::SetCommandUpdate(std::function<std::optional<bool>(UINT)> update) {
  commandUpdate_ = std::move(update);
}

// Since the actions are shared, a state set here also holds for the toolbar button and the
// shortcut of the command.
void CMainFrame::UpdateCommands() {
  if (!commandUpdate_) return;
  for (const auto& [id, action] : commands_) {
    if (const std::optional<bool> enabled = commandUpdate_(id)) action->setEnabled(*enabled);
  }
}

void CMainFrame::OnCommand(UINT id) {
  ui::GuardSlot([&] {
    // A view that returns true has taken the command, and the handler is not called. A command
    // with neither a willing view nor a handler does nothing.
    if (viewCommands_ && viewCommands_(id)) return;
    if (const auto handler = handlers_.find(id); handler != handlers_.end() && handler->second) handler->second();
  });
  // Qt flips a checkable action before it emits triggered, whatever the command then does, so the
  // marks are set again from what is really visible.
  if (QAction* toolbar = Command(ID_VIEW_TOOLBAR)) toolbar->setChecked(toolBar_->isVisible());
  if (QAction* status = Command(ID_VIEW_STATUS_BAR)) status->setChecked(statusBar_->isVisible());
}

void CMainFrame::ShowProjectMenu(bool projectOpen) {
  projectMenu_ = projectOpen;
  QMenuBar* bar = menuBar();
  bar->clear();
  for (const MenuEntry& popup : projectOpen ? ProjectMenu() : MainMenu()) AddMenu(bar, popup);
}

// Calls itself for submenus. The parent is the menu bar at the top level and a QMenu below it,
// which the cast at the end tells apart.
void CMainFrame::AddMenu(QWidget* parent, const MenuEntry& entry) {
  auto* menu = new QMenu(QString::fromUtf8(entry.text), parent);
  connect(menu, &QMenu::aboutToShow, this, [this] { ui::GuardSlot([this] { UpdateCommands(); }); });
  for (const MenuEntry& item : entry.items) {
    if (!item.items.empty()) {
      AddMenu(menu, item);
    } else if (item.command == 0) {
      menu->addSeparator();
    } else {
      QAction* action = commands_.at(item.command);
      action->setText(MenuText(item.text));
      menu->addAction(action);
    }
  }
  if (auto* bar = qobject_cast<QMenuBar*>(parent)) {
    bar->addMenu(menu);
  } else {
    static_cast<QMenu*>(parent)->addMenu(menu);
  }
}

void CMainFrame::MoveToPane(bool forward) {
  std::vector<QWidget*> panes;
  // The child window stays current while the focus is in the toolbar.
  QMdiSubWindow* active = mdiArea_->currentSubWindow();
  if (auto* tree = dynamic_cast<CChildFrame*>(active)) {
    panes = {tree->Left().widget, tree->Right().widget};
  } else if (auto* data = dynamic_cast<CChildDataFrame*>(active)) {
    panes = {data->View().widget};
  }
  AcquisitionBox& box = toolBar_->AcquisitionCombo();
  if (box.isVisible() && box.isEnabled()) panes.push_back(&box);
  if (panes.empty()) return;
  const QWidget* focus = QApplication::focusWidget();
  const auto holding = std::find_if(panes.begin(), panes.end(), [focus](const QWidget* pane) {
    // The focus may sit in a widget deep inside a pane, so ancestors count as holding it too.
    return focus != nullptr && (pane == focus || pane->isAncestorOf(focus));
  });
  const auto count = static_cast<std::ptrdiff_t>(panes.size());
  std::ptrdiff_t next = 0;
  // Going back adds count - 1 so that the remainder is never negative: with three panes, back from
  // 0 gives (0 + 2) % 3 = 2 and forward from 2 gives (2 + 1) % 3 = 0. When no pane holds the
  // focus, both directions start at the first.
  if (holding != panes.end()) next = (std::distance(panes.begin(), holding) + (forward ? 1 : count - 1)) % count;
  panes[static_cast<std::size_t>(next)]->setFocus(Qt::ShortcutFocusReason);
}

void CMainFrame::SetMessageText(const QString& text) { statusBar_->SetPaneText(0, text); }

void CMainFrame::TileHorizontally() {
  const QList<QMdiSubWindow*> children = mdiArea_->subWindowList();
  if (children.isEmpty()) return;
  const QRect area = mdiArea_->viewport()->rect();
  // Integer division: 500 pixels for three windows gives 166 each and leaves 2 free at the bottom.
  const int height = area.height() / int(children.size());
  int top = 0;
  for (QMdiSubWindow* child : children) {
    // A maximised or minimised child has to return to its normal state before it can take a tile's
    // rectangle.
    child->showNormal();
    child->setGeometry(0, top, area.width(), height);
    top += height;
  }
}

void CMainFrame::Cascade() { mdiArea_->cascadeSubWindows(); }

QMdiSubWindow* CMainFrame::ChildOf(QWidget* view) const {
  for (QMdiSubWindow* child : mdiArea_->subWindowList()) {
    // The view may be the child window itself or lie at any depth inside it. If no child holds it
    // the result is null, and ShowMaximisedOnTop changes nothing.
    if (child == view || child->isAncestorOf(view)) return child;
  }
  return nullptr;
}

void CMainFrame::ShowMaximisedOnTop(QWidget* view) {
  if (QMdiSubWindow* child = ChildOf(view)) {
    child->showMaximized();
    mdiArea_->setActiveSubWindow(child);
    child->raise();
  }
}

// A maximised child window would add its title to the caption; it stays the program's.
void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Setting the title sends another WindowTitleChange through this method; the comparison ends
  // that recursion. The constructor therefore assigns title_ before it first sets the caption.
  if (event->type() == QEvent::WindowTitleChange && windowTitle() != title_) setWindowTitle(title_);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  bool close = true;
  ui::GuardSlot([&] { close = !canClose || canClose(); });
  if (close) {
    event->accept();
  } else {
    event->ignore();
  }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers a drop only after the drag was accepted on entering, so this test also decides
  // what reaches dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  if (!openDroppedFile) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    // URLs that are not local files are passed over, though the drop as a whole is still accepted.
    if (url.isLocalFile()) openDroppedFile(url.toLocalFile());
  }
  event->acceptProposedAction();
}

}  // namespace explorer
