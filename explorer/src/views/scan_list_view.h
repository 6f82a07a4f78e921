// The scan-list view: the right-hand pane of the configuration window, one
// row per entry of the current acquisition's scan list. Its commands delete
// entries, run the readings column, auto-range and sort through the
// scan-list utility library, and ask the data view (by update hints) to arm,
// disarm, start and stop the acquisition.
#pragma once

#include <QIcon>
#include <QTableWidget>
#include <QTimer>

#include <string>
#include <vector>

#include "document/brisel_doc.h"
#include "views/readings_acquisition.h"
#include "wintypes/wintypes.h"

class QContextMenuEvent;

namespace explorer {

class EntryPropertySheet;

class CBriselView : public QTableWidget {
 public:
  // Creates the columns and the row images. `sendToAllViews` delivers a
  // hint to every view of the document, this one included.
  CBriselView(CBriselDoc& doc, CBriselDoc::SendHint sendToAllViews, QWidget* parent = nullptr);
  ~CBriselView() override;

  // The document's update hints (1, 2, 3, 4, 7 and 8; the others are ignored).
  void OnUpdate(long hint);
  // Runs a command of the view's menu; no exception leaves it.
  void OnCommand(UINT command);
  // The Data menu's readings items, routed to this view.
  bool IsCommandEnabled(UINT command) const;
  // The context menu at `screenPosition`.
  void ShowContextMenu(const QPoint& screenPosition);

  // Where the Properties command opens an entry's sheet; none: no sheet.
  void SetEntryPropertySheet(EntryPropertySheet* sheet) { entrySheet_ = sheet; }

  bool Readings() const { return m_bReadings; }
  bool Armed() const { return m_bArmed; }
  // The readings timer runs.
  bool ReadingsTimerActive() const { return readingsTimer_.isActive(); }
  // The row image of each image index (bitmaps 190 to 210).
  const std::vector<QIcon>& RowImages() const { return m_pImageList; }
  // The image index of a row.
  int RowImageIndex(int row) const;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Refill();
  // Every column as wide as its header and its cells need.
  void FitColumns();
  void ReadingsOn();
  void ReadingsOff();
  void OnReadingsTick();
  void DeleteAll();
  void DeleteItem();
  void Arm();
  void Disarm();
  void ManualStart();
  void ManualStop();
  void Help();
  void AutoRangeItem();
  void AutoRangeScanList();
  void AutoRange(bool wholeList);
  void Sort();
  void Properties();

  // The first selected row, or -1.
  int SelectedRow() const;
  void PutText(int row, int column, const std::string& text);

  struct CommandEntry {
    UINT command;
    void (CBriselView::*handler)();
  };
  static const CommandEntry kCommands[];

  CBriselDoc& doc_;
  CBriselDoc::SendHint sendToAllViews_;
  EntryPropertySheet* entrySheet_ = nullptr;
  std::vector<QIcon> m_pImageList;
  bool m_bReadings = false;
  bool m_bArmed = false;
  ReadingsAcquisition readings_;
  QTimer readingsTimer_;
};

}  // namespace explorer
