// The data view's table: the scans of the last fetch, held as the array the
// data store handed out (locked while held), one row per scan and one column
// per scan-list entry after the row number. Texts are made when asked for,
// so a fetch of many thousands of scans costs no work per row.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <vector>

#include "com/safe_array.h"

namespace explorer {

class ScanDataModel : public QAbstractTableModel {
 public:
  // Row r, column c (from 1) shows element r x channels + c - 1.
  static QString ValueText(float value);
  static QString RowNumberText(int row);

  // The entry names of columns 1 on (none: only the "#" column).
  void SetEntryColumns(const QStringList& names);
  const QStringList& EntryColumns() const { return entryNames_; }
  // Takes the array of a fetch of `scans` scans of `channels` values each.
  // A held array that is not one of 32-bit floats throws com::ComError.
  void Hold(com::SafeArray data, LONG channels, LONG scans);
  // Lets the held array go; the rows stay but show nothing.
  void Release();
  // Shows `rows` rows of what is held (0 clears the list; the array stays).
  void SetRowCount(int rows);
  bool HoldsData() const { return access_ != nullptr; }
  // The rows whose texts in `column` are the widest: the last row for the
  // row numbers, the rows of the smallest and the largest value for an
  // entry (a value's text grows with its digits and its sign).
  std::vector<int> WidestRows(int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList entryNames_;
  com::SafeArray m_psaData;
  std::unique_ptr<com::SafeArrayAccess<float>> access_;  // m_pData: the locked elements
  LONG m_nChannels = 0;
  int rows_ = 0;
};

}  // namespace explorer
