// $$root$$Dlg: the main dialog. Select a device, set up eight channels,
// then show the newest reading of each while readings are enabled.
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
class QTimerEvent;

class CQuendoPeekDataProjectDlg : public QDialog {
  Q_OBJECT

 public:
  // The readings timer, every 55 ms while readings are enabled.
  static constexpr int kReadingsTimer = 200;
  static constexpr int kReadingsPeriodMs = 55;

  explicit CQuendoPeekDataProjectDlg(QWidget* parent = nullptr);
  ~CQuendoPeekDataProjectDlg() override;

  // Creates the system and the acquisition and lists the installed devices.
  void OnInitDialog();
  // OnInitDialog, then the dialog until it closes.
  int DoModal();

  // The button handlers.
  void OnSelect();
  void OnSetup();
  void OnStart();
  void OnStop();
  // One tick of timer `id`; true when the base handler ran.
  bool OnTimer(int id);
  // F1: the object model's help.
  void OnHelp();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void SetupDisplay();
  bool UpdateData(bool saveAndValidate = true);
  QPushButton* Button(int id) const;

  std::map<int, QWidget*> m_controls;
  QTableWidget* m_List = nullptr;
  QComboBox* m_Devices = nullptr;
  QLineEdit* m_RateEdit = nullptr;
  int m_readingsTimer = 0;  // Qt's id of the running readings timer

  // Dialog data.
  float m_ScanRate = 100.0f;

  CComPtr<IVyxSystem> m_pSystem;
  CComPtr<IInstalledDevices> m_pInstalledDevices;
  CComPtr<IDevice> m_pDevice;
  CComPtr<IAcq> m_pAcq;
  CComPtr<IConfig> m_pConfig;
  CComPtr<IScanList> m_pScanList;
  CComPtr<IAnalogInput> m_pAnalogInput;
  CComPtr<IAnalogInputs> m_pAnalogInputs;
};
