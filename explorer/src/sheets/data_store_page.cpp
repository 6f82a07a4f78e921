/*
 * Edits how an acquisition's data is buffered and where it is filed. ReadObject loads the two
 * flags and the file path into members and selects the buffer mode in its combo box, which the
 * exchange does not cover. The check boxes are saved into their members on every click, while
 * OnBrowse writes a chosen file straight to the model and then shows it. WriteObject sends the
 * mode from the combo box and the rest from the members.
 */
#include "sheets/data_store_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "com/ccombstr.h"
#include "com/model_call.h"
#include "sheets/elided_label.h"
#include "ui/display_com_error.h"
#include "ui/services/services.h"

namespace explorer::sheets {

namespace {

struct BufferModeEntry {
  const char* text;
  DataBufferMode mode;
};
constexpr BufferModeEntry kBufferModes[] = {{"DataStore", dbmDataStore}, {"Device", dbmDevice}, {"Driver", dbmDriver}};

// The list's item data when nothing is selected, which the model refuses.
constexpr LONG kNoSelection = -1;
// Applied to the folder part alone; the file name is not counted.
constexpr int kLongestPath = 1024;

// VARIANT_TRUE is -1, not 1, so a check box value has to be translated rather than cast.
VARIANT_BOOL Flag(int value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// Cuts after the last separator of either kind: "d:\runs\a.bin" becomes "d:\runs\" and "a.bin",
// and a bare "a.bin" gets an empty folder. Joining the parts gives back the exact input, which
// WriteObject relies on.
DataFilePath SplitDataFilePath(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  if (cut != std::string::npos) {
    ++cut;
  } else {
    // A drive without directory ("c:name.bin") keeps its drive as the folder.
    cut = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  }
  return {path.substr(0, cut), path.substr(cut)};
}

DataStorePage::DataStorePage() : ModelPage("DataStore", "") {
  ignoreOverruns_ = Place(new QCheckBox(QStringLiteral("Ignore Buffer Over-runs")), QRect(15, 99, 95, 12));
  Place(new QLabel(QStringLiteral("Buffer Mode")), QRect(122, 100, 52, 8));
  bufferMode_ = Place(new QComboBox, QRect(121, 108, 81, 14));
  writeToDisk_ = Place(new QCheckBox(QStringLiteral("Write Data to Disk")), QRect(15, 114, 95, 12));
  Place(new QLabel(QStringLiteral("Path:")), QRect(15, 129, 45, 9));
  path_ = Place(new ElidedLabel, QRect(15, 139, 202, 10));
  Place(new QLabel(QStringLiteral("File Name:")), QRect(14, 152, 45, 8));
  fileName_ = Place(new ElidedLabel, QRect(15, 162, 202, 10));
  browse_ = Place(new QPushButton(QStringLiteral("Browse")), QRect(15, 175, 59, 12));
  browse_->setEnabled(false);
  QObject::connect(ignoreOverruns_, &QCheckBox::clicked, this, [this] {
    if (UpdateData(true)) UserChanged();
  });
  // The exchange must come first, because it brings m_bWriteToDisk up to date before the Browse
  // button is set from it.
  QObject::connect(writeToDisk_, &QCheckBox::clicked, this, [this] {
    if (!UpdateData(true)) return;
    browse_->setEnabled(m_bWriteToDisk != 0);
    UserChanged();
  });
  QObject::connect(bufferMode_, &QComboBox::activated, this, [this] { UserChanged(); });
  QObject::connect(browse_, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { OnBrowse(); }); });
}

void DataStorePage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Check(*ignoreOverruns_, m_bIgnoreOverruns);
  // Both labels are display only, so nothing is read back from them when saving.
  if (!exchange.SaveAndValidate()) {
    fileName_->SetWholeText(QString::fromStdString(m_strDataFileName));
    path_->SetWholeText(QString::fromStdString(m_strDataPath));
  }
  exchange.MaxChars(m_strDataPath, kLongestPath);
  exchange.Check(*writeToDisk_, m_bWriteToDisk);
}

void DataStorePage::ShowFile(const std::string& path) {
  DataFilePath parts = SplitDataFilePath(path);
  m_strDataPath = std::move(parts.folder);
  m_strDataFileName = std::move(parts.fileName);
}

void DataStorePage::ReadObject() {
  bufferMode_->clear();
  for (const BufferModeEntry& entry : kBufferModes) bufferMode_->addItem(entry.text, static_cast<int>(entry.mode));
  DataBufferMode mode{};
  MODEL_CALL(store_, get_BufferMode(&mode));
  // A mode missing from the list gives position -1, which leaves the combo box without a
  // selection.
  bufferMode_->setCurrentIndex(bufferMode_->findData(static_cast<int>(mode)));
  VARIANT_BOOL flag = VARIANT_FALSE;
  MODEL_CALL(store_, get_IgnoreBufferOverruns(&flag));
  m_bIgnoreOverruns = flag != VARIANT_FALSE ? 1 : 0;
  MODEL_CALL(store_, get_WriteDataToFile(&flag));
  m_bWriteToDisk = flag != VARIANT_FALSE ? 1 : 0;
  browse_->setEnabled(m_bWriteToDisk != 0);
  CComBSTR name;
  MODEL_CALL(store_, get_DataFileName(&name));
  ShowFile(name.ToUtf8());
}

void DataStorePage::OnBrowse() {
  CComPtr<IVyxBase> acquisition;
  MODEL_CALL(store_, get_Parent(&acquisition));
  CComBSTR name;
  MODEL_CALL(acquisition, get_Name(&name));
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogRequest::Kind::Save;
  request.title = "Save " + name.ToUtf8() + " Data As";
  request.filter = "Quendo Data Files (*.bin) | *.bin||";
  request.defaultExtension = "bin";
  const std::optional<std::string> chosen = ui::CurrentServices().fileDialog->Run(request);
  // Cancelling the dialog leaves the model, the members and the page untouched.
  if (!chosen) return;
  MODEL_CALL(store_, put_DataFileName(CComBSTR::FromUtf8(*chosen)));
  WroteAtOnce();
  ShowFile(*chosen);
  // Refreshes the check boxes too. Their clicks have already been saved into the members, so ticks
  // not yet applied survive, and the buffer mode choice is outside the exchange.
  UpdateData(false);
  UserChanged();
}

void DataStorePage::WriteObject() {
  const QVariant mode = bufferMode_->currentData();
  MODEL_CALL(store_, put_BufferMode(static_cast<DataBufferMode>(mode.isValid() ? mode.toInt() : kNoSelection)));
  MODEL_CALL(store_, put_IgnoreBufferOverruns(Flag(m_bIgnoreOverruns)));
  MODEL_CALL(store_, put_WriteDataToFile(Flag(m_bWriteToDisk)));
  // The flag has been written by now. The file name is sent only when data goes to disk, so
  // otherwise the model keeps the name it has.
  if (!m_bWriteToDisk) return;
  MODEL_CALL(store_, put_DataFileName(CComBSTR::FromUtf8(m_strDataPath + m_strDataFileName)));
}

}  // namespace explorer::sheets
