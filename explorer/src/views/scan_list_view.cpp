/*
 * Shows the scan list as table rows and carries out the commands of its menu. A command goes from
 * the popup through OnCommand and the kCommands table to a handler, which changes the object model
 * and then broadcasts a hint; the hint comes back through OnUpdate, which refills the rows or
 * switches the state flags. The readings column runs apart from this, on a timer that copies the
 * newest values into existing rows. The readings state is mirrored in the document, so ReadingsOn
 * and ReadingsOff must change both sides together.
 */
#include "views/scan_list_view.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPixmap>

#include <cstdio>
#include <exception>

#include "scanlist_util/scanlist_util.h"
#include "ui/bitmap_resources.h"
#include "ui/display_com_error.h"
#include "ui/input_blocker.h"
#include "ui/pane_keys.h"
#include "ui/services/services.h"
#include "ui/wait_cursor.h"
#include "unit_call.h"
#include "views/auto_range_dialog.h"
#include "views/column_widths.h"
#include "views/entry_property_sheet.h"
#include "views/model_reads.h"
#include "views/scan_list_library_boxes.h"
#include "views/scan_list_menu.h"
#include "views/scan_list_row.h"
#include "views/view_strings.h"

namespace explorer {

namespace {

struct ColumnSpec {
  const char* header;
  int width;
  Qt::Alignment alignment;
};
// Indexed by the ScanListColumn values, so the order here must match that enumeration. The width
// is also the base FitColumns uses when it sizes a column again.
constexpr ColumnSpec kColumns[kScanListColumnCount] = {
    {"Name", 100, Qt::AlignLeft | Qt::AlignVCenter},
    {"Reading", 100, Qt::AlignRight | Qt::AlignVCenter},
    {"Units", 75, Qt::AlignRight | Qt::AlignVCenter},
    {"Range", 100, Qt::AlignRight | Qt::AlignVCenter},
    {"Acquisition", 100, Qt::AlignRight | Qt::AlignVCenter},
    {"System Device", 100, Qt::AlignRight | Qt::AlignVCenter},
    {"Expansion Device", 100, Qt::AlignRight | Qt::AlignVCenter},
    {"Item#", 50, Qt::AlignRight | Qt::AlignVCenter},
};

// The row pictures: bitmaps 190 to 210, image index 0 being bitmap 190,
// white transparent.
constexpr UINT kFirstRowBitmap = 190;
constexpr UINT kLastRowBitmap = 210;
constexpr int kReadingsTimerMs = 1000;
// Qt::UserRole on the Name cell already holds the entry's position in the scan list, so the image
// index needs a role of its own.
constexpr int kImageRole = Qt::UserRole + 1;

constexpr const char* kNoItemSelected = "No item selected...";
constexpr const char* kNoItemSelectedRightClick = "No item selected...Make sure to right click on the item.";
constexpr const char* kIllegalOperation = "Illegal operation!";
constexpr const char* kSystemDefaultCaption = "Error";
constexpr const char* kCannotAutorange = "Cannot Autorange Scanlist...Check for active acquisition";
constexpr const char* kAutorangeErrorCaption = "Autorange Error";
constexpr const char* kAutoRangingError = "AutoRanging Error";
constexpr const char* kHelpTopic = "Reference/Objects/Config.htm";
constexpr DWORD kBeepHz = 100;
constexpr DWORD kBeepMs = 200;

std::vector<QIcon> LoadRowImages() {
  std::vector<QIcon> images;
  for (UINT id = kFirstRowBitmap; id <= kLastRowBitmap; ++id) {
    const std::optional<QImage> picture = ui::LoadBitmap(id, false);
    if (!picture) {
      // An empty icon holds the place of a picture that could not be loaded; skipping it would
      // shift every later index. Bitmap 203 must stay at index 203 - 190 = 13, the one RowImageOf
      // gives for input channels.
      images.emplace_back();
      continue;
    }
    QPixmap pixmap = QPixmap::fromImage(*picture);
    pixmap.setMask(pixmap.createMaskFromColor(QColor(Qt::white), Qt::MaskInColor));
    images.emplace_back(pixmap);
  }
  return images;
}

}  // namespace

// Every command of the popup needs an entry here, since OnCommand silently ignores an identifier
// it does not find.
const CBriselView::CommandEntry CBriselView::kCommands[] = {
    {ID_SCANLIST_DELETE_ALL, &CBriselView::DeleteAll},
    {ID_SCANLIST_DELETE_ITEM, &CBriselView::DeleteItem},
    {ID_READINGS_ENABLE, &CBriselView::ReadingsOn},
    {ID_READINGS_DISABLE, &CBriselView::ReadingsOff},
    {ID_ARM_START_CONDITION, &CBriselView::Arm},
    {ID_DISARM_START_CONDITION, &CBriselView::Disarm},
    {ID_MANUAL_START, &CBriselView::ManualStart},
    {ID_MANUAL_STOP, &CBriselView::ManualStop},
    {ID_AUTORANGE_ITEM, &CBriselView::AutoRangeItem},
    {ID_AUTORANGE_SCANLIST, &CBriselView::AutoRangeScanList},
    {ID_SORT_SCANLIST, &CBriselView::Sort},
    {ID_SCANLIST_PROPERTIES, &CBriselView::Properties},
    {ID_QUENDO_HELP, &CBriselView::Help},
};

CBriselView::CBriselView(CBriselDoc& doc, CBriselDoc::SendHint sendToAllViews, QWidget* parent)
    : QTableWidget(parent), doc_(doc), sendToAllViews_(std::move(sendToAllViews)) {
  AddViewStrings();
  RouteScanListLibraryBoxes();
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
  setColumnCount(kScanListColumnCount);
  for (int column = 0; column < kScanListColumnCount; ++column) {
    auto* header = new QTableWidgetItem(kColumns[column].header);
    header->setTextAlignment(kColumns[column].alignment);
    setHorizontalHeaderItem(column, header);
    setColumnWidth(column, TemplateColumnWidth(*this, kColumns[column].width));
  }
  m_pImageList = LoadRowImages();
  setIconSize(QSize(16, 16));
  ui::UsePaneKeys(*this);
  // The tick goes through GuardSlot because an exception must not escape from a slot into Qt's
  // event loop.
  connect(&readingsTimer_, &QTimer::timeout, this, [this] { ui::GuardSlot([this] { OnReadingsTick(); }); });
}

CBriselView::~CBriselView() = default;

// This is the only place where m_bArmed changes. The Arm and Disarm commands merely send hints,
// and the flag follows when the hint arrives here, so it also follows hints sent by others.
void CBriselView::OnUpdate(long hint) {
  ui::GuardSlot([&] {
    switch (hint) {
      case HINT_SCANLIST_CHANGED:
        Refill();
        break;
      case HINT_ARM:
        m_bArmed = true;
        break;
      case HINT_DISARM:
      case HINT_ACQ_COMPLETED:
        m_bArmed = false;
        break;
      case HINT_READINGS_ON:
        ReadingsOn();
        break;
      case HINT_READINGS_OFF:
        ReadingsOff();
        break;
      default:
        break;
    }
  });
}

void CBriselView::OnCommand(UINT command) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.command == command) {
      ui::GuardSlot([&] { (this->*entry.handler)(); });
      return;
    }
  }
}

// Only the readings flag counts here; the popup's own greying, which also looks at the armed flag,
// comes from ScanListMenuItems.
bool CBriselView::IsCommandEnabled(UINT command) const {
  if (command == ID_READINGS_ENABLE) return !m_bReadings;
  if (command == ID_READINGS_DISABLE) return m_bReadings;
  return true;
}

void CBriselView::contextMenuEvent(QContextMenuEvent* event) {
  // The keys' request opens the menu at the current row, and the row's
  // commands act on that row: it is the selected one, as a click makes it.
  if (event->reason() != QContextMenuEvent::Mouse && currentRow() >= 0) selectRow(currentRow());
  ShowContextMenu(ui::ContextMenuPosition(*this, *event));
}

void CBriselView::ShowContextMenu(const QPoint& screenPosition) {
  // The menu table has no column for both flags at once, so this state is turned away before the
  // items are built.
  if (m_bReadings && m_bArmed) {
    ui::MessageBox(this, kIllegalOperation, kSystemDefaultCaption, ui::MB_OK);
    return;
  }
  const UINT chosen =
      ui::CurrentServices().popupMenu->Track({this, screenPosition, ScanListMenuItems(m_bReadings, m_bArmed)});
  // Zero stands for no choice; it is also the command number of the separators.
  if (chosen != 0) OnCommand(chosen);
}

int CBriselView::RowImageIndex(int row) const {
  const QTableWidgetItem* first = item(row, kColumnName);
  return first ? first->data(kImageRole).toInt() : -1;
}

// Testing the Name cell is enough: selection works by whole rows, and Refill gives each row a Name
// cell before anything else is put in it.
int CBriselView::SelectedRow() const {
  for (int row = 0; row < rowCount(); ++row) {
    const QTableWidgetItem* first = item(row, kColumnName);
    if (first && first->isSelected()) return row;
  }
  return -1;
}

// A cell is made on first use and afterwards only gets new text. That keeps the icon and data
// roles Refill set on the Name cell, and lets the timer create the Reading cells when the first
// values arrive. The table owns each cell after setItem.
void CBriselView::PutText(int row, int column, const std::string& text) {
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem;
    cell->setTextAlignment(kColumns[column].alignment);
    setItem(row, column, cell);
  }
  cell->setText(QString::fromStdString(text));
}

void CBriselView::Refill() {
  ui::WaitCursor wait;
  // Dropping the rows deletes their cells, including any reading texts; those return with the next
  // tick that has values. With no acquisition the table stays empty.
  setRowCount(0);
  setShowGrid(true);
  if (!doc_.m_pAcq) return;
  ui::CatchComError([&] {
    const CComPtr<IScanList> scanList = ScanListOf(doc_.m_pAcq);
    const LONG count = CountOf(scanList);
    for (LONG position = 0; position < count; ++position) {
      // The loop counts from 0 while ItemOf counts from 1, so position 0 fetches item 1.
      const CComPtr<IScannable> entry = ItemOf(scanList, position + 1);
      ObjectType type = otSystem;
      com::ThrowIfFailed(entry->get_ObjectType(&type), entry);
      const std::optional<int> image = RowImageOf(type);
      if (!image) continue;
      const int row = rowCount();
      insertRow(row);
      auto* first = new QTableWidgetItem;
      first->setTextAlignment(kColumns[kColumnName].alignment);
      first->setData(Qt::UserRole, static_cast<int>(position));
      first->setData(kImageRole, *image);
      if (static_cast<std::size_t>(*image) < m_pImageList.size()) first->setIcon(m_pImageList[*image]);
      setItem(row, kColumnName, first);
      // The inner catch confines a failure to its own row: the texts put so far stay and the loop
      // goes on to the next entry. A failure outside it, such as in ItemOf, ends the whole fill
      // but keeps the rows already made.
      ui::CatchComError([&] {
        FillScanListRow(entry, type, position, [&](int column, const std::string& text) { PutText(row, column, text); });
      });
    }
  });
  FitColumns();
}

void CBriselView::FitColumns() {
  for (int column = 0; column < kScanListColumnCount; ++column) {
    FitColumn(*this, column, kColumns[column].width, sizeHintForColumn(column));
  }
}

void CBriselView::ReadingsOn() {
  // Readings of another acquisition end (and give that one its settings
  // back) before these start: there is one readings column.
  if (m_bReadings && !CComPtr<IAcq>(readings_.Acquisition()).IsEqualObject(doc_.m_pAcq)) ReadingsOff();
  // The readings arm and start the acquisition: seconds on a late unit. The
  // tick reads nothing of them meanwhile.
  readingsTimer_.stop();
  const CComPtr<IAcq> acq = doc_.m_pAcq;
  const std::string name = acq ? NameOf(acq) : std::string();
  bool running = false;
  // The first function starts the readings and notes in running whether they did start. The second
  // ends them with an empty callback, because the flags are cleared below when the call was not
  // kept.
  const bool kept = CallUnit("Enabling the readings of " + name,
                             {{"Arming " + name + " and starting its readings...",
                               [&] { running = readings_.Run(acq); }, [&] { readings_.End([] {}); }}});
  if (!kept) {
    // Given up: no readings run, whatever ran before.
    m_bReadings = false;
    doc_.m_bReadings = false;
    doc_.readingsAcq_.Release();
    return;
  }
  // The timer and the flags are set only once the readings really run, so a start that reports
  // false sets none of them.
  if (!running) return;
  readingsTimer_.start(kReadingsTimerMs);
  m_bReadings = true;
  doc_.m_bReadings = true;
  doc_.readingsAcq_ = readings_.Acquisition();
}

void CBriselView::ReadingsOff() {
  readingsTimer_.stop();
  // Clears the view's flag and the document's two members together, since a partial reset would
  // leave them disagreeing about whether readings run.
  const auto forget = [this] {
    m_bReadings = false;
    doc_.m_bReadings = false;
    doc_.readingsAcq_.Release();
  };
  const CComPtr<IAcq> acq = readings_.Acquisition();
  // Without an acquisition there is no unit to wait for, so End is called directly, without a
  // CallUnit step.
  if (!acq) return readings_.End(forget);
  // The disarm is an exchange with each unit: seconds on a late one. Once
  // disarmed, the readings are off, whatever fails after.
  const std::string name = NameOf(acq);
  bool disarmed = false;
  try {
    // End's callback only notes that the disarm happened. If a later step throws, the handler
    // still clears the state and passes the exception on; if the disarm itself fails, the flags
    // stay set and the menu still offers ID_READINGS_DISABLE.
    CallUnit("Disabling the readings of " + name,
             {{"Disarming " + name + "...", [&] { readings_.End([&disarmed] { disarmed = true; }); }}});
  } catch (...) {
    if (disarmed) forget();
    throw;
  }
  forget();
}

void CBriselView::OnReadingsTick() {
  // The rows are the current acquisition's: they show the readings only
  // while it is the one being read.
  if (!doc_.m_pAcq || !doc_.m_pAcq.IsEqualObject(readings_.Acquisition())) return;
  const std::vector<float> newest = readings_.PeekNewest();
  if (newest.empty()) return;
  // Value k goes to row k, bounded by both counts: 5 values over 3 rows write 3 cells, and 2
  // values over 3 rows leave the last one as it was.
  for (std::size_t k = 0; k < newest.size() && static_cast<int>(k) < rowCount(); ++k) {
    char text[64];
    std::snprintf(text, sizeof text, "%4.6f", static_cast<double>(newest[k]));
    PutText(static_cast<int>(k), kColumnReading, text);
  }
  // A reading wider than its column widens it; a narrower one leaves it, so
  // the columns do not jump from tick to tick.
  if (const int needed = sizeHintForColumn(kColumnReading); needed > columnWidth(kColumnReading)) {
    setColumnWidth(kColumnReading, needed);
  }
  // repaint draws at once, whereas update would wait for the event loop to get round to it.
  viewport()->repaint();
}

// The order matters: a failed removal throws before the document is marked modified or any view is
// told. The hint also reaches this view, and that is what refills its rows.
void CBriselView::DeleteAll() {
  const CComPtr<IScanList> scanList = ScanListOf(doc_.m_pAcq);
  com::ThrowIfFailed(scanList->RemoveAll(), scanList);
  doc_.SetModifiedFlag();
  sendToAllViews_(HINT_SCANLIST_CHANGED);
}

void CBriselView::DeleteItem() {
  const int row = SelectedRow();
  if (row < 0) {
    ui::AfxMessageBox(kNoItemSelected, ui::MB_ICONINFORMATION);
    return;
  }
  const CComPtr<IScanList> scanList = ScanListOf(doc_.m_pAcq);
  com::ThrowIfFailed(scanList->RemoveByIndex(row + 1), scanList);
  doc_.SetModifiedFlag();
  sendToAllViews_(HINT_SCANLIST_CHANGED);
}

// Has three outcomes. A scan list that cannot be read sends HINT_DISARM, an empty one only shows a
// box, and a filled one sends HINT_ARM, which is what sets m_bArmed here.
void CBriselView::Arm() {
  bool empty = false;
  if (!ui::CatchComError([&] { empty = CountOf(ScanListOf(doc_.m_pAcq)) == 0; })) {
    sendToAllViews_(HINT_DISARM);  // the other views go back to the disarmed state
    return;
  }
  if (empty) {
    ui::AfxMessageBox(IDS_EMPTY_SCANLIST, ui::MB_OK);
    return;
  }
  sendToAllViews_(HINT_ARM);
}

void CBriselView::Disarm() { sendToAllViews_(HINT_DISARM); }
void CBriselView::ManualStart() { sendToAllViews_(HINT_MANUAL_START); }
void CBriselView::ManualStop() { sendToAllViews_(HINT_MANUAL_STOP); }
void CBriselView::Help() { ui::CurrentServices().helpLauncher->ShowTopic(kHelpTopic); }

void CBriselView::AutoRangeItem() { AutoRange(false); }
void CBriselView::AutoRangeScanList() { AutoRange(true); }

// Both auto-range commands end up here. Selection, scan list and rate are read before the dialog
// opens, so a problem with them shows before the user enters an interval. Any exception, a failed
// model call included, ends in one message box and does not reach OnCommand.
void CBriselView::AutoRange(bool wholeList) {
  try {
    const int row = SelectedRow();
    if (!wholeList && row < 0) {
      ui::AfxMessageBox(kNoItemSelectedRightClick, ui::MB_ICONINFORMATION);
      return;
    }
    const CComPtr<IConfig> config = ConfigOf(doc_.m_pAcq);
    CComPtr<IScanList> scanList;
    com::ThrowIfFailed(config->get_ScanList(&scanList), config);
    FLOAT rate = 0;
    com::ThrowIfFailed(config->get_ScanRate(&rate), config);
    ui::WaitCursor wait;
    CAutoRangeDlg dialog;
    // Leaving the dialog without OK returns before the modified flag and the hints, so nothing
    // changes.
    if (ui::CurrentServices().dialogRunner->Run(dialog) != ui::IDOK) return;
    if (wholeList) sendToAllViews_(HINT_AUTORANGING);
    std::int32_t result = 0;
    // Ranges may change even when the run fails part of the way.
    doc_.SetModifiedFlag();
    {
      // The run serves the windows while it waits: nothing may open,
      // delete or rearrange what it works on meanwhile.
      const ui::InputBlocker busy;
      // The leading :: is needed because the member AutoRangeItem would otherwise hide the library
      // function of the same name.
      result = wholeList ? AutoRangeItems(scanList.Get(), rate, dialog.m_nInterval)
                         : ::AutoRangeItem(scanList.Get(), rate, dialog.m_nInterval, row + 1);
    }
    // A run that did not finish is reported, yet the refresh below still follows, because some
    // ranges may already have changed.
    if (result != scanlist_util::kAutoRangeDone) {
      ui::MessageBox(this, kCannotAutorange, kAutorangeErrorCaption, ui::MB_OK);
    }
    sendToAllViews_(HINT_SCANLIST_CHANGED);
    ui::CurrentServices().beep->Beep(kBeepHz, kBeepMs);
    if (wholeList) sendToAllViews_(HINT_STATUS_READY);
  } catch (...) {
    ui::AfxMessageBox(kAutoRangingError, ui::MB_ICONINFORMATION);
  }
}

void CBriselView::Sort() {
  try {
    const CComPtr<IScanList> scanList = ScanListOf(doc_.m_pAcq);
    SortScanList(scanList.Get());  // it always succeeds
    doc_.SetModifiedFlag();
    sendToAllViews_(HINT_SCANLIST_CHANGED);
  } catch (...) {
    ui::AfxMessageBox(kAutoRangingError, ui::MB_ICONINFORMATION);
  }
}

void CBriselView::Properties() {
  const int row = SelectedRow();
  if (row < 0) {
    ui::AfxMessageBox(kNoItemSelected, ui::MB_ICONINFORMATION);
    return;
  }
  const CComPtr<IScannable> entry = ItemOf(ScanListOf(doc_.m_pAcq), row + 1);
  // A null entrySheet_ skips only the sheet; the hint goes out either way and the rows are read
  // again.
  if (entrySheet_) entrySheet_->Show(entry);
  sendToAllViews_(HINT_SCANLIST_CHANGED);
}

}  // namespace explorer
