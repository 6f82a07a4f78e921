// "Available Expansion Locations": what to add to a device (the type of
// expansion, card or module) and where (a base channel, base address or
// counter position, and a module position on it), every list read from the
// device's catalogues, which offer only supported types and free places.
#pragma once

#include <QWidget>

#include "com/com_ptr.h"
#include "dialogs/model_reads.h"
#include "dialogs/template_dialog.h"
#include "quendo/devices.h"

class QComboBox;
class QLabel;

namespace explorer {

// What is added; the values are the dialog's kind codes.
enum class ExpansionKind : LONG { AnalogInput = 0, AnalogOutput = 1, DigitalIO = 2, Counter = 3, Timer = 4 };

// What the dialog answers: IDOK with the item data of the three chosen
// entries (-1 for a list without a selection, 0 for "Empty"), or IDCANCEL.
struct ExpansionLocationChoice {
  int result;
  LONG selType;
  LONG primary;
  LONG secondary;
};

// Runs the dialog for `device`; the caller passes the three values, in this
// order, to the add method of the device's collection for `kind`.
ExpansionLocationChoice RunExpansionLocationsDialog(IDevice* device, ExpansionKind kind, QWidget* parent = nullptr);

class CExpansionLocationsDlg : public TemplateDialog {
 public:
  explicit CExpansionLocationsDlg(QWidget* parent = nullptr);

  CComPtr<IDevice> m_pDevice;
  ExpansionKind m_nKind = ExpansionKind::AnalogInput;
  LONG m_nSelType = -1;
  LONG m_nPrimary = -1;
  LONG m_nSecondary = -1;
  bool m_bNoLocation = false;
  // The chosen place has no module position left: OK is refused as well,
  // rather than answering position 0 of a full place.
  bool noModulePosition_ = false;

  void OnOK();
  void accept() override { OnOK(); }

 protected:
  bool OnInitDialog() override;

 private:
  void OnSelChangeType();
  void OnSelChangePrimary();
  void FillPrimary();
  void FillSecondary();

  QComboBox* typeCombo_;
  QLabel* secondaryLabel_;
  QComboBox* secondaryCombo_;
  QComboBox* primaryCombo_;
};

}  // namespace explorer
