// $$root$$Dlg: the main dialog of the peek-data sample.
#include "$$root$$Dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimerEvent>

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

// The value goes through C varargs, so its type must match the format. Output beyond 63 characters
// is cut off; the largest float under "%4.6f" needs 39 digits, a point and 6 decimals, 47
// characters with a sign, and fits.
QString Format(const char* format, auto value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text);
}

QString Text(const CComBSTR& text) { return QString::fromStdString(text.ToUtf8()); }

// The alignment stored on the header item is also the column's setting for its cells: SetCell
// reads it back from there.
void InsertColumn(QTableWidget* list, int column, const QString& title, int width, Qt::Alignment alignment) {
  list->insertColumn(column);
  auto* header = new QTableWidgetItem(title);
  header->setTextAlignment(alignment | Qt::AlignVCenter);
  list->setHorizontalHeaderItem(column, header);
  // Never narrower than the title needs: the font may be wider than the template's.
  list->setColumnWidth(column, std::max(width, list->horizontalHeader()->sectionSizeHint(column)));
}

// The row must exist and the column must have come from InsertColumn, because the header item is
// dereferenced unchecked. The table owns its items and deletes the one being replaced, so each
// timer tick can simply set a new cell.
void SetCell(QTableWidget* list, int row, int column, const QString& text) {
  auto* cell = new QTableWidgetItem(text);
  const Qt::Alignment alignment =
      Qt::Alignment::fromInt(list->horizontalHeaderItem(column)->textAlignment()) & Qt::AlignHorizontal_Mask;
  cell->setTextAlignment(alignment | Qt::AlignVCenter);
  list->setItem(row, column, cell);
}

}  // namespace

// The controls have to be created first, since everything after looks them up by id. A missing id
// makes at() throw, and the static casts rely on the template giving each id the matching kind of
// widget.
CQuendoPeekDataProjectDlg::CQuendoPeekDataProjectDlg(QWidget* parent) : QDialog(parent) {
  m_controls = CreateDialogItems(this, kMainDialogTemplate);
  m_List = static_cast<QTableWidget*>(m_controls.at(IDC_LIST));
  m_Devices = static_cast<QComboBox*>(m_controls.at(IDC_DEVICES));
  m_RateEdit = static_cast<QLineEdit*>(m_controls.at(IDC_RATE));
  connect(Button(IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
  connect(Button(IDC_SELECT), &QPushButton::clicked, this, &CQuendoPeekDataProjectDlg::OnSelect);
  connect(Button(IDC_SETUP), &QPushButton::clicked, this, &CQuendoPeekDataProjectDlg::OnSetup);
  connect(Button(IDC_START), &QPushButton::clicked, this, &CQuendoPeekDataProjectDlg::OnStart);
  connect(Button(IDC_STOP), &QPushButton::clicked, this, &CQuendoPeekDataProjectDlg::OnStop);
  connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, &CQuendoPeekDataProjectDlg::OnHelp);
  // Shown in the task bar: a window of its own.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  UpdateData(false);
}

// The objects obtained from the system are released before it is closed, and the system pointer
// goes last. The try block keeps a failing Close from throwing out of the destructor, which would
// end the program.
CQuendoPeekDataProjectDlg::~CQuendoPeekDataProjectDlg() {
  qvnTRY
  m_pScanList.Release();
  m_pAnalogInput.Release();
  m_pAnalogInputs.Release();
  m_pDevice.Release();
  m_pInstalledDevices.Release();
  m_pConfig.Release();
  m_pAcq.Release();
  // Null when OnInitDialog failed before the system was created.
  if (m_pSystem) qvnCALL(m_pSystem, Close());
  m_pSystem.Release();
  qvnCATCH
}

// OnInitDialog handles its own failures, so the dialog still opens after one, though without a
// usable device list.
int CQuendoPeekDataProjectDlg::DoModal() {
  OnInitDialog();
  return exec();
}

QPushButton* CQuendoPeekDataProjectDlg::Button(int id) const { return static_cast<QPushButton*>(m_controls.at(id)); }

// The columns are added outside the try block, so the table has its headers even when the object
// model cannot be created.
void CQuendoPeekDataProjectDlg::OnInitDialog() {
  InsertColumn(m_List, 0, "Channel", 100, Qt::AlignHCenter);
  InsertColumn(m_List, 1, "Reading", 100, Qt::AlignRight);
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
  // The collection counts from 1 and the combo box from 0: device 1 becomes entry 0, and OnSelect
  // adds the 1 back.
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IInstalledDevice> device;
    qvnCALL(m_pInstalledDevices, get_Item(i, &device));
    CComBSTR name;
    qvnCALL(device, get_Name(&name));
    m_Devices->insertItem(static_cast<int>(i - 1), Text(name));
  }
  m_Devices->setCurrentIndex(0);
  qvnCATCH
}

// The member is assigned only after both checks pass, so a refused entry leaves the previous rate
// in place and puts the focus back in the field.
bool CQuendoPeekDataProjectDlg::UpdateData(bool saveAndValidate) {
  if (!saveAndValidate) {
    m_RateEdit->setText(QString::number(m_ScanRate, 'g', 6));
    return true;
  }
  bool ok = false;
  // Empty text also fails the conversion and gets the "enter a number" box.
  const float rate = m_RateEdit->text().trimmed().toFloat(&ok);
  if (!ok) {
    QvnInfoBox("Please enter a number.");
    m_RateEdit->setFocus();
    return false;
  }
  if (rate < 0.001f || rate > 1000000.0f) {
    QvnInfoBox("Please enter a number between 0.001 and 1000000.");
    m_RateEdit->setFocus();
    return false;
  }
  m_ScanRate = rate;
  return true;
}

// The controls change only after both calls succeed, so a failure leaves the device list and its
// button usable for another try. Success locks the choice for the life of the dialog.
void CQuendoPeekDataProjectDlg::OnSelect() {
  qvnTRY
  qvnCALL(m_pInstalledDevices, CreateFromIndex(m_Devices->currentIndex() + 1, &m_pDevice));
  qvnCALL(m_pDevice, get_AnalogInputs(&m_pAnalogInputs));
  m_Devices->setEnabled(false);
  Button(IDC_SELECT)->setEnabled(false);
  Button(IDC_SETUP)->setEnabled(true);
  qvnCATCH
}

// The rate is checked before anything is configured, so a refused entry changes nothing in the
// acquisition. SetupDisplay runs last and disables the Setup button, which keeps the channels from
// being added a second time.
void CQuendoPeekDataProjectDlg::OnSetup() {
  qvnTRY
  if (!UpdateData(true)) return;
  qvnCALL(m_pConfig, put_ScanRate(m_ScanRate));

  // The available channels are asked for again in each pass and the first one is taken, so the
  // choice follows what the device offers at that moment.
  for (int k = 0; k < 8; ++k) {
    CComPtr<IAvailableBaseChannels> available;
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
    // The literal 0 gives two digits because k stays below 10: the names run from "Channel 00" to
    // "Channel 07", 10 characters plus the terminator.
    std::snprintf(name, sizeof name, "Channel 0%d", k);
    qvnCALL(channel, put_Name(CComBSTR::FromUtf8(name)));
    // SetupDisplay builds its rows from the scan list, so a channel left out of it would get no
    // row.
    qvnCALL(channel, AddToScanList());
  }

  // The manual start type goes with the explicit Start call that OnStart makes after arming.
  CComPtr<IStarts> starts;
  qvnCALL(m_pAcq, get_Starts(&starts));
  CComPtr<IStart> start;
  qvnCALL(starts, get_ItemByType(sttManual, &start));
  qvnCALL(start, UseAsAcqStart());
  CComPtr<IStops> stops;
  qvnCALL(m_pAcq, get_Stops(&stops));
  CComPtr<IStop> stop;
  qvnCALL(stops, get_ItemByType(sptManual, &stop));
  qvnCALL(stop, UseAsAcqStop());

  CComPtr<IDataStore> dataStore;
  qvnCALL(m_pAcq, get_DataStore(&dataStore));
  // OnTimer reads this store only through PeekData. Both options are set before SetupDisplay saves
  // the acquisition.
  qvnCALL(dataStore, put_IgnoreBufferOverruns(VARIANT_TRUE));
  qvnCALL(dataStore, put_PeekNewest(VARIANT_TRUE));
  SetupDisplay();
  qvnCATCH
}

// Has no try block of its own: a failing call throws to the handler in OnSetup, before the buttons
// at the end change.
void CQuendoPeekDataProjectDlg::SetupDisplay() {
  LONG index = 0;
  qvnCALL(m_pAcq, get_Index(&index));
  CComBSTR fileName;
  qvnCALL(m_pAcq, get_Name(&fileName));
  fileName.Append(u".xml");
  qvnCALL(m_pSystem, SaveAcq(index, fileName));

  // Setup can be pressed again after a failed attempt, so the pointer and the rows of the earlier
  // one are dropped first.
  m_pScanList.Release();
  qvnCALL(m_pConfig, get_ScanList(&m_pScanList));
  m_List->setRowCount(0);
  m_List->setShowGrid(true);
  LONG count = 0;
  qvnCALL(m_pScanList, get_Count(&count));
  // Scan list entry i goes to row i - 1. OnTimer depends on this order when it writes value i,
  // counted from 0, into row i.
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IScannable> entry;
    qvnCALL(m_pScanList, get_Item(i, &entry));
    CComBSTR name;
    qvnCALL(entry, get_Name(&name));
    m_List->insertRow(static_cast<int>(i - 1));
    SetCell(m_List, static_cast<int>(i - 1), 0, Text(name));
  }
  Button(IDC_SETUP)->setEnabled(false);
  m_RateEdit->setEnabled(false);
  Button(IDC_START)->setEnabled(true);
}

// The timer starts only once arming and starting have both succeeded, and the check on its id
// prevents a second one.
void CQuendoPeekDataProjectDlg::OnStart() {
  qvnTRY
  qvnCALL(m_pAcq, Arm());
  qvnCALL(m_pAcq, Start());
  if (!m_readingsTimer) m_readingsTimer = startTimer(kReadingsPeriodMs);
  Button(IDC_START)->setEnabled(false);
  Button(IDC_STOP)->setEnabled(true);
  qvnCATCH
}

void CQuendoPeekDataProjectDlg::OnStop() {
  qvnTRY
  qvnCALL(m_pAcq, Disarm());
  // Zeroing the id along with the kill lets OnStart create a new timer and makes timerEvent ignore
  // the old id.
  if (m_readingsTimer) killTimer(std::exchange(m_readingsTimer, 0));
  Button(IDC_START)->setEnabled(true);
  Button(IDC_STOP)->setEnabled(false);
  qvnCATCH
}

// Qt assigns its own timer id, so that is compared here and translated to the fixed
// kReadingsTimer. Other timers belong to the base class.
void CQuendoPeekDataProjectDlg::timerEvent(QTimerEvent* event) {
  if (m_readingsTimer && event->timerId() == m_readingsTimer) {
    OnTimer(kReadingsTimer);
  } else {
    QDialog::timerEvent(event);
  }
}

// Returns false only when no scan is available yet. A failing call is shown by the handler and
// still ends in true; timerEvent ignores the result.
bool CQuendoPeekDataProjectDlg::OnTimer(int /*id*/) {
  qvnTRY
  CComPtr<IDataStore> dataStore;
  qvnCALL(m_pAcq, get_DataStore(&dataStore));
  DOUBLE available = 0;
  qvnCALL(dataStore, get_AvailableScans(&available));
  if (available == 0) return false;

  // Read before the array comes: a failing call then leaves none behind.
  LONG count = 0;
  qvnCALL(m_pScanList, get_Count(&count));
  SAFEARRAY* data = nullptr;
  LONG returnedScans = 0;
  // Asks for one scan. The array returned belongs to this function, which destroys it below
  // whether or not it could be read.
  qvnCALL(dataStore, PeekData(&data, CComVariant(static_cast<LONG>(1)), &returnedScans));
  if (data) {
    float* values = nullptr;
    if (returnedScans >= 1 && SUCCEEDED(SafeArrayAccessData(data, reinterpret_cast<void**>(&values)))) {
      // The scan holds one float per scan list entry, so eight channels fill rows 0 to 7.
      for (LONG i = 0; i < count; ++i) {
        SetCell(m_List, static_cast<int>(i), 1, Format("%4.6f", static_cast<double>(values[i])));
      }
      // A SAFEARRAY stays locked while its data is accessed, and SafeArrayDestroy refuses a locked
      // array.
      SafeArrayUnaccessData(data);
    }
    SafeArrayDestroy(data);
  }
  qvnCATCH
  return true;  // the dialog's own timer handling has nothing more to do
}

// An empty variable counts as unset. With the root "/opt/quendo" the path becomes
// "/opt/quendo/Help/Quendo.chm".
void CQuendoPeekDataProjectDlg::OnHelp() {
  // The help root is a setting; the help file lies in its Help folder.
  const char* root = std::getenv("QUENDO_HELP_ROOT");
  const std::string path = std::string(root && *root ? root : "/usr/share/doc/quendo") + "/Help/Quendo.chm";
  QvnShellOpen("hh.exe", path);
}
