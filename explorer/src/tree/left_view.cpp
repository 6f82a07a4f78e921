/*
 * Runs the configuration tree: it creates the system object, fills the tree with the project's
 * acquisitions, and keeps the tree, the acquisition box and the document's current acquisition in
 * step. Commands arrive by number and go through a route table to member functions, while mouse
 * and key events call their handlers directly. Selecting an acquisition moves the tree's current
 * item, sets the document's acquisition and then tells the other views. Model calls run inside
 * guards, so a failing call ends its own step and not the view. Teardown follows a fixed order,
 * because COM references must be gone before the thread leaves its apartment.
 */
#include "tree/left_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "com/apartment.h"
#include "com/class_factory.h"
#include "model_calls.h"
#include "tree/tree_commands.h"
#include "ui/display_com_error.h"
#include "ui/pane_keys.h"
#include "ui/wait_cursor.h"

namespace explorer::tree {
namespace {

constexpr int kItemHeight = 20;

// Every row of the tree is kItemHeight pixels high.
class FixedHeightDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Keeps the style's width and replaces the height. The constructor's setUniformRowHeights(true)
  // depends on this: Qt then measures one row and applies its height to the rest.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

}  // namespace

struct CLeftView::CommandRoute {
  UINT command;
  void (CLeftView::*handler)();
};

// Several commands may share a handler, as the three delete commands share OnDelete, which gets no
// argument telling it which one was chosen. A command number must appear once, since OnCommand
// stops at the first match.
const std::vector<CLeftView::CommandRoute>& CLeftView::CommandRoutes() {
  static const std::vector<CommandRoute> routes{
      {cmd::kNewAcquisition, &CLeftView::OnNewAcquisition},
      {cmd::kImportAcquisition, &CLeftView::OnImportAcquisition},
      {cmd::kRefresh, &CLeftView::OnRefresh},
      {cmd::kExportAcquisition, &CLeftView::OnExportAcquisition},
      {cmd::kExportSelectedAcquisition, &CLeftView::OnExportSelectedAcquisition},
      {cmd::kDeleteExpansion, &CLeftView::OnDelete},
      {cmd::kDeleteDevice, &CLeftView::OnDelete},
      {cmd::kDeleteAcquisition, &CLeftView::OnDelete},
      {cmd::kDeleteSelectedAcquisition, &CLeftView::OnDeleteSelectedAcquisition},
      {cmd::kAddInstalledHardware, &CLeftView::OnAddInstalledHardware},
      {cmd::kAddSimulatedHardware, &CLeftView::OnAddSimulatedHardware},
      {cmd::kAddInput, &CLeftView::OnAddInput},
      {cmd::kAddAnalogOutput, &CLeftView::OnAddAnalogOutput},
      {cmd::kAddDigitalIO, &CLeftView::OnAddDigitalIO},
      {cmd::kAddCounter, &CLeftView::OnAddCounter},
      {cmd::kAddTimer, &CLeftView::OnAddTimer},
      {cmd::kAddChannelToScanList, &CLeftView::OnAddChannelToScanList},
      {cmd::kAddExpansionToScanList, &CLeftView::OnAddExpansionToScanList},
      {cmd::kAddPortToScanList, &CLeftView::OnAddPortToScanList},
      {cmd::kAddCounterChannelToScanList, &CLeftView::OnAddCounterChannelToScanList},
      {cmd::kAddDeviceToScanList, &CLeftView::OnAddDeviceToScanList},
      {cmd::kAddCounterToScanList, &CLeftView::OnAddCounterToScanList},
      {cmd::kTimerStart, &CLeftView::OnTimerStart},
      {cmd::kTimerStop, &CLeftView::OnTimerStop},
      {cmd::kDeviceProperties, &CLeftView::OnDeviceProperties},
      {cmd::kAcquisitionProperties, &CLeftView::OnAcquisitionProperties},
      {cmd::kSelectedAcquisitionProperties, &CLeftView::OnSelectedAcquisitionProperties},
      {cmd::kRateProperties, &CLeftView::OnRateProperties},
      {cmd::kChangeStopEvent, &CLeftView::OnChangeStopEvent},
      {cmd::kChangeStartEvent, &CLeftView::OnChangeStartEvent},
      {cmd::kTimerProperties, &CLeftView::OnTimerProperties},
      {cmd::kCounterChannelProperties, &CLeftView::OnCounterChannelProperties},
      {cmd::kDataStoreProperties, &CLeftView::OnDataStoreProperties},
      {cmd::kChannelProperties, &CLeftView::OnChannelProperties},
      {cmd::kOutputChannelProperties, &CLeftView::OnOutputChannelProperties},
      {cmd::kPortProperties, &CLeftView::OnPortProperties},
      {cmd::kExpansionProperties, &CLeftView::OnExpansionProperties},
      {cmd::kHelp, &CLeftView::OnHelp},
      {cmd::kEnableReadings, &CLeftView::OnEnableReadings},
      {cmd::kDisableReadings, &CLeftView::OnDisableReadings},
  };
  return routes;
}

// A failure to create the system object is caught, so construction still completes, with m_pSystem
// empty. The apartment has to be joined before that creation, as COM refuses to create objects on
// a thread where it is not initialised.
CLeftView::CLeftView(TreeSeams seams, QWidget* parent) : QTreeWidget(parent), seams_(seams) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);  // buttons and lines at the root too
  setIconSize(QSize(kTreeImageSize, kTreeImageSize));
  setItemDelegate(new FixedHeightDelegate(this));
  setUniformRowHeights(true);
  ui::UsePaneKeys(*this);
  // The explorer's thread joins the multithreaded apartment; the result is
  // not a reason to stop (a thread already in another apartment keeps it).
  joinedApartment_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ui::CatchComError([&] {
    com::ThrowIfFailed(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_ALL, IVyxSystem::iid,
                                        reinterpret_cast<void**>(&m_pSystem)));
  });
}

// Empties and closes the system first, while its reference is still held, and leaves the apartment
// last.
CLeftView::~CLeftView() {
  const bool closed = ui::CatchComError([&] {
    Call(m_pSystem.As<IVyxCollFull>(), &IVyxCollFull::RemoveAll);
    Call(m_pSystem, &IVyxSystem::Close);
  });
  // Stands outside the guard so that the reference is dropped even when emptying or closing the
  // system failed.
  m_pSystem.Release();
  if (closed) {
    seams_.acquisitionBox.ResetAcquisitions();
    seams_.doc.SetAcquisition(nullptr);
  }
  // The document must not keep a view that is gone, whatever failed above.
  if (seams_.doc.m_pTreeView == this) seams_.doc.m_pTreeView = nullptr;
  // The items' references go before the thread leaves the apartment.
  clear();
  m_pImageList.reset();
  // Balances a successful CoInitializeEx, including one that found the thread already in this
  // apartment. After a failed join it must not run, as it would undo an initialisation made by
  // someone else.
  if (joinedApartment_) CoUninitialize();
}

// Builds the tree once the document is ready: pictures, the root item for the system, then one
// node for each acquisition file. A new project skips the files even if the document lists some.
void CLeftView::OnInitialUpdate(bool newProject) {
  const ui::WaitCursor wait;
  ui::CatchComError([&] {
    AddTreeBitmaps();
    m_pImageList = std::make_unique<TreeImageList>();
    seams_.doc.m_pTreeView = this;
    m_acqFiles = seams_.doc.m_acqFiles;
    ConfigItem* systemItem = InsertItem(nullptr, 0, 0, NameOf(m_pSystem));
    AttachObject(systemItem, m_pSystem.Get(), nullptr);
    if (!m_acqFiles.empty() && !newProject) {
      for (const std::string& path : m_acqFiles) {
        // Each file has its own guard, so one that fails does not stop those after it. With three
        // files of which the second cannot be loaded, the first and third still get nodes and the
        // second path goes to unloadedAcqFiles_.
        const bool loaded = ui::CatchComError([&] {
          const auto acq = Get<CComPtr<IAcq>>(m_pSystem, &IVyxSystem::LoadAcq, CComBSTR::FromUtf8(path).Get());
          AddAcquisitionNode(systemItem, acq);
        });
        // Kept out of the next save's way: it may hold the user's only copy.
        if (!loaded) seams_.doc.unloadedAcqFiles_.push_back(path);
      }
    }
    // Has to follow the loading, because adding an entry to the box also selects it. Files that
    // failed leave fewer entries: a stored position of 2 with two entries (0 and 1) clears the
    // selection, and the next call then falls back to the root item.
    seams_.acquisitionBox.SetSelection(seams_.doc.m_nSelectedAcq);
    SelectComboAcquisition();
  });
}

// Other hints are ignored, among them the HINT_SCANLIST_CHANGED that SelectAcquisition itself
// sends to all views, so answering a hint does not start another round.
void CLeftView::OnUpdate(ViewHint hint) {
  if (hint == HINT_ACQ_SELECTED) SelectAcquisition();
}

// The remembered file list is replaced only when the writer returns one; on nullopt the previous
// list stays in force.
std::optional<std::vector<std::string>> CLeftView::WriteAcquisitionFiles(std::string_view projectPath,
                                                                         const std::vector<std::string>& untouchable) {
  auto written = SystemAcquisitionFileWriter(m_pSystem).WriteAcquisitionFiles(projectPath, untouchable);
  if (written) m_acqFiles = *written;
  return written;
}

// True means that the command has a route here, not that its handler succeeded. False leaves the
// command for the caller to deal with.
bool CLeftView::OnCommand(UINT command) {
  for (const CommandRoute& route : CommandRoutes()) {
    if (route.command == command) {
      ui::GuardSlot([&] { (this->*route.handler)(); });
      return true;
    }
  }
  return false;
}

// Brings tree and document in line with the box after its entries or selection were changed by
// code. Unlike SelectAcquisition, it also handles a box with no current entry.
void CLeftView::SelectComboAcquisition() {
  ui::CatchComError([&] {
    QTreeWidgetItem* item = seams_.acquisitionBox.GetCount() == 0 ? nullptr : seams_.acquisitionBox.GetSelectedItem();
    if (item == nullptr) {
      // No entry, or none chosen: the root item, and no acquisition is made
      // current; with no acquisition left none stays current either.
      setCurrentItem(RootItem());
      // Entries without a selection leave the document's acquisition as it is; only an empty box
      // clears it. The test of m_pAcq avoids sending a hint when there was nothing to clear.
      if (seams_.acquisitionBox.GetCount() == 0 && seams_.doc.m_pAcq) {
        seams_.doc.SetAcquisition(nullptr);
        SendScanListChanged();
      }
      return;
    }
    setCurrentItem(item);
    const CComPtr<IAcq> acq = ObjectOf(item).As<IAcq>();
    seams_.doc.SetAcquisition(acq.Get());
    // Sent after SetAcquisition, so that views refreshing on the hint already find the new
    // acquisition in the document.
    SendScanListChanged();
    MarkModified();
  });
}

// Answers a choice made in the acquisition box. With no current entry it leaves tree, document and
// modified flag untouched.
void CLeftView::SelectAcquisition() {
  ui::CatchComError([&] {
    QTreeWidgetItem* item = seams_.acquisitionBox.GetSelectedItem();
    if (item == nullptr) return;
    setCurrentItem(item);
    const CComPtr<IAcq> acq = ObjectOf(item).As<IAcq>();
    seams_.doc.SetAcquisition(acq.Get());
    SendScanListChanged();
    MarkModified();
  });
  // The early return above leaves only the lambda, so the tree takes the focus in that case as
  // well.
  setFocus();
}

// Relies on the system's item being the first top-level item; null until OnInitialUpdate has
// inserted it.
ConfigItem* CLeftView::RootItem() const { return dynamic_cast<ConfigItem*>(topLevelItem(0)); }

ConfigItem* CLeftView::SelectedItem() const { return dynamic_cast<ConfigItem*>(currentItem()); }

// Returns a counted reference, so the object outlives its tree item if a handler removes the item
// while using it. Empty when nothing is selected or the item has no object.
CComPtr<IVyxBase> CLeftView::SelectedObject() const { return ObjectOf(currentItem()); }

// Moves the tree's current item only; the document's acquisition and the modified flag stay as
// they are.
void CLeftView::SelectBoxAcquisitionItem() {
  if (QTreeWidgetItem* item = seams_.acquisitionBox.GetSelectedItem()) setCurrentItem(item);
}

void CLeftView::MarkModified() { seams_.documentLink.SetModifiedFlag(true); }

void CLeftView::SendScanListChanged() { seams_.documentLink.UpdateAllViews(HINT_SCANLIST_CHANGED); }

void CLeftView::PlainBox(std::string_view text) {
  ui::MessageBox(this, text, QCoreApplication::applicationName().toStdString(), ui::MB_OK);
}

void CLeftView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The tree's own right-button handling does not run.
    ui::GuardSlot([&] { OnRButtonDown(event->position().toPoint()); });
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

// Plain Delete is taken by the tree; combinations such as Shift+Delete go to the base class.
void CLeftView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    ui::GuardSlot([&] { OnDeleteKey(); });
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CLeftView::contextMenuEvent(QContextMenuEvent* event) {
  // The right button has its menu on the press already; the keys' request
  // (the Menu key, Shift+F10) gets the selected item's.
  if (event->reason() != QContextMenuEvent::Mouse) ui::GuardSlot([&] { OnContextMenuKey(); });
  // Accepted for mouse requests too, since an ignored event would travel on to the parent widget.
  event->accept();
}

}  // namespace explorer::tree
