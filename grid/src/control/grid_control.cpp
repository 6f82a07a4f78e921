/*
 * Shows an acquisition as a tree beside a spreadsheet and carries the user's cell edits back to
 * the model. RebuildDisplay fills both panes, with items_ leading from a node or row to its
 * object. Cell changes collect per row in editedColumns_ until Apply hands the active row's set to
 * ApplyRow and refills that row from the model. A rebuild drops the bindings and the pending edits
 * together. Dialogs, scan-list calls, layout and saved settings work on the same state, and
 * OpenDialog answers false until Acquisition has accepted an object.
 */
#include "grid/grid_control.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "apply/row_apply.h"
#include "binding/row_bindings.h"
#include "com/error_info.h"
#include "control/guarded.h"
#include "grid/properties/properties_dialog_host.h"
#include "grid/spreadsheet.h"
#include "layout/control_layout.h"
#include "model/model_get.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/scan_list.h"
#include "rows/condition_cells.h"
#include "rows/redraw_guard.h"
#include "rows/row_fill.h"
#include "sample/sample_acquisition.h"
#include "scanlist/scan_list_library.h"
#include "tree/config_tree.h"
#include "ui/services/message_box.h"

namespace lumetra {
namespace {

constexpr const char* kBoxTitle = "Lumetra";

// What a host is told when a row or node has no object bound to it.
constexpr const char* kNoObjectText = "Object variable or With block variable not set";

// One cell's value as the user set it: a list choice, a check, a text.
struct KeptCell {
  // For a list cell value is the chosen index, for a check box its state; other kinds hold 0 there
  // and are restored from text.
  int column;
  CellType type;
  int value;
  QString text;
};

// Both ends are included by the loop in KeepCells, so every column numbered between these two
// survives a row's refill.
constexpr std::pair<int, int> kConditionColumns{ColumnOf(MyColumns::Start_Type), ColumnOf(MyColumns::Stop_Hysteresis)};

// Reading goes through the sheet's designated cell, so the call leaves the designation on the last
// column of the range.
std::vector<KeptCell> KeepCells(Spreadsheet& sheet, int row, std::pair<int, int> columns) {
  std::vector<KeptCell> kept;
  sheet.SetDesignatedRow(row);
  for (int column = columns.first; column <= columns.second; ++column) {
    sheet.SetDesignatedColumn(column);
    const CellType type = sheet.GetCellType();
    const int value = type == CellType::ComboBox ? sheet.ComboSelected()
                      : type == CellType::CheckBox ? sheet.CheckValue()
                                                   : 0;
    kept.push_back({column, type, value, sheet.Text()});
  }
  return kept;
}

// Only into cells of the same kind: a refill that changed a cell's kind wins.
void PutBack(Spreadsheet& sheet, int row, const std::vector<KeptCell>& kept) {
  sheet.SetDesignatedRow(row);
  for (const KeptCell& cell : kept) {
    sheet.SetDesignatedColumn(cell.column);
    // The kept value has a meaning only for the kind it was read from: a list index written as a
    // check state would be nonsense.
    if (sheet.GetCellType() != cell.type) continue;
    if (cell.type == CellType::ComboBox) {
      // The refill may have shortened the list. A kept index 3 fits a list of four, but with three
      // entries (0 to 2) the refill's own choice stays.
      if (cell.value < sheet.ComboItemCount()) sheet.SetComboSelected(cell.value);
    } else if (cell.type == CellType::CheckBox) {
      sheet.SetCheckValue(cell.value);
    } else {
      sheet.SetText(cell.text);
    }
  }
}

}  // namespace

// The child widgets have Qt parents, which delete them. The titles are built on picTitles_ and the
// status text on sbStatusBar_, so the class must declare those two before the members that use
// them: members are initialized in declaration order, not in the order of this list.
GridControl::GridControl(QWidget* parent)
    : QWidget(parent),
      picTitles_(new QWidget(this)),
      lblTitle_{new QLabel(picTitles_), new QLabel(picTitles_)},
      tvTreeView_(new QTreeWidget(this)),
      grid_(new Spreadsheet(this)),
      imgSplitter_(new QWidget(this)),
      picSplitter_(new QWidget(this)),
      sbStatusBar_(new QStatusBar(this)),
      statusText_(new QLabel(sbStatusBar_)),
      items_(std::make_unique<RowBindings>()) {
  // The control opens its own properties dialog unless the host gives another.
  standardProperties_ = std::make_unique<PropertiesDialogHost>(this);
  // A plain pointer to the host in use; standardProperties_ owns the built-in one and has to
  // outlive its use here.
  propertyHost_ = standardProperties_.get();
  tvTreeView_->setHeaderHidden(true);
  tvTreeView_->setColumnCount(1);
  imgSplitter_->setCursor(Qt::SplitHCursor);
  // Brings the strip's mouse events to eventFilter, which does the whole drag.
  imgSplitter_->installEventFilter(this);
  // This dark bar is seen only during a drag; it marks where the splitter would land while the
  // panes stay as they are.
  picSplitter_->setAutoFillBackground(true);
  picSplitter_->setBackgroundRole(QPalette::Dark);
  picSplitter_->hide();
  sbStatusBar_->setSizeGripEnabled(false);
  sbStatusBar_->addWidget(statusText_, 1);
  picTitles_->hide();
  sbStatusBar_->hide();
  setMinimumWidth(kMinimumControlWidth);

  // The cells the user changed, so that an apply writes only those.
  connect(grid_, &Spreadsheet::CellChanged, this, [this](int column, int row) { editedColumns_[row].insert(column); });
  ConnectEvents();

  // Initialize, then the settings of a newly placed control.
  font_ = font();
  // Passes the member's initial text to the tree and the grid, which have not received it yet.
  SetToolTipText(toolTipText_);
  SetColumnHeaders(*grid_);
  grid_->SetRowHeight(0, colHeaderHeight_);
  ShowSampleAcquisition(*tvTreeView_, *grid_);
  grid_->WidenColumnsToContents();
  // Share and pixel position come from the same percentage. The share is what later resizes work
  // from, so the two must be set together.
  splitterShare_ = kDefaultSplitterPercent / 100.0;
  splitterX_ = SplitterX(kDefaultSplitterPercent, width());
  LayoutControls();
}

GridControl::~GridControl() {
  // ReadProperties put the filter on the form; it must not call into this object once it is gone.
  if (parentForm_) parentForm_->removeEventFilter(this);
}

// The acquisition and the display ---------------------------------------------

bool GridControl::Acquisition(IUnknown* acquisition) {
  // The old bindings go before the new object is looked at, so after a refusal no row leads to the
  // previous acquisition's objects.
  items_ = std::make_unique<RowBindings>();
  CComPtr<IAcq> acq;
  if (acquisition) acq = com::Query<IAcq>(CComPtr<IUnknown>(acquisition));
  // A null argument ends here too, since acq is then never set. The control drops its former
  // acquisition and is no longer ready for dialogs.
  if (!acq) {
    acq_.Release();
    ready_ = false;
    ShowMessage(QStringLiteral("Acquisition Method Failed..."));
    return false;
  }
  acq_ = acq;
  // Set before the rebuild, which shows its own failures: the answer is true even when the display
  // could not be filled completely.
  ready_ = true;
  RebuildDisplay();
  return true;
}

void GridControl::Refresh() { RebuildDisplay(); }

void GridControl::ShutDown() { ClearTreeAndGrid(); }

void GridControl::ClearTreeAndGrid() {
  items_->Clear();
  tvTreeView_->clear();
  // Edits are keyed by row number, and after a rebuild the same number may stand for another
  // object. Kept edits would then be applied to the wrong one.
  editedColumns_.clear();
  grid_->SetDesignatedRow(-1);
  grid_->SetDesignatedColumn(-1);
  grid_->RunAction(SheetAction::Clear);
}

void GridControl::RebuildDisplay() {
  // Held to the end of the method, so the widening after the catch block still happens before
  // redraw comes back.
  const RedrawGuard redraw(*grid_);
  try {
    tvTreeView_->clear();
    ClearTreeAndGrid();
    SetColumnHeaders(*grid_);
    const CComPtr<IAcq> acq = acq_;
    auto* root = new QTreeWidgetItem(tvTreeView_);
    root->setText(0, NameOf(acq));
    // The acquisition and configuration nodes have no grid row; with -1 a lookup by a real row
    // number passes them by.
    BindNode(*items_, com::Query<IVyxBase>(acq), root, -1);
    root->setExpanded(true);
    auto* configNode = new QTreeWidgetItem(root);
    const CComPtr<IConfig> config = Get<CComPtr<IConfig>>(acq, &IAcq::get_Config);
    configNode->setText(0, NameOf(config));
    BindNode(*items_, com::Query<IVyxBase>(config), configNode, -1);
    auto* devicesNode = new QTreeWidgetItem(root);
    // Tree and grid count separately, each from 0, over the same devices and with the same
    // displayDevice_. Only the tree builder is given items_, so its row numbers must match the
    // rows FillGrid writes, or RowObject would answer a neighbour's object.
    std::int16_t leaves = 0;
    ConfigTreeBuilder(*items_, displayDevice_)
        .AddDeviceNodes(Get<CComPtr<IDevices>>(acq, &IAcq::get_Devices), devicesNode, leaves);
    std::int32_t rows = 0;
    RowFill(*grid_, displayDevice_, [this](const std::exception& error) { ShowError(error); })
        .FillGrid(Get<CComPtr<IDevices>>(acq, &IAcq::get_Devices), rows);
  } catch (const std::exception& error) {
    // What was built before the failure stays on screen, and the columns are still widened for it.
    ShowError(error);
  }
  // Ranges, units and names are read whole at the columns' first widths.
  grid_->WidenColumnsToContents();
}

// Throws both for a row without an item and for an item without an object, so callers never get
// null. The counted pointer returned keeps the object alive even if the bindings are cleared
// meanwhile.
CComPtr<IVyxBase> GridControl::RowObject(int row) const {
  const MyItem* item = items_->ItemByRow(row);
  if (!item || !item->tvObj) throw std::runtime_error(kNoObjectText);
  return item->tvObj;
}

CComPtr<IVyxBase> GridControl::GetRowObj(int row) {
  // Row 0 holds the column headers. A row outside 1 to RowCount gives null without a message,
  // while a row inside the range that has no object gives null after one.
  if (row < 1 || row > grid_->RowCount()) return {};
  try {
    return RowObject(row);
  } catch (const std::exception& error) {
    ShowError(error);
    return {};
  }
}

CComPtr<IVyxBase> GridControl::GetSelObj() {
  try {
    return RowObject(grid_->DesignatedRow());
  } catch (const std::exception& error) {
    ShowError(error);
    return {};
  }
}

void GridControl::Apply() {
  try {
    const int row = grid_->ActiveRow();
    // Looked up before the edits are taken: if the row has no object, the exception leaves its
    // pending edits in place.
    const CComPtr<IVyxBase> object = RowObject(row);
    const RedrawGuard redraw(*grid_);
    DispatchRowApply(object.Get(), row, TakeEditedColumns(row));
  } catch (const std::exception& error) {
    // Redraw is back on (the guard); the host's user learns why nothing changed.
    ShowError(error);
  }
}

// Hands the row's edits over and forgets them, so one set goes to one apply. A row without edits
// gives an empty set, and the apply then finds no changed cell to write.
std::set<int> GridControl::TakeEditedColumns(int row) {
  const auto found = editedColumns_.find(row);
  if (found == editedColumns_.end()) return {};
  std::set<int> columns = std::move(found->second);
  editedColumns_.erase(found);
  return columns;
}

void GridControl::DispatchRowApply(IVyxBase* object, int row, const std::set<int>& columns) {
  const CComPtr<IVyxBase> base(object);
  const ObjectType type = Get<ObjectType>(base, &IVyxBase::get_ObjectType);
  // A copy, because a newly picked condition adds columns the user did not touch.
  std::set<int> applied = columns;
  const bool scannable = type == otInputChannel || type == otPort || type == otCounterChannel;
  const bool startPicked = columns.contains(ColumnOf(MyColumns::Start_Type));
  const bool stopPicked = columns.contains(ColumnOf(MyColumns::Stop_Type));
  // Only these three kinds are queried for IScannable. The refresh must come before ApplyRow,
  // which reads the cells: if the user picked just a new start type, applied grows from Start_Type
  // to Start_Type, Start_Level and Start_Hysteresis, and those last two must already show the new
  // condition's values.
  if (scannable && (startPicked || stopPicked)) {
    // The levels of the newly chosen condition are shown, then written back.
    RefreshConditionCells(*grid_, com::Query<IScannable>(base), row);
    if (startPicked) applied.insert({ColumnOf(MyColumns::Start_Level), ColumnOf(MyColumns::Start_Hysteresis)});
    if (stopPicked) applied.insert({ColumnOf(MyColumns::Stop_Level), ColumnOf(MyColumns::Stop_Hysteresis)});
  }
  // The answer is not needed: a kind without an apply procedure changes nothing, and the switch
  // below has no refill for kinds it does not name.
  ApplyRow(*grid_, base, row, applied);
  // The row shows what the model now holds: a value it refused goes back to
  // the one it kept instead of staying on screen as if applied. The start
  // and stop cells are the row's own choice of condition, which the model
  // does not keep for a row: they stay as they are.
  RowFill refill(*grid_, displayDevice_, [this](const std::exception& error) { ShowError(error); });
  // Wraps a refill: the condition cells are read first, the row is refilled, then they are put
  // back. It calls fill at once, so the callers' captures by reference stay valid.
  const auto keepingConditions = [&](auto fill) {
    const std::vector<KeptCell> kept = KeepCells(*grid_, row, kConditionColumns);
    fill();
    PutBack(*grid_, row, kept);
  };
  switch (type) {
    case otInputChannel:
      keepingConditions([&] { refill.FillInputChannelRow(com::Query<IInputChannel>(base), row); });
      break;
    case otPort: keepingConditions([&] { refill.FillPortRow(com::Query<IPort>(base), row); }); break;
    case otCounterChannel:
      keepingConditions([&] { refill.FillCounterChannelRow(com::Query<ICounterChannel>(base), row); });
      break;
    // Output channel and timer rows are refilled whole, with no condition cells carried over.
    case otOutputChannel: refill.FillOutputChannelRow(com::Query<IOutputChannel>(base), row); break;
    case otTimerOutput: refill.FillTimerRow(com::Query<ITimerOutput>(base), row); break;
    default: break;
  }
}

// Dialogs ----------------------------------------------------------------------

void GridControl::ShowProperties(int row) {
  try {
    // The object is found before the dialog is replaced, so a row without one leaves an earlier
    // dialog as it was.
    const CComPtr<IVyxBase> object = RowObject(row);
    NewPropertyDialog();
    properties_->LoadObject(object.Get());
    // A dialog that could not take the object is kept but never shown.
    if (properties_->Ready()) properties_->ShowModal();
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

// The dialog before is let go first: an open one runs its close step before
// the new one reads the settings it saved.
void GridControl::NewPropertyDialog() {
  // Assignment alone would not do: it creates the new dialog first and destroys the old one
  // afterwards.
  properties_.reset();
  properties_ = propertyHost_->Create(PropertyDialogEvents());
}

// Every handler shows its own failure: no exception leaves it for the dialog.
PropertyDialog::Events GridControl::PropertyDialogEvents() {
  const auto guarded = [this](auto handler) { return Guarded(*this, std::move(handler)); };
  PropertyDialog::Events events;
  events.apply = guarded([this] {
    // Refresh clears and refills the sheet, so the scroll position is saved first. It is restored
    // only if that row still exists: with row 12 on top and 8 rows left, the sheet stays where the
    // rebuild put it. The signal comes last, so the host sees the finished display.
    const int top = grid_->TopRow();
    Refresh();
    if (top <= grid_->RowCount()) grid_->SetTopRow(top);
    emit OnPropertiesApply();
  });
  // Only the channel's range cell is written again; pending edits and the scroll position are not
  // lost to a rebuild.
  events.afterInput = guarded([this](IInputChannel* channel) {
    RowFill(*grid_, displayDevice_, [this](const std::exception& error) { ShowError(error); })
        .FillRangeCell(CComPtr<IInputChannel>(channel));
  });
  events.close = guarded([this] { emit OnPropertiesClose(); });
  events.error = guarded([this](IErrorInfo* info) { ShowDialogError(info); });
  return events;
}

bool GridControl::OpenDialog(ControlDialogKind kind, std::optional<SignalKind> signal, bool modal) {
  // Without an accepted acquisition or a dialog factory the command answers false and shows no
  // message.
  if (!ready_ || !dialogFactory_) return false;
  // One slot per kind: dialogs of different kinds can exist side by side, while a second one of
  // the same kind replaces the first. Unlike in NewPropertyDialog, the new dialog is created
  // before the old one is destroyed.
  std::unique_ptr<ControlDialog>& held = openDialogs_[static_cast<int>(kind)];
  held = dialogFactory_->Create(kind, DialogEvents());
  if (!held) return false;
  const bool hardware = kind == ControlDialogKind::AddHardware || kind == ControlDialogKind::RemoveHardware;
  if (hardware) {
    // The hardware dialogs work on the device collection, the others on the whole acquisition. The
    // temporary pointer is released at the end of this statement, so a dialog that keeps the
    // collection needs its own reference.
    held->SetInput(Get<CComPtr<IDevices>>(acq_, &IAcq::get_Devices).Get());
  } else {
    held->SetInput(acq_.Get());
  }
  // The dialog stays in its slot, not shown, until the next one of its kind replaces it.
  if (!held->Ready()) return false;
  // Given after the input and before showing. Without a signal, as from AddSignals, the dialog
  // starts with its own choice.
  if (signal) held->SetSignalKind(*signal);
  held->Show(modal);
  return true;
}

bool GridControl::AddSignals() { return OpenDialog(ControlDialogKind::AddHardware, std::nullopt, false); }
bool GridControl::RemoveSignals() { return OpenDialog(ControlDialogKind::RemoveHardware, std::nullopt, false); }
// The one command here that asks for a modal dialog.
bool GridControl::AddAnalogInput() { return OpenDialog(ControlDialogKind::AddHardware, SignalKind::AnalogInput, true); }
bool GridControl::AddAnalogOutput() {
  return OpenDialog(ControlDialogKind::AddHardware, SignalKind::AnalogOutput, false);
}
bool GridControl::AddDigitalIO() { return OpenDialog(ControlDialogKind::AddHardware, SignalKind::DigitalIO, false); }
bool GridControl::AddCounter() { return OpenDialog(ControlDialogKind::AddHardware, SignalKind::Counter, false); }
bool GridControl::AddTimer() { return OpenDialog(ControlDialogKind::AddHardware, SignalKind::Timer, false); }
bool GridControl::RemoveAnalogInput() {
  return OpenDialog(ControlDialogKind::RemoveHardware, SignalKind::AnalogInput, false);
}
bool GridControl::RemoveAnalogOutput() {
  return OpenDialog(ControlDialogKind::RemoveHardware, SignalKind::AnalogOutput, false);
}
bool GridControl::RemoveDigitalIO() {
  return OpenDialog(ControlDialogKind::RemoveHardware, SignalKind::DigitalIO, false);
}
bool GridControl::RemoveCounter() { return OpenDialog(ControlDialogKind::RemoveHardware, SignalKind::Counter, false); }
bool GridControl::RemoveTimer() { return OpenDialog(ControlDialogKind::RemoveHardware, SignalKind::Timer, false); }
bool GridControl::AddDevice() { return OpenDialog(ControlDialogKind::AddDevice, std::nullopt, false); }
bool GridControl::RemoveDevice() { return OpenDialog(ControlDialogKind::RemoveDevice, std::nullopt, false); }

// Scan-list commands -------------------------------------------------------------

CComPtr<IScanList> GridControl::ScanList() const {
  // Fetched anew on each call, so it belongs to the acquisition held at that moment. Failures are
  // thrown; the callers decide whether to show them.
  const CComPtr<IConfig> config = Get<CComPtr<IConfig>>(acq_, &IAcq::get_Config);
  return Get<CComPtr<IScanList>>(config, &IConfig::get_ScanList);
}

std::int32_t GridControl::GetNumber(std::int32_t item) {
  try {
    return CallGetAbsNumber(ScanList().Get(), item);
  } catch (const std::exception& error) {
    ShowError(error);
    // 0 is also the answer after a failure; the message box is what tells the user.
    return 0;
  }
}

void GridControl::SortScanListAscending() {
  try {
    CallSortScanList(ScanList().Get());
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

std::int32_t GridControl::AutoRangeScanList() {
  // Nothing is caught here: a failure to get the scan list reaches the caller, and the refresh is
  // then skipped. Otherwise the refresh runs whatever the status says, and as a full rebuild it
  // discards edits not yet applied.
  const std::int32_t status = CallAutoRangeItems(ScanList().Get(), autoRangeRate_, autoRangeTime_);
  Refresh();
  return status;
}

std::int32_t GridControl::AutoRangeChannel(std::int32_t item) {
  const std::int32_t status = CallAutoRangeItem(ScanList().Get(), autoRangeRate_, autoRangeTime_, item);
  Refresh();
  return status;
}

// Properties -----------------------------------------------------------------------

void GridControl::SetToolTipText(const QString& text) {
  toolTipText_ = text;
  tvTreeView_->setToolTip(text);
  grid_->setToolTip(text);
}

void GridControl::SetFont(const QFont& font) {
  // Kept apart from the widgets because WriteProperties saves this copy.
  font_ = font;
  grid_->SetDesignatedColumn(-1);
  grid_->SetDesignatedRow(-1);
  tvTreeView_->setFont(font);
  grid_->SetCellFont(font);
}

void GridControl::SetColHeaderHeight(int height) {
  colHeaderHeight_ = height;
  grid_->SetRowHeight(0, height);
}

// Answers the percentage after limiting: 150 gives 100, while 0 or less hides the tree, moves the
// splitter to the left edge and answers 1.
int GridControl::SetSplitter(int percent) {
  if (percent > 100) percent = 100;
  const bool collapse = percent < 1;
  if (collapse) percent = 1;
  tvTreeView_->setVisible(!collapse);
  lblTitle_[0]->setVisible(!collapse);
  splitterX_ = collapse ? 0 : SplitterX(percent, width());
  // A share of 0 keeps the tree collapsed through later resizes, since 0 times any width is 0.
  splitterShare_ = collapse ? 0.0 : percent / 100.0;
  picSplitter_->hide();
  LayoutControls();
  return percent;
}

// Worked back from the pixel position and the present width, so it also reflects a drag by the
// user.
int GridControl::Splitter() const { return SplitterPercent(splitterX_, width()); }

QString GridControl::TitleText1() const { return lblTitle_[0]->text(); }
void GridControl::SetTitleText1(const QString& text) { lblTitle_[0]->setText(text); }
QString GridControl::TitleText2() const { return lblTitle_[1]->text(); }
void GridControl::SetTitleText2(const QString& text) { lblTitle_[1]->setText(text); }

// The 2 bit stands for the vertical bar: SetVScrollBar writes 3, which contains it, or 1, which
// does not. The 1 bit stays set either way.
bool GridControl::VScrollBar() const { return (grid_->ScrollBars() & 2) != 0; }
void GridControl::SetVScrollBar(bool shown) { grid_->SetScrollBars(shown ? 3 : 1); }

void GridControl::SetTopRow(int row) { grid_->SetTopRow(row); }

void GridControl::SetTitles(bool shown) {
  titles_ = shown;
  picTitles_->setVisible(shown);
  // isVisibleTo asks whether the tree would be seen if this control were shown. Plain isVisible is
  // false until the control is on screen, and would hide the tree's title when settings are loaded
  // before that.
  lblTitle_[0]->setVisible(shown && tvTreeView_->isVisibleTo(this));
  lblTitle_[1]->setVisible(shown);
  LayoutControls();
}

QString GridControl::StatusBarText() const { return statusText_->text(); }
void GridControl::SetStatusBarText(const QString& text) { statusText_->setText(text); }

void GridControl::SetStatusBar(bool shown) {
  statusBar_ = shown;
  sbStatusBar_->setVisible(shown);
  LayoutControls();
}

void GridControl::SetColumn(MyColumns column) {
  grid_->SetDesignatedColumn(ColumnOf(column));
  // Remembered for SetColWidth, because other methods such as HideColumn move the sheet's
  // designated column without changing this one.
  column_ = ColumnOf(column);
}

void GridControl::SetColWidth(int width) { grid_->SetColumnWidth(column_, width); }

void GridControl::HideColumn(MyColumns column) {
  grid_->SetDesignatedColumn(ColumnOf(column));
  grid_->SetColumnHidden(true);
}

void GridControl::ShowColumn(MyColumns column) {
  grid_->SetDesignatedColumn(ColumnOf(column));
  grid_->SetColumnHidden(false);
}

void GridControl::SetTrackParent(bool track) { trackParent_ = track; }

// Layout ---------------------------------------------------------------------------

void GridControl::LayoutControls() {
  // LayOut computes all the rectangles from the size, splitter position and two flags; this method
  // only hands them out. Whoever changes one of those inputs has to call it afterwards.
  const LayoutResult layout = LayOut({width(), height(), splitterX_, titles_, statusBar_});
  tvTreeView_->setGeometry(layout.tree);
  grid_->setGeometry(layout.grid);
  imgSplitter_->setGeometry(layout.splitter);
  picTitles_->setGeometry(layout.titleStrip);
  lblTitle_[0]->setGeometry(layout.title0);
  lblTitle_[1]->setGeometry(layout.title1);
  sbStatusBar_->setGeometry(layout.statusBar);
}

// Works from the stored share, not the last pixel position, so rounding does not add up over many
// resizes. With a share of 0.3, a width of 1000 puts the splitter at 300 and a width of 500 at
// 150.
void GridControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The tree keeps its share of the width as the host sizes the control.
  splitterX_ = static_cast<int>(std::lround(splitterShare_ * width()));
  LayoutControls();
}

void GridControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  LayoutControls();
}

// The splitter drag, and the host form's resizing while the control follows it.
bool GridControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgSplitter_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        // The bar is a little over half the strip's width: a strip 8 pixels wide gives a bar of 5.
        picSplitter_->setGeometry(imgSplitter_->x(), imgSplitter_->y(), imgSplitter_->width() / 2 + 1,
                                  imgSplitter_->height());
        picSplitter_->show();
        picSplitter_->raise();
        splitterMoving_ = true;
        return true;
      case QEvent::MouseMove:
        if (splitterMoving_) {
          const auto* mouse = static_cast<QMouseEvent*>(event);
          // The mouse position is relative to the strip, which stays put during the drag. Adding
          // its x gives control coordinates: a strip at 200 and a mouse at -30 put the bar at 170.
          const int position = imgSplitter_->x() + static_cast<int>(mouse->position().x());
          // The strip goes on receiving moves while the button is held, even beyond the control,
          // so the position is limited to its width.
          picSplitter_->move(std::clamp(position, 0, width()), picSplitter_->y());
        }
        return true;
      case QEvent::MouseButtonRelease:
        if (splitterMoving_) {
          splitterX_ = picSplitter_->x();
          // The share must follow the drag, or the next resize would return the splitter to its
          // old place. The width test avoids a division by zero.
          splitterShare_ = width() > 0 ? static_cast<double>(splitterX_) / width() : 0.0;
          // Dragging to or past the left edge is clamped to exactly 0, and this hides the tree and
          // its title.
          const bool collapsed = splitterX_ == 0;
          tvTreeView_->setVisible(!collapsed);
          lblTitle_[0]->setVisible(titles_ && !collapsed);
          LayoutControls();
          picSplitter_->hide();
          splitterMoving_ = false;
        }
        return true;
      default:
        break;
    }
  }
  // The filter is installed whether or not tracking is on, so the flag is tested at each resize
  // and can be switched at run time. The event is not consumed; the form still handles its own
  // resize.
  if (watched == parentForm_ && event->type() == QEvent::Resize && trackParent_) {
    setGeometry(0, 0, parentForm_->width(), parentForm_->height());
  }
  return QWidget::eventFilter(watched, event);
}

// Persistence ------------------------------------------------------------------------

void GridControl::WriteProperties(PropertyBag& bag) const {
  // Where a third argument is given it is the setting's default, and ReadProperties uses the same
  // value for that key. Change the two together, or a default setting could come back as another
  // value.
  bag.Write("TitleText1", TitleText1(), QString());
  bag.Write("TitleText2", TitleText2(), QString());
  bag.Write("StatusBarText", StatusBarText(), QString());
  bag.Write("StatusBar", statusBar_);
  bag.Write("Titles", titles_);
  // These three keys repeat the titles flag; ReadProperties applies each to its own widget.
  bag.Write("picTitles", titles_);
  bag.Write("Label0", titles_);
  bag.Write("Label1", titles_);
  bag.Write("Splitter", Splitter(), kDefaultSplitterPercent);
  bag.Write("TrackParent", trackParent_, false);
  bag.Write("WhichDevice", displayDevice_, 0);
  bag.Write("VScrollBar", VScrollBar(), true);
  bag.Write("AutoRangeTime", autoRangeTime_, 1000);
  bag.Write("AutoRangeRate", autoRangeRate_, 1000.0f);
  bag.Write("gdFont", font_);
  bag.Write("Row0", colHeaderHeight_, 20);
  bag.Write("ToolTip", toolTipText_, QStringLiteral("Right-click for more..."));
}

// Each key on its own: a step that fails is skipped and the next key read.
void GridControl::ReadProperties(const PropertyBag& bag) {
  // The steps run in this order, and it matters: the single title keys override what SetTitles
  // set, and SetSplitter then decides the first title's visibility again from its percentage.
  const std::function<void()> steps[] = {
      [&] { SetTitleText1(bag.Read("TitleText1", QString()).toString()); },
      [&] { SetTitleText2(bag.Read("TitleText2", QString()).toString()); },
      [&] { SetStatusBarText(bag.Read("StatusBarText", QString()).toString()); },
      [&] { SetStatusBar(bag.Read("StatusBar", false).toBool()); },
      [&] { SetTitles(bag.Read("Titles", false).toBool()); },
      [&] { picTitles_->setVisible(bag.Read("picTitles", false).toBool()); },
      [&] { lblTitle_[0]->setVisible(bag.Read("Label0", false).toBool()); },
      [&] { lblTitle_[1]->setVisible(bag.Read("Label1", false).toBool()); },
      [&] { SetSplitter(bag.Read("Splitter", kDefaultSplitterPercent).toInt()); },
      [&] {
        SetTrackParent(bag.Read("TrackParent", false).toBool());
        // Settings can be read more than once. The former form must lose the filter before the
        // pointer is replaced, or it would go on sending events here. Only a parent that is itself
        // a window is followed.
        if (parentForm_) parentForm_->removeEventFilter(this);
        parentForm_ = parentWidget() && parentWidget()->isWindow() ? parentWidget() : nullptr;
        if (parentForm_) parentForm_->installEventFilter(this);
      },
      [&] { SetDisplayDevice(bag.Read("WhichDevice", 0).toInt()); },
      [&] { SetVScrollBar(bag.Read("VScrollBar", true).toBool()); },
      [&] { SetAutoRangeTime(bag.Read("AutoRangeTime", 1000).toInt()); },
      [&] { SetAutoRangeRate(bag.Read("AutoRangeRate", 1000.0f).toFloat()); },
      [&] {
        const QVariant font = bag.Read("gdFont");
        // Without the test, a missing or unusable value would turn into a default QFont and
        // replace the present font.
        if (font.canConvert<QFont>()) SetFont(font.value<QFont>());
      },
      [&] { SetColHeaderHeight(bag.Read("Row0", 20).toInt()); },
      [&] { SetToolTipText(bag.Read("ToolTip", QStringLiteral("Right-click for more...")).toString()); },
  };
  for (const std::function<void()>& step : steps) {
    try {
      step();
    } catch (const std::exception&) {
      // A saved value this control cannot take; the rest still come back.
    }
  }
}

// Reports ------------------------------------------------------------------------------

void GridControl::ShowDialogError(IErrorInfo* info) const {
  // The wrapper frees the string that GetDescription allocates. With no error object the message
  // box simply has no text.
  CComBSTR description;
  if (info) info->GetDescription(&description);
  ShowMessage(ToQString(description));
  // Clears the thread's current error object, so that a later failure is not explained with this
  // one's text.
  SetErrorInfo(0, nullptr);
}

void GridControl::ShowError(const std::exception& error) const { ShowMessage(QString::fromUtf8(error.what())); }

void GridControl::ShowMessage(const QString& text, unsigned flags) const {
  // The box needs a parent that is not const, while reporting has to work from const methods;
  // hence the cast.
  ui::MessageBox(const_cast<GridControl*>(this), text.toStdString(), kBoxTitle, ui::MB_OK | flags);
}

}  // namespace lumetra
