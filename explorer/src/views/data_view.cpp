#include "views/data_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>

#include <algorithm>
#include <cmath>

#include "com/ccomvariant.h"
#include "ui/display_com_error.h"
#include "ui/pane_keys.h"
#include "ui/services/services.h"
#include "ui/wait_cursor.h"
#include "unit_call.h"
#include "views/acquisition_status.h"
#include "views/column_widths.h"
#include "views/model_reads.h"
#include "views/view_frame.h"
#include "views/view_strings.h"

namespace explorer {

namespace {

// Nothing in the explorer sends it; the view still shows its text.
constexpr long kHintStatusWait = 13;

constexpr int kStateTimerMs = 100;
constexpr int kRowNumberWidth = 40;
constexpr int kEntryColumnWidth = 70;
constexpr const char* kHelpTopic = "Reference/Objects/DataStore.htm";

// Texts of the message pane, by the hint that writes them.
struct PaneText {
  long hint;
  const char* text;
};
constexpr PaneText kHintPaneTexts[] = {
    {HINT_STATUS_READY, "Ready"},
    {kHintStatusWait, "Wait"},
    {HINT_AUTORANGING, "Auto-Ranging..."},
};
constexpr const char* kArmedText = "Acquisition Armed!";
constexpr const char* kDisarmedText = "Acquisition Disarmed!";
constexpr const char* kCompletedText = "Acquisition Completed";
constexpr const char* kReadyText = "Ready";
constexpr const char* kClearedText = " ";

const ui::MenuItem kDataMenu[] = {
    {ID_DATA_CLEAR_LIST, "Clear List", true},
    {ID_DATA_FIND_TRIGGER, "Find Trigger", true},
};

LONG AcquiredScansOf(IAcq* acq) {
  DOUBLE scans = 0;
  com::ThrowIfFailed(acq->get_AcquiredScans(&scans), acq);
  return static_cast<LONG>(std::trunc(scans));
}

}  // namespace

CDataView::CDataView(CBriselDoc& doc, CBriselDoc::SendHint sendToAllViews, ViewFrame& frame, QWidget* parent)
    : QTableView(parent), doc_(doc), sendToAllViews_(std::move(sendToAllViews)), frame_(frame) {
  AddViewStrings();
  setModel(&model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setShowGrid(false);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(18);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  setColumnWidth(0, TemplateColumnWidth(*this, kRowNumberWidth));
  ui::UsePaneKeys(*this);
  connect(&stateTimer_, &QTimer::timeout, this, [this] { OnStateTick(); });
}

CDataView::~CDataView() {
  setModel(nullptr);  // the view lets go of the table before the table goes
}

void CDataView::SetPaneText(const char* text) { frame_.SetMessagePaneText(text); }

void CDataView::OnUpdate(long hint) {
  ui::GuardSlot([&] {
    switch (hint) {
      case HINT_ARM:
        Arm();
        return;
      case HINT_DISARM:
        Disarm();
        return;
      case HINT_ACQ_COMPLETED:
        frame_.TileHorizontally();
        frame_.ShowMaximisedOnTop(*this);
        SetPaneText(kCompletedText);
        return;
      case HINT_MANUAL_START:
        ManualStart();
        return;
      case HINT_MANUAL_STOP:
        ManualStop();
        return;
      default:
        break;
    }
    for (const PaneText& pane : kHintPaneTexts) {
      if (pane.hint == hint) SetPaneText(pane.text);
    }
  });
}

void CDataView::OnCommand(UINT command) {
  ui::GuardSlot([&] {
    if (command == ID_DATA_CLEAR_LIST) ClearList();
    if (command == ID_DATA_FIND_TRIGGER) FindTrigger();
    if (command == ID_DATA_HELP) ui::CurrentServices().helpLauncher->ShowTopic(kHelpTopic);
  });
}

void CDataView::contextMenuEvent(QContextMenuEvent* event) {
  // The keys' request opens the menu at the current row.
  ShowContextMenu(ui::ContextMenuPosition(*this, *event));
}

void CDataView::ShowContextMenu(const QPoint& screenPosition) {
  const UINT chosen = ui::CurrentServices().popupMenu->Track(
      {this, screenPosition, std::vector<ui::MenuItem>(std::begin(kDataMenu), std::end(kDataMenu))});
  if (chosen != 0) OnCommand(chosen);
}

void CDataView::ShowStatus(const std::string& text, LONG scans) {
  frame_.SetProgressPos(scans);
  frame_.SetStatusText(text);
  frame_.SetScanCountText(ScanCountText(scans));
}

void CDataView::Arm() {
  SetPaneText(kArmedText);
  const CComPtr<IAcq> acq = doc_.m_pAcq;
  bool givenUp = false;
  ui::CatchComError([&] {
    if (!IsActive(acq)) {
      ClearList();
      // The arm opens and sets up every device's unit: seconds on a late one.
      const std::string name = NameOf(acq);
      givenUp = !CallUnit("Arming " + name, {{"Arming " + name + ": opening and setting up its devices...",
                                              [&] { com::ThrowIfFailed(acq->Arm(), acq); },
                                              [&] { com::ThrowIfFailed(acq->Disarm(), acq); }}});
    }
  });
  if (givenUp) {
    // The user gave the arm up and it was disarmed: what it may have
    // acquired meanwhile is no result, and no run is watched. The views
    // leave the armed state once this arm's hint has reached them all.
    SetPaneText(kDisarmedText);
    QMetaObject::invokeMethod(this, [this] { sendToAllViews_(HINT_DISARM); }, Qt::QueuedConnection);
    return;
  }
  ui::CatchComError([&] {
    Prepare();
    awaitedRun_ = acq;
    // The watch follows this run to its end, whichever acquisition becomes
    // current or is armed meanwhile.
    doc_.WatchRun(acq);
    stateTimer_.start(kStateTimerMs);
  });
}

void CDataView::Prepare() {
  model_.SetRowCount(0);
  model_.SetEntryColumns({});
  const CComPtr<IConfig> config = ConfigOf(doc_.m_pAcq);
  CComPtr<IScanList> scanList;
  com::ThrowIfFailed(config->get_ScanList(&scanList), config);
  const QStringList names = EntryNames(scanList);
  if (names.isEmpty()) {
    ui::AfxMessageBox(IDS_EMPTY_SCANLIST, ui::MB_OK);
    return;
  }
  model_.SetEntryColumns(names);
  setShowGrid(true);
  FitColumns();
  LONG scanCount = 0;
  com::ThrowIfFailed(config->get_ScanCount(&scanCount), config);
  frame_.SetProgressRange(0, scanCount);
}

QStringList CDataView::EntryNames(const CComPtr<IScanList>& scanList) {
  QStringList names;
  const LONG count = CountOf(scanList);
  for (LONG position = 1; position <= count; ++position) {
    names << QString::fromStdString(NameOf(ItemOf(scanList, position)));
  }
  return names;
}

void CDataView::Disarm() {
  if (const CComPtr<IAcq> acq = doc_.m_pAcq; acq && IsActive(acq)) {
    const std::string name = NameOf(acq);
    CallUnit("Disarming " + name,
             {{"Disarming " + name + "...", [&] { com::ThrowIfFailed(acq->Disarm(), acq); }}});
  }
  SetPaneText(kDisarmedText);
  // A run whose watch ended without its scans (its acquisition was deleted
  // or its project closed) leaves neither its columns nor its last state.
  const std::vector<CComPtr<IAcq>>& runs = doc_.WatchedRuns();
  if (awaitedRun_ && std::none_of(runs.begin(), runs.end(),
                                  [this](const CComPtr<IAcq>& run) { return run.IsEqualObject(awaitedRun_); })) {
    awaitedRun_.Release();
    model_.SetEntryColumns({});
    ClearList();
  }
}

void CDataView::ManualStart() {
  ui::WaitCursor wait;
  IAcq* const acq = doc_.m_pAcq;
  if (!IsActive(acq)) return;
  CComPtr<IStarts> starts;
  com::ThrowIfFailed(acq->get_Starts(&starts), acq);
  CComPtr<IStart> manual;
  com::ThrowIfFailed(starts->get_ItemByType(sttManual, &manual), starts);
  const CComPtr<IConfig> config = ConfigOf(acq);
  CComPtr<IStart> selected;
  com::ThrowIfFailed(config->get_SelectedStart(&selected), config);
  if (!manual.IsEqualObject(selected)) return;
  const std::string name = NameOf(CComPtr<IAcq>(acq));
  CallUnit("Starting " + name, {{"Starting " + name + "...", [&] { com::ThrowIfFailed(acq->Start(), acq); }}});
}

void CDataView::ManualStop() {
  ui::WaitCursor wait;
  const CComPtr<IAcq> acq = doc_.m_pAcq;
  if (!IsActive(acq)) return;
  const std::string name = NameOf(acq);
  CallUnit("Stopping " + name, {{"Stopping " + name + "...", [&] { com::ThrowIfFailed(acq->Stop(), acq); }}});
}

void CDataView::OnStateTick() {
  // Every run keeps its watch until it has ended and its scans are fetched;
  // the status bar follows the run armed last while it goes on.
  const std::vector<CComPtr<IAcq>> runs = doc_.WatchedRuns();
  for (const CComPtr<IAcq>& acq : runs) {
    const bool newest = acq.Get() == runs.back().Get();
    // A failed read ends that run's watch with one box, not one on every tick.
    const bool read = ui::GuardSlot([&] {
      AcqCompletionStatus status = acsPending;
      com::ThrowIfFailed(acq->get_CompletionStatus(&status), acq);
      if (status != acsPending) {
        const std::optional<std::string> text = StatusKindText(status);
        const LONG scans = AcquiredScansOf(acq);
        if (text) ShowStatus(*text, scans);
        doc_.EndWatch(acq);
        Fetch(acq);
      }
      if (!newest) return;
      AcqState state = asIdle;
      com::ThrowIfFailed(acq->get_AcqState(&state), acq);
      if (state == asWaitingForStart) ShowStatus(*StatusKindText(kStatusWaitingForStart), AcquiredScansOf(acq));
      if (state == asAcquiringData) ShowStatus(*StatusKindText(kStatusAcquiring), AcquiredScansOf(acq));
    });
    if (!read) doc_.EndWatch(acq);
  }
  // No run left: one removed meanwhile ended its watch without a fetch.
  if (doc_.WatchedRuns().empty()) stateTimer_.stop();
  viewport()->repaint();
}

void CDataView::Fetch(const CComPtr<IAcq>& run) {
  if (awaitedRun_.Get() == run.Get()) awaitedRun_.Release();
  bool nothingAvailable = false;
  ui::CatchComError([&] {
    const CComPtr<IDataStore> store = DataStoreOf(run);
    DOUBLE available = 0;
    com::ThrowIfFailed(store->get_AvailableScans(&available), store);
    if (available == 0) {
      nothingAvailable = true;
      return;
    }
    sendToAllViews_(HINT_ACQ_COMPLETED);
    // The columns of this run's scan list: another run may have been armed
    // since this one, with columns of its own.
    const QStringList names = EntryNames(ScanListOf(run));
    model_.Release();
    if (names != model_.EntryColumns()) model_.SetEntryColumns(names);
    com::SafeArray data;
    LONG returned = 0;
    com::ThrowIfFailed(store->FetchData(&data, CComVariant(0L), &returned), store);
    model_.Hold(std::move(data), static_cast<LONG>(names.size()), returned);
    FitColumns();
    ShowStatus(kReadyText, 0);
  });
  if (!nothingAvailable) sendToAllViews_(HINT_STATUS_READY);
}

void CDataView::FitColumns() {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int grid = showGrid() ? 1 : 0;
  for (int column = 0; column < model_.columnCount(); ++column) {
    int cells = 0;
    for (int row : model_.WidestRows(column)) {
      const QModelIndex index = model_.index(row, column);
      cells = std::max(cells, itemDelegateForIndex(index)->sizeHint(option, index).width() + grid);
    }
    FitColumn(*this, column, column == 0 ? kRowNumberWidth : kEntryColumnWidth, cells);
  }
}

void CDataView::ClearList() {
  ui::WaitCursor wait;
  model_.SetRowCount(0);
  frame_.SetProgressRange(0, 0);
  ShowStatus(kClearedText, 0);
}

void CDataView::FindTrigger() {
  LONG scanCount = 0;
  const CComPtr<IConfig> config = ConfigOf(doc_.m_pAcq);
  com::ThrowIfFailed(config->get_ScanCount(&scanCount), config);
  const int row = std::max(0, model_.rowCount() - static_cast<int>(scanCount));
  if (row < model_.rowCount()) scrollTo(model_.index(row, 0), QAbstractItemView::EnsureVisible);
}

}  // namespace explorer
