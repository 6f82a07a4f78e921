/*
 * Feeds a Qt table from an array of 32-bit floats stored scan after scan. Hold takes the array and
 * opens access to it; data and WidestRows then read elements in place through a computed index,
 * checked against the array's size. Names, row count and array are set by separate calls, so the
 * reading methods allow for a missing array. Each of those calls runs inside a model reset, which
 * makes attached views read everything again.
 */
#include "views/scan_data_model.h"

#include <cstdio>

#include "com/com_error.h"

namespace explorer {

QString ScanDataModel::ValueText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.5f", static_cast<double>(value));
  return QString::fromLatin1(text);
}

QString ScanDataModel::RowNumberText(int row) { return QString::number(row); }

void ScanDataModel::SetEntryColumns(const QStringList& names) {
  beginResetModel();
  entryNames_ = names;
  endResetModel();
}

void ScanDataModel::Hold(com::SafeArray data, LONG channels, LONG scans) {
  beginResetModel();
  // The old access object goes before the array it was made on is replaced, because it must not
  // outlive that array.
  access_.reset();
  m_psaData = std::move(data);
  m_nChannels = channels;
  rows_ = 0;
  if (m_psaData) {
    access_ = std::make_unique<com::SafeArrayAccess<float>>(m_psaData.Get());
    if (!*access_) {
      const HRESULT failure = access_->Result();
      access_.reset();
      // The reset has to be closed before the throw, or attached views would be left in the middle
      // of it. The model is then empty: rows_ is 0 and access_ is null.
      endResetModel();
      throw com::ComError(failure);
    }
    rows_ = static_cast<int>(scans);
  }
  endResetModel();
}

void ScanDataModel::Release() {
  beginResetModel();
  access_.reset();
  m_psaData = com::SafeArray();
  endResetModel();
}

void ScanDataModel::SetRowCount(int rows) {
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

// One pass keeps the rows of the smallest and largest value so far, -1 meaning none yet. The
// strict comparisons keep the first of equal values, so a constant column returns its first row
// twice.
std::vector<int> ScanDataModel::WidestRows(int column) const {
  if (rows_ == 0) return {};
  if (column == 0) return {rows_ - 1};
  if (!access_ || column > m_nChannels) return {};
  int smallest = -1;
  int largest = -1;
  const std::size_t channels = static_cast<std::size_t>(m_nChannels);
  const std::size_t offset = static_cast<std::size_t>(column) - 1;
  for (int row = 0; row < rows_; ++row) {
    const std::size_t element = static_cast<std::size_t>(row) * channels + offset;
    if (element >= access_->size()) break;
    const float value = (*access_)[element];
    if (smallest < 0 || value < (*access_)[static_cast<std::size_t>(smallest) * channels + offset]) smallest = row;
    if (largest < 0 || value > (*access_)[static_cast<std::size_t>(largest) * channels + offset]) largest = row;
  }
  if (smallest < 0) return {};
  return {smallest, largest};
}

int ScanDataModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ScanDataModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 1 + static_cast<int>(entryNames_.size());
}

QVariant ScanDataModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(index.column() == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole || !access_) return {};
  if (index.column() == 0) return RowNumberText(index.row());
  // With 3 channels, row 4 and column 2 give element 4 x 3 + 2 - 1 = 13. SetRowCount can ask for
  // more rows than the array fills; their value cells stay blank.
  const std::size_t element =
      static_cast<std::size_t>(index.row()) * static_cast<std::size_t>(m_nChannels) + index.column() - 1;
  if (element >= access_->size()) return {};
  return ValueText((*access_)[element]);
}

QVariant ScanDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(section == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  if (section == 0) return QStringLiteral("#");
  return section - 1 < entryNames_.size() ? entryNames_[section - 1] : QVariant();
}

}  // namespace explorer
