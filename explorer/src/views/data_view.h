// The data view: the window of the data window. It carries out the arm,
// disarm, manual start and manual stop that the scan-list view asks for by
// update hints, watches every armed run (the document keeps the list) with
// a 100 ms timer that writes the newest run's state and scan count into the
// status bar, and once a run has ended fetches every available scan of it
// and shows the scans as rows, one column per entry of that run's scan list.
#pragma once

#include <QTableView>
#include <QTimer>

#include <string>

#include "document/brisel_doc.h"
#include "quendo/scan_list.h"
#include "views/scan_data_model.h"
#include "wintypes/wintypes.h"

class QContextMenuEvent;

namespace explorer {

class ViewFrame;

enum DataViewCommand : UINT {
  ID_DATA_CLEAR_LIST = 32925,
  ID_DATA_FIND_TRIGGER = 32928,
  ID_DATA_HELP = 57670,
};

class CDataView : public QTableView {
 public:
  // `sendToAllViews` delivers a hint to every view of the document, this one
  // included; `frame` is the main frame the status texts go to.
  CDataView(CBriselDoc& doc, CBriselDoc::SendHint sendToAllViews, ViewFrame& frame, QWidget* parent = nullptr);
  ~CDataView() override;

  // The document's update hints (2 to 6, 12, 13 and 2016; the others are ignored).
  void OnUpdate(long hint);
  // Runs a command of the view; no exception leaves it.
  void OnCommand(UINT command);
  // The context menu (menu 297) at `screenPosition`.
  void ShowContextMenu(const QPoint& screenPosition);

  // A run is being watched (the state timer runs).
  bool Watching() const { return stateTimer_.isActive(); }
  const ScanDataModel& Data() const { return model_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Arm();
  void Prepare();
  void Disarm();
  void ManualStart();
  void ManualStop();
  void OnStateTick();
  // The scans of `run`, which has ended, in the list under its own columns.
  void Fetch(const CComPtr<IAcq>& run);
  static QStringList EntryNames(const CComPtr<IScanList>& scanList);
  // Every column as wide as its header and its widest value need.
  void FitColumns();
  void ClearList();
  void FindTrigger();
  void ShowStatus(const std::string& text, LONG scans);
  void SetPaneText(const char* text);

  CBriselDoc& doc_;
  CBriselDoc::SendHint sendToAllViews_;
  ViewFrame& frame_;
  ScanDataModel model_;
  QTimer stateTimer_;
  // The run armed last, while the list shows its columns and awaits its scans.
  CComPtr<IAcq> awaitedRun_;
};

}  // namespace explorer
