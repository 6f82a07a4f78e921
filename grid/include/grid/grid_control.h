// The grid widget (Lumetra): the control a programmer places in their own
// program and hands one acquisition of the object model. It shows the
// acquisition as a configuration tree on the left and a spreadsheet with one
// row per channel on the right, with optional titles above and a status line
// below, and writes the user's edits of a row back to the model. Until an
// acquisition is handed over it shows a fixed sample.
//
// Members keep the names programs know them by; properties are also Qt
// properties, so Qt Designer and the property bag (WriteProperties,
// ReadProperties) see them. Events are signals; arguments a handler may change
// (Cancel) are passed by pointer.
#pragma once

#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <exception>
#include <set>

#include "com/com_ptr.h"
#include "grid/control_dialogs.h"
#include "grid/my_columns.h"
#include "grid/property_bag.h"
#include "grid/property_dialog_host.h"
#include "quendo/acquisition.h"
#include "quendo/base_interfaces.h"
#include "quendo/enums.h"

class QLabel;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

struct IErrorInfo;
struct IScanList;

namespace lumetra {

class RowBindings;
class Spreadsheet;

class GridControl : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString TitleText1 READ TitleText1 WRITE SetTitleText1)
  Q_PROPERTY(QString TitleText2 READ TitleText2 WRITE SetTitleText2)
  Q_PROPERTY(QString StatusBarText READ StatusBarText WRITE SetStatusBarText)
  Q_PROPERTY(bool StatusBar READ StatusBar WRITE SetStatusBar)
  Q_PROPERTY(bool Titles READ Titles WRITE SetTitles)
  Q_PROPERTY(int Splitter READ Splitter WRITE SetSplitterPercent)
  Q_PROPERTY(bool TrackParent READ TrackParent WRITE SetTrackParent)
  Q_PROPERTY(int DisplayDevice READ DisplayDevice WRITE SetDisplayDevice)
  Q_PROPERTY(bool VScrollBar READ VScrollBar WRITE SetVScrollBar)
  Q_PROPERTY(int AutoRangeTime READ AutoRangeTime WRITE SetAutoRangeTime)
  Q_PROPERTY(float AutoRangeRate READ AutoRangeRate WRITE SetAutoRangeRate)
  Q_PROPERTY(int ColHeaderHeight READ ColHeaderHeight WRITE SetColHeaderHeight)
  Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE SetToolTipText)

 public:
  explicit GridControl(QWidget* parent = nullptr);
  ~GridControl() override;

  // The acquisition and the display -------------------------------------------
  // Binds the acquisition (anything that is not one: "Acquisition Method
  // Failed..." and false) and rebuilds the display from it.
  bool Acquisition(IUnknown* acquisition);
  bool Ready() const { return ready_; }
  void Refresh();   // rebuilds from the bound acquisition
  void ShutDown();  // empties tree, rows and bindings; keeps the acquisition
  void Apply();     // writes the active row's edited cells to the model
  CComPtr<IVyxBase> GetRowObj(int row);
  CComPtr<IVyxBase> GetSelObj();
  void ShowProperties(int row);

  // Dialogs: true when the dialog was shown (a modal one has closed again).
  bool AddSignals();
  bool RemoveSignals();
  bool AddAnalogInput();  // modal
  bool AddAnalogOutput();
  bool AddDigitalIO();
  bool AddCounter();
  bool AddTimer();
  bool RemoveAnalogInput();
  bool RemoveAnalogOutput();
  bool RemoveDigitalIO();
  bool RemoveCounter();
  bool RemoveTimer();
  bool AddDevice();
  bool RemoveDevice();

  // Scan-list commands, through the scan-list utility library.
  std::int32_t GetNumber(std::int32_t item);
  void SortScanListAscending();
  std::int32_t AutoRangeScanList();
  std::int32_t AutoRangeChannel(std::int32_t item);

  // Properties ------------------------------------------------------------------
  QString ToolTipText() const { return toolTipText_; }
  void SetToolTipText(const QString& text);
  int AutoRangeTime() const { return autoRangeTime_; }
  void SetAutoRangeTime(int milliseconds) { autoRangeTime_ = milliseconds; }
  float AutoRangeRate() const { return autoRangeRate_; }
  void SetAutoRangeRate(float rate) { autoRangeRate_ = rate; }
  QFont Font() const { return font_; }
  void SetFont(const QFont& font);
  int ColHeaderHeight() const { return colHeaderHeight_; }
  void SetColHeaderHeight(int height);
  // The tree's width in percent of the control's; 0 or less hides the tree.
  // Answers the value it used (1 to 100).
  int SetSplitter(int percent);
  void SetSplitterPercent(int percent) { SetSplitter(percent); }
  int Splitter() const;
  int DisplayDevice() const { return displayDevice_; }
  void SetDisplayDevice(int device) { displayDevice_ = device; }  // takes effect at the next rebuild
  QString TitleText1() const;
  void SetTitleText1(const QString& text);
  QString TitleText2() const;
  void SetTitleText2(const QString& text);
  bool VScrollBar() const;
  void SetVScrollBar(bool shown);
  void SetTopRow(int row);
  bool Titles() const { return titles_; }
  void SetTitles(bool shown);
  QString StatusBarText() const;
  void SetStatusBarText(const QString& text);
  bool StatusBar() const { return statusBar_; }
  void SetStatusBar(bool shown);
  void SetColumn(MyColumns column);  // the column that SetColWidth sizes
  void SetColWidth(int width);
  void HideColumn(MyColumns column);
  void ShowColumn(MyColumns column);
  bool TrackParent() const { return trackParent_; }
  void SetTrackParent(bool track);

  // The host's saved settings.
  void WriteProperties(PropertyBag& bag) const;
  void ReadProperties(const PropertyBag& bag);

  // Where the control's dialogs come from (not owned; null: those members
  // return false). The control's own dialogs until the host sets others;
  // a null properties host gives the control's own dialog back.
  void SetPropertyDialogHost(PropertyDialogHost* host) { propertyHost_ = host ? host : standardProperties_.get(); }
  void SetControlDialogFactory(ControlDialogFactory* factory) { dialogFactory_ = factory; }

  // The parts, for the control's handlers and for tests that act as the user.
  Spreadsheet& Sheet() const { return *grid_; }
  QTreeWidget& Tree() const { return *tvTreeView_; }
  RowBindings& Bindings() const { return *items_; }
  const CComPtr<IAcq>& BoundAcquisition() const { return acq_; }

  // Rebuilds tree and rows from the acquisition; a failure is shown and ends it.
  void RebuildDisplay();
  // Hands row `row` and its object to the apply procedure of the object's kind,
  // writing only the cells of `columns`.
  void DispatchRowApply(IVyxBase* object, int row, const std::set<int>& columns);
  // The columns of `row` the user changed since its cells were last applied;
  // taking them forgets them.
  std::set<int> TakeEditedColumns(int row);
  // A failure shown the control's way: its description in an OK box.
  void ShowError(const std::exception& error) const;
  void ShowMessage(const QString& text, unsigned flags = 0) const;
  // The failure a dialog reports: its description in an OK box; the pending
  // error is then cleared.
  void ShowDialogError(IErrorInfo* info) const;
  // The handlers of an extended-properties dialog the control opens: on its
  // apply the display is rebuilt at the same top row and OnPropertiesApply
  // raised; after an input channel's apply that row's Range cell is rewritten;
  // its close raises OnPropertiesClose; its error is shown.
  PropertyDialog::Events PropertyDialogEvents();

 signals:
  void OnPreDisplayAnalogInputType(AnalogInputType* ait, bool* cancel);
  void OnPreDisplayDigitalIOType(DigitalIOType* diot, bool* cancel);
  void OnPreDisplayAnalogOutputType(AnalogOutputType* aot, bool* cancel);
  void OnPreDisplayCounterType(long* cit, bool* cancel);
  void OnPreDisplayDevice(DeviceType* dt, bool* cancel);
  void OnAddDeviceApply();
  void OnAddDeviceClose();
  void OnAddSignalApply();
  void OnAddSignalClose();
  void OnRemoveDeviceApply();
  void OnRemoveSignalApply();
  void OnPropertiesApply();
  void OnPropertiesClose();
  void OnTopLeftChange(int oldLeft, int oldTop, int newLeft, int newTop);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool OpenDialog(ControlDialogKind kind, std::optional<SignalKind> signal, bool modal);
  // The handlers of the sheet's, the tree's and the menus' notifications and
  // of the control's dialogs (grid_events.cpp). None lets an exception out.
  void ConnectEvents();
  void OnCellChanged(int row);
  void OnCellClicked(int column, int row);
  void OnSheetRightClicked(QPoint globalPosition);
  void OnTreeMenuRequested(const QPoint& position);
  void OnTreeNodeClicked(QTreeWidgetItem* node);
  void RowProperties();
  void TreeProperties();
  void NewPropertyDialog();
  void FillDownCommand();
  ControlDialogEvents DialogEvents();
  void RemoveSignalSource(CollectionType type, int device, int index);
  CComPtr<IVyxBase> RowObject(int row) const;
  void ClearTreeAndGrid();
  void LayoutControls();
  CComPtr<IScanList> ScanList() const;

  // Children.
  QWidget* picTitles_;
  QLabel* lblTitle_[2];
  QTreeWidget* tvTreeView_;
  Spreadsheet* grid_;
  QWidget* imgSplitter_;
  QWidget* picSplitter_;
  QStatusBar* sbStatusBar_;
  QLabel* statusText_;
  int splitterX_ = 0;  // the splitter bar's left edge: the tree's width
  double splitterShare_ = 0;  // the tree's share of the width, kept across resizing
  bool splitterMoving_ = false;

  // State.
  CComPtr<IAcq> acq_;
  bool ready_ = false;
  std::unique_ptr<RowBindings> items_;
  std::map<int, std::set<int>> editedColumns_;  // by row
  int column_ = 1;
  bool trackParent_ = false;
  int autoRangeTime_ = 1000;
  float autoRangeRate_ = 1000.0f;
  QFont font_;
  int colHeaderHeight_ = 20;
  QString toolTipText_ = QStringLiteral("Right-click for more...");
  int displayDevice_ = 0;
  bool statusBar_ = false;
  bool titles_ = false;
  QPointer<QWidget> parentForm_;

  std::unique_ptr<PropertyDialogHost> standardProperties_;
  PropertyDialogHost* propertyHost_ = nullptr;
  std::unique_ptr<ControlDialogFactory> standardDialogs_ = MakeStandardControlDialogs();
  ControlDialogFactory* dialogFactory_ = standardDialogs_.get();
  std::unique_ptr<ControlDialog> openDialogs_[4];  // by ControlDialogKind
  std::unique_ptr<PropertyDialog> properties_;
};

}  // namespace lumetra
