// $$root$$Dlg: the main dialog of the fetch-data sample.
#include "$$root$$Dlg.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <com/apartment.h>
#include <com/ccombstr.h>
#include <com/class_factory.h>
#include <com/ccomvariant.h>
#include <quendo/acquisition.h>
#include <quendo/catalogues.h>
#include <quendo/channels.h>
#include <quendo/conditions.h>
#include <quendo/data_store.h>

#include "QvnHelpers.h"
#include "resource.h"

namespace {

// The value's type must fit the format, as nothing checks it here. Text beyond 63 characters is
// cut off.
QString Format(const char* format, auto value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text);
}

QString Text(const CComBSTR& text) { return QString::fromStdString(text.ToUtf8()); }

// The wait cursor for the life of a handler step.
struct WaitCursor {
  // Qt stacks override cursors, so each set needs its restore. The destructor provides it on early
  // returns and exceptions too.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

void InsertColumn(QTableWidget* list, int column, const QString& title, int width, Qt::Alignment alignment) {
  list->insertColumn(column);
  auto* header = new QTableWidgetItem(title);
  // The header's alignment also serves as the column's: SetCell reads it back for the cells below.
  header->setTextAlignment(alignment | Qt::AlignVCenter);
  list->setHorizontalHeaderItem(column, header);
  // Never narrower than the title needs: the font may be wider than the template's.
  list->setColumnWidth(column, std::max(width, list->horizontalHeader()->sectionSizeHint(column)));
}

void SetCell(QTableWidget* list, int row, int column, const QString& text) {
  auto* cell = new QTableWidgetItem(text);
  // The column needs its header item by now, so InsertColumn must have run for it.
  const Qt::Alignment alignment =
      Qt::Alignment::fromInt(list->horizontalHeaderItem(column)->textAlignment()) & Qt::AlignHorizontal_Mask;
  cell->setTextAlignment(alignment | Qt::AlignVCenter);
  list->setItem(row, column, cell);
}

}  // namespace

// Builds the controls from the template and wires the buttons. They form a sequence of select,
// setup, arm, start and fetch, in which each handler enables the next button only after its own
// calls have succeeded. The casts rely on the template giving these ids the matching kinds.
CFetchDatatemplateDlg::CFetchDatatemplateDlg(QWidget* parent) : QDialog(parent) {
  m_controls = CreateDialogItems(this, kMainDialogTemplate);
  m_List = static_cast<QTableWidget*>(m_controls.at(IDC_LIST));
  m_Devices = static_cast<QComboBox*>(m_controls.at(IDC_DEVICES));
  m_ScansEdit = static_cast<QLineEdit*>(m_controls.at(IDC_SCANS));
  m_RateEdit = static_cast<QLineEdit*>(m_controls.at(IDC_RATE));
  // reject is virtual, so this reaches the override at the end, which also ends a waiting fetch.
  connect(Button(IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
  connect(Button(IDC_SELECT), &QPushButton::clicked, this, &CFetchDatatemplateDlg::OnSelect);
  connect(Button(IDC_SETUP), &QPushButton::clicked, this, &CFetchDatatemplateDlg::OnSetup);
  connect(Button(IDC_ARM), &QPushButton::clicked, this, &CFetchDatatemplateDlg::OnArm);
  connect(Button(IDC_START), &QPushButton::clicked, this, &CFetchDatatemplateDlg::OnStart);
  connect(Button(IDC_FETCHDATA), &QPushButton::clicked, this, &CFetchDatatemplateDlg::OnFetchData);
  // Shown in the task bar: a window of its own.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  UpdateData(false);
}

// Lets go of the objects obtained from the system before closing the system itself. The handler
// pair keeps a failing Close from throwing out of the destructor; it shows the error box instead.
CFetchDatatemplateDlg::~CFetchDatatemplateDlg() {
  qvnTRY
  m_pScanList.Release();
  m_pAnalogInput.Release();
  m_pAnalogInputs.Release();
  m_pDevice.Release();
  m_pInstalledDevices.Release();
  m_pConfig.Release();
  m_pAcq.Release();
  // Null when initialisation failed before the system was created.
  if (m_pSystem) qvnCALL(m_pSystem, Close());
  m_pSystem.Release();
  qvnCATCH
}

// OnInitDialog reports its own failures and returns normally, so the dialog opens even when the
// system could not be created.
int CFetchDatatemplateDlg::DoModal() {
  OnInitDialog();
  return exec();
}

QPushButton* CFetchDatatemplateDlg::Button(int id) const { return static_cast<QPushButton*>(m_controls.at(id)); }

void CFetchDatatemplateDlg::OnInitDialog() {
  // Column 0 holds the scan number; the channel columns are added from 1 on by OnArm.
  InsertColumn(m_List, 0, "Scan", 40, Qt::AlignHCenter);
  qvnTRY
  CoInitialize(nullptr);
  InstallApartmentPump();
  com::ThrowIfFailed(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid,
                                      reinterpret_cast<void**>(&m_pSystem)));
  qvnCALL(m_pSystem, Add(&m_pAcq));
  qvnCALL(m_pAcq, get_Config(&m_pConfig));

  qvnCALL(m_pAcq, get_InstalledDevices(CComVariant("<Local>"), &m_pInstalledDevices));
  LONG count = 0;
  qvnCALL(m_pInstalledDevices, get_Count(&count));
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IInstalledDevice> device;
    qvnCALL(m_pInstalledDevices, get_Item(i, &device));
    CComBSTR name;
    qvnCALL(device, get_Name(&name));
    // The collection counts from 1 and the combo box from 0; OnSelect adds the 1 back.
    m_Devices->insertItem(static_cast<int>(i - 1), Text(name));
  }
  m_Devices->setCurrentIndex(0);
  qvnCATCH
}

// With false the members go to the edit fields, with true the fields are read into the members.
// Both fields must pass before either member changes, so a refused entry leaves the previous pair
// in force.
bool CFetchDatatemplateDlg::UpdateData(bool saveAndValidate) {
  if (!saveAndValidate) {
    m_ScansEdit->setText(QString::number(m_DesiredScans));
    // Six significant digits: 1000000 appears as 1e+06, which toFloat reads back correctly.
    m_RateEdit->setText(QString::number(m_ScanRate, 'g', 6));
    return true;
  }
  bool ok = false;
  // An empty field, stray characters and a number too large for long all clear ok.
  const long scans = m_ScansEdit->text().trimmed().toLong(&ok);
  if (!ok) {
    QvnInfoBox("Please enter an integer.");
    m_ScansEdit->setFocus();
    return false;
  }
  const float rate = m_RateEdit->text().trimmed().toFloat(&ok);
  if (!ok) {
    QvnInfoBox("Please enter a number.");
    m_RateEdit->setFocus();
    return false;
  }
  // Both limits are themselves accepted.
  if (rate < 0.001f || rate > 1000000.0f) {
    QvnInfoBox("Please enter a number between 0.001 and 1000000.");
    m_RateEdit->setFocus();
    return false;
  }
  m_DesiredScans = scans;
  m_ScanRate = rate;
  return true;
}

void CFetchDatatemplateDlg::OnSelect() {
  qvnTRY
  qvnCALL(m_pInstalledDevices, CreateFromIndex(m_Devices->currentIndex() + 1, &m_pDevice));
  qvnCALL(m_pDevice, get_AnalogInputs(&m_pAnalogInputs));
  // Reached only when both calls succeeded; after a failure the list and the button stay usable
  // for another try. Once made, the choice holds for the life of the dialog.
  m_Devices->setEnabled(false);
  Button(IDC_SELECT)->setEnabled(false);
  Button(IDC_SETUP)->setEnabled(true);
  qvnCATCH
}

void CFetchDatatemplateDlg::OnSetup() {
  qvnTRY
  if (!UpdateData(true)) return;
  // UpdateData has just stored checked values in both members; a refused entry returned before the
  // configuration was touched.
  qvnCALL(m_pConfig, put_ScanCount(m_DesiredScans));
  qvnCALL(m_pConfig, put_ScanRate(m_ScanRate));

  for (int k = 0; k < 8; ++k) {
    CComPtr<IAvailableBaseChannels> available;
    // The list is fetched anew on each pass and its first entry taken, so a pass sees the list as
    // the previous Add left it.
    qvnCALL(m_pDevice, get_AvailableBaseChannels(&available));
    CComPtr<IBaseChannel> first;
    qvnCALL(available, get_Item(1, &first));
    DeviceBaseChannel baseChannel{};
    qvnCALL(first, get_BaseChannel(&baseChannel));
    qvnCALL(m_pAnalogInputs, Add(aitDirect, baseChannel, CComVariant(static_cast<LONG>(dmpPosition0)), &m_pAnalogInput));
    CComPtr<IInputChannels> channels;
    qvnCALL(m_pAnalogInput, get_Channels(&channels));
    CComPtr<IInputChannel> channel;
    qvnCALL(channels, get_Item(1, &channel));
    char name[16];
    // k stays below 8, so the fixed 0 gives two digits, "Channel 00" to "Channel 07", and 11 bytes
    // with the terminator fit the buffer.
    std::snprintf(name, sizeof name, "Channel 0%d", k);
    qvnCALL(channel, put_Name(CComBSTR::FromUtf8(name)));
    qvnCALL(channel, AddToScanList());
  }

  CComPtr<IStarts> starts;
  qvnCALL(m_pAcq, get_Starts(&starts));
  CComPtr<IStart> start;
  // The manual start leaves the beginning to OnStart; the stop selected below goes by the scan
  // count.
  qvnCALL(starts, get_ItemByType(sttManual, &start));
  qvnCALL(start, UseAsAcqStart());
  CComPtr<IStops> stops;
  qvnCALL(m_pAcq, get_Stops(&stops));
  CComPtr<IStop> stop;
  qvnCALL(stops, get_ItemByType(sptScanCount, &stop));
  qvnCALL(stop, UseAsAcqStop());

  Button(IDC_SETUP)->setEnabled(false);
  Button(IDC_ARM)->setEnabled(true);
  qvnCATCH
}

// Rebuilds the table's columns from the scan list and then arms the acquisition. OnFetchData uses
// the same scan list for its channel count, which keeps the values and the columns in step.
void CFetchDatatemplateDlg::OnArm() {
  qvnTRY
  m_pScanList.Release();
  qvnCALL(m_pConfig, get_ScanList(&m_pScanList));
  m_List->setRowCount(0);
  // Keeps the "Scan" column and drops the channel columns of an earlier run, which would otherwise
  // pile up.
  m_List->setColumnCount(1);
  LONG count = 0;
  qvnCALL(m_pScanList, get_Count(&count));
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IScannable> entry;
    qvnCALL(m_pScanList, get_Item(i, &entry));
    CComBSTR name;
    qvnCALL(entry, get_Name(&name));
    // Entry i lands in column i, because the list counts from 1 and column 0 is taken.
    InsertColumn(m_List, static_cast<int>(i), Text(name), 64, Qt::AlignRight);
  }
  qvnCALL(m_pAcq, Arm());
  Button(IDC_ARM)->setEnabled(false);
  Button(IDC_START)->setEnabled(true);
  qvnCATCH
}

void CFetchDatatemplateDlg::OnStart() {
  qvnTRY
  qvnCALL(m_pAcq, Start());
  // A failed Start() jumps past these lines, so the button remains available for another attempt.
  Button(IDC_START)->setEnabled(false);
  Button(IDC_FETCHDATA)->setEnabled(true);
  qvnCATCH
}

// Waits for the acquisition to complete, copies its scans into the table and removes the inputs so
// that a new setup can follow. The button is disabled first because the wait serves GUI events,
// and a second click would enter this handler again.
void CFetchDatatemplateDlg::OnFetchData() {
  qvnTRY
  Button(IDC_FETCHDATA)->setEnabled(false);
  LONG channelCount = 0;
  qvnCALL(m_pScanList, get_Count(&channelCount));
  if (channelCount == 0) {
    QvnInfoBox("Error: No channel in the scan list!");
    return;
  }
  AcqCompletionStatus status{};
  qvnCALL(m_pAcq, get_CompletionStatus(&status));
  if (status == acsAborted || status == acsUserAborted) {
    QvnInfoBox("Acquisition aborted!");
    return;
  }

  WaitCursor waitCursor;
  // The wait ends when the acquisition completes, when it aborts, and when
  // the program closes meanwhile.
  m_bWaiting = true;
  // Clears the flag on every way out, returns and exceptions included; reject depends on it to
  // know whether a wait is in progress.
  struct WaitFlag {
    bool& flag;
    ~WaitFlag() { flag = false; }
  } waitFlag{m_bWaiting};
  for (;;) {
    // The status is read before any message is taken, so an acquisition that is already complete
    // goes straight on.
    qvnCALL(m_pAcq, get_CompletionStatus(&status));
    if (status == acsComplete) break;
    if (status == acsAborted || status == acsUserAborted) {
      QvnInfoBox("Acquisition aborted!");
      return;
    }
    // False follows the quit message posted by reject; the handler then leaves without fetching.
    if (!DoEvents()) return;
  }

  CComPtr<IDataStore> dataStore;
  qvnCALL(m_pAcq, get_DataStore(&dataStore));
  SAFEARRAY* data = nullptr;
  LONG returnedScans = 0;
  // The returned array has to be destroyed here, which is why each branch below does so before
  // leaving.
  qvnCALL(dataStore, FetchData(&data, CComVariant(static_cast<LONG>(m_DesiredScans)), &returnedScans));
  if (data) {
    float* values = nullptr;
    if (FAILED(SafeArrayAccessData(data, reinterpret_cast<void**>(&values)))) {
      // Access failed, so there is no lock to undo before destroying the array.
      SafeArrayDestroy(data);
      QvnInfoBox("No data available!");
      return;
    }
    if (returnedScans < 1) {
      // Unaccess comes first, because SafeArrayDestroy refuses an array that is still locked.
      SafeArrayUnaccessData(data);
      SafeArrayDestroy(data);
      QvnInfoBox("Empty array!");
      return;
    }
    for (LONG s = 0; s < returnedScans; ++s) {
      const int row = static_cast<int>(s);
      m_List->insertRow(row);
      SetCell(m_List, row, 0, Format("%5d", static_cast<int>(s)));
      for (LONG c = 0; c < channelCount; ++c) {
        // Values lie scan by scan: with 8 channels, channel 3 of scan 2 is values[2 * 8 + 3],
        // element 19, and goes to row 2, column 4.
        SetCell(m_List, row, static_cast<int>(c + 1), Format("%2.5f", static_cast<double>(values[s * channelCount + c])));
      }
      m_List->viewport()->update();
    }
    SafeArrayUnaccessData(data);
    SafeArrayDestroy(data);
  }

  // The next setup starts again from channel 0.
  qvnCALL(m_pAnalogInputs, RemoveAll());
  // Setup comes next rather than arming, since the inputs have just been removed and must be added
  // again.
  Button(IDC_SETUP)->setEnabled(true);
  qvnCATCH
}

// During a wait this runs inside OnFetchData's DoEvents call, with that handler still on the
// stack. The quit message makes DoEvents answer false, so the handler returns, and only then can
// exec return to DoModal.
void CFetchDatatemplateDlg::reject() {
  // A waiting "Get Acquisition Data" ends first; the dialog closes after.
  if (m_bWaiting) PostQuitMessage(0);
  QDialog::reject();
}
