// $$root$$Dlg: the main dialog. Select a device, set up eight channels,
// arm, start, and list every scan once the acquisition is complete.
#pragma once

#include <map>

#include <QDialog>

#include <com/com_ptr.h>
#include <quendo/analog_io.h>
#include <quendo/config.h>
#include <quendo/devices.h>
#include <quendo/scan_list.h>
#include <quendo/system.h>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CFetchDatatemplateDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CFetchDatatemplateDlg(QWidget* parent = nullptr);
  ~CFetchDatatemplateDlg() override;

  // Creates the system and the acquisition and lists the installed devices.
  void OnInitDialog();
  // OnInitDialog, then the dialog until it closes.
  int DoModal();

  // The button handlers.
  void OnSelect();
  void OnSetup();
  void OnArm();
  void OnStart();
  void OnFetchData();

  // Whether "Get Acquisition Data" is waiting for the acquisition to end.
  bool IsWaiting() const { return m_bWaiting; }

 protected:
  void reject() override;

 private:
  // Reads (true) the dialog fields into the members, checking them, or
  // writes them back (false); false when a field is refused.
  bool UpdateData(bool saveAndValidate = true);
  QPushButton* Button(int id) const;

  std::map<int, QWidget*> m_controls;
  QTableWidget* m_List = nullptr;
  QComboBox* m_Devices = nullptr;
  QLineEdit* m_ScansEdit = nullptr;
  QLineEdit* m_RateEdit = nullptr;

  // Dialog data.
  long m_DesiredScans = 100;
  float m_ScanRate = 100.0f;

  bool m_bWaiting = false;

  CComPtr<IVyxSystem> m_pSystem;
  CComPtr<IInstalledDevices> m_pInstalledDevices;
  CComPtr<IDevice> m_pDevice;
  CComPtr<IAcq> m_pAcq;
  CComPtr<IConfig> m_pConfig;
  CComPtr<IScanList> m_pScanList;
  CComPtr<IAnalogInput> m_pAnalogInput;
  CComPtr<IAnalogInputs> m_pAnalogInputs;
};
