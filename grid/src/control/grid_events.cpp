// The grid control's answers to its user and to its dialogs: the sheet's
// notifications (an edited row is applied, the "Use as Start/Stop" boxes, the
// More button, the context menu, scrolling), the tree's (a node's row is
// scrolled to the top, its context menu), the menu commands (Properties, Fill
// Down) and the events of the add/remove dialogs, which rebuild the display
// and are passed on to the host as the control's own events.
#include <QTreeWidget>

#include "apply/row_apply.h"
#include "binding/row_bindings.h"
#include "com/error_info.h"
#include "control/guarded.h"
#include "fill/auto_number_dialog.h"
#include "fill/fill_down.h"
#include "grid/grid_control.h"
#include "grid/spreadsheet.h"
#include "model/model_get.h"
#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "rows/redraw_guard.h"
#include "rows/row_fill.h"
#include "tree/config_tree.h"
#include "ui/services/services.h"

namespace lumetra {
namespace {

// The commands of the two context menus.
enum MenuCommand : UINT { kProperties = 1, kFillDown = 2 };

// The collection of `device` that holds sources of `type`, as an editable one.
CComPtr<IVyxCollFull> SourceCollection(const CComPtr<IDevice>& device, CollectionType type) {
  switch (type) {
    case ctAnalogInputs:
      return com::Query<IVyxCollFull>(Get<CComPtr<IAnalogInputs>>(device, &IDevice::get_AnalogInputs));
    case ctAnalogOutputs:
      return com::Query<IVyxCollFull>(Get<CComPtr<IAnalogOutputs>>(device, &IDevice::get_AnalogOutputs));
    case ctTimerOutputs:
      return com::Query<IVyxCollFull>(Get<CComPtr<ITimerOutputs>>(device, &IDevice::get_TimerOutputs));
    case ctCounters:
      return com::Query<IVyxCollFull>(Get<CComPtr<ICounters>>(device, &IDevice::get_Counters));
    case ctDigitalIOs:
      return com::Query<IVyxCollFull>(Get<CComPtr<IDigitalIOs>>(device, &IDevice::get_DigitalIOs));
    default:
      throw std::invalid_argument("Not a collection of signal sources.");
  }
}

}  // namespace

void GridControl::ConnectEvents() {
  // After the recorder of edited cells, so that the apply sees this edit.
  connect(grid_, &Spreadsheet::CellChanged, this, Guarded(*this, [this](int, int row) { OnCellChanged(row); }));
  connect(grid_, &Spreadsheet::CellClicked, this,
          Guarded(*this, [this](int column, int row) { OnCellClicked(column, row); }));
  connect(grid_, &Spreadsheet::ButtonClicked, this, Guarded(*this, [this](int column, int, int) {
            if (column == ColumnOf(MyColumns::More_Button)) RowProperties();
          }));
  connect(grid_, &Spreadsheet::RightClicked, this,
          Guarded(*this, [this](int, int, QPoint position) { OnSheetRightClicked(position); }));
  connect(grid_, &Spreadsheet::TopLeftChanged, this, &GridControl::OnTopLeftChange);
  tvTreeView_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvTreeView_, &QTreeWidget::customContextMenuRequested, this,
          Guarded(*this, [this](const QPoint& position) { OnTreeMenuRequested(position); }));
  connect(tvTreeView_, &QTreeWidget::itemClicked, this,
          Guarded(*this, [this](QTreeWidgetItem* node, int) { OnTreeNodeClicked(node); }));
}

// The user's edit of a row: the cells they changed are written to the model.
// Redraw comes back on however the apply ends; a failure is shown.
void GridControl::OnCellChanged(int row) {
  if (!ready_) return;
  const CComPtr<IVyxBase> object = RowObject(row);
  const RedrawGuard redraw(*grid_);
  DispatchRowApply(object.Get(), row, TakeEditedColumns(row));
}

// Every click designates the clicked cell; a click on a "Use as Start" or
// "Use as Stop" box (already toggled) makes the row's condition the
// acquisition's, or clears it.
void GridControl::OnCellClicked(int column, int row) {
  if (!ready_) return;
  grid_->SetDesignatedRow(row);
  grid_->SetDesignatedColumn(column);
  if (grid_->GetCellType() != CellType::CheckBox) return;
  const bool start = column == ColumnOf(MyColumns::Start_Enable);
  const bool stop = column == ColumnOf(MyColumns::Stop_Enable);
  if (!start && !stop) return;
  const CComPtr<IVyxBase> object = RowObject(row);
  const ObjectType type = Get<ObjectType>(object, &IVyxBase::get_ObjectType);
  if (type != otInputChannel && type != otPort && type != otCounterChannel) return;
  if (start) UseRowAsAcqStart(*grid_, object, row);
  if (stop) UseRowAsAcqStop(*grid_, object, row);
}

// The sheet's menu, also before an acquisition is bound.
void GridControl::OnSheetRightClicked(QPoint globalPosition) {
  const UINT command = ui::CurrentServices().popupMenu->Track(
      {this, globalPosition, {{kProperties, "Properties"}, {kFillDown, "Fill Down"}}});
  if (command == kProperties) RowProperties();
  if (command == kFillDown) FillDownCommand();
}

void GridControl::OnTreeMenuRequested(const QPoint& position) {
  if (!ready_) return;
  const UINT command = ui::CurrentServices().popupMenu->Track(
      {this, tvTreeView_->viewport()->mapToGlobal(position), {{kProperties, "Properties"}}});
  if (command == kProperties) TreeProperties();
}

// A node with a row scrolls that row to the top of the sheet.
void GridControl::OnTreeNodeClicked(QTreeWidgetItem* node) {
  if (!ready_ || !node) return;
  const MyItem* item = items_->Item(TagOf(node));
  if (item && item->gdRow > 0) grid_->SetTopRow(item->gdRow);
}

// The extended properties of the active row, modal, in the control's font.
void GridControl::RowProperties() {
  const CComPtr<IVyxBase> object = RowObject(grid_->ActiveRow());
  NewPropertyDialog();
  properties_->SetFont(font_);
  properties_->LoadObject(object.Get());
  if (properties_->Ready()) properties_->ShowModal();
}

// The extended properties of the selected node, modeless; levels without
// any say so.
void GridControl::TreeProperties() {
  QTreeWidgetItem* node = tvTreeView_->currentItem();
  const MyItem* item = node ? items_->Item(TagOf(node)) : nullptr;
  if (!item) return;
  NewPropertyDialog();
  properties_->LoadObject(item->tvObj.Get());
  if (properties_->Ready()) {
    properties_->ShowModeless();
  } else {
    ShowMessage(QStringLiteral("No Properties available at this level..."), ui::MB_ICONINFORMATION);
  }
}

// A failure stops the fill at its row and is shown; redraw comes back on.
void GridControl::FillDownCommand() {
  FillDown fill(
      *grid_, [this](int row) { return items_->ItemByRow(row) ? items_->ItemByRow(row)->tvObj : CComPtr<IVyxBase>(); },
      [this](const CComPtr<IVyxBase>& object, int row, const ColumnSet& columns) {
        DispatchRowApply(object.Get(), row, columns);
      },
      AutoNumberDialog::Shared());
  fill.Run();
}

// The dialogs' events: an apply rebuilds the display before the host hears
// of it, so that a host reading the control then sees the new state.
ControlDialogEvents GridControl::DialogEvents() {
  const auto guarded = [this](auto handler) { return Guarded(*this, std::move(handler)); };
  const auto rebuildThen = [this, guarded](void (GridControl::*signal)()) {
    return guarded([this, signal] {
      RebuildDisplay();
      emit(this->*signal)();
    });
  };
  ControlDialogEvents events;
  events.preDisplayDevice = guarded([this](DeviceType* type, bool* cancel) { emit OnPreDisplayDevice(type, cancel); });
  events.addDeviceApply = rebuildThen(&GridControl::OnAddDeviceApply);
  events.addDeviceClose = guarded([this] { emit OnAddDeviceClose(); });
  events.preDisplayAnalogInput =
      guarded([this](AnalogInputType* type, bool* cancel) { emit OnPreDisplayAnalogInputType(type, cancel); });
  events.preDisplayDigitalIO =
      guarded([this](DigitalIOType* type, bool* cancel) { emit OnPreDisplayDigitalIOType(type, cancel); });
  events.preDisplayAnalogOutput =
      guarded([this](AnalogOutputType* type, bool* cancel) { emit OnPreDisplayAnalogOutputType(type, cancel); });
  events.preDisplayCounter = guarded([this](long* type, bool* cancel) { emit OnPreDisplayCounterType(type, cancel); });
  events.addSignalApply = rebuildThen(&GridControl::OnAddSignalApply);
  events.addSignalClose = guarded([this] { emit OnAddSignalClose(); });
  events.displayChanged = guarded([this] { RebuildDisplay(); });
  events.removeDeviceApply = rebuildThen(&GridControl::OnRemoveDeviceApply);
  events.removeSignal = guarded([this](CollectionType type, int device, int index) {
    RemoveSignalSource(type, device, index);
  });
  events.error = guarded([this](IErrorInfo* info) { ShowDialogError(info); });
  return events;
}

// Removes one signal source and rebuilds the whole display, acquisition and
// configuration nodes included, whether or not the removal went through; the
// host hears of it only when it did.
void GridControl::RemoveSignalSource(CollectionType type, int device, int index) {
  const CComPtr<IDevices> devices = Get<CComPtr<IDevices>>(acq_, &IAcq::get_Devices);
  bool removed = false;
  try {
    Call(SourceCollection(ItemOf(devices, device), type), &IVyxCollFull::RemoveByIndex, static_cast<LONG>(index));
    removed = true;
  } catch (const std::exception&) {
    // A source that is not there (the dialog's "Empty" entry): nothing goes.
  }
  SetErrorInfo(0, nullptr);
  RebuildDisplay();
  if (removed) emit OnRemoveSignalApply();
}

}  // namespace lumetra
