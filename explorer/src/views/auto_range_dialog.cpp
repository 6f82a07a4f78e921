/*
 * Builds a fixed-size dialog from template coordinates and moves one number between its edit box
 * and m_nInterval. The constructor writes the member into the box; accept reads it back and checks
 * it, and closes the dialog only when both succeed.
 */
#include "views/auto_range_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/data_exchange.h"
#include "ui/dialog_units.h"

namespace explorer {

namespace {

constexpr LONG kShortestInterval = 100;
constexpr LONG kLongestInterval = 65535;

template <class Control>
Control* PlaceOn(QDialog& dialog, Control* control, const char* name, const QRect& dialogUnits) {
  // The dialog becomes the owner and deletes the control, so the constructor's bare new needs no
  // delete.
  control->setParent(&dialog);
  control->setObjectName(name);
  control->setGeometry(ui::MapDialogRect(dialogUnits, ui::BaseUnitsOf(dialog)));
  return control;
}

}  // namespace

CAutoRangeDlg::CAutoRangeDlg() {
  setWindowTitle("Auto-Range");
  setFixedSize(ui::MapDialogSize(QSize(186, 62), ui::BaseUnitsOf(*this)));
  auto* prompt = PlaceOn(*this, new QLabel("Enter, in milliseconds, the desired auto-ranging time interval."),
                         "prompt", QRect(7, 7, 120, 24));
  prompt->setWordWrap(true);
  intervalEdit_ = PlaceOn(*this, new QLineEdit, "1174", QRect(7, 36, 60, 14));
  auto* ok = PlaceOn(*this, new QPushButton("OK"), "1", QRect(129, 7, 50, 14));
  auto* cancel = PlaceOn(*this, new QPushButton("Cancel"), "2", QRect(129, 24, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CAutoRangeDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CAutoRangeDlg::reject);
  // This fills the box once, with the member's initial 100; assigning m_nInterval after
  // construction does not change what the box shows.
  ui::DataExchange exchange(false);
  exchange.Text(*intervalEdit_, m_nInterval);
}

void CAutoRangeDlg::accept() {
  ui::DataExchange exchange(true);
  try {
    exchange.Text(*intervalEdit_, m_nInterval);
    // The member is already overwritten when this check fails, so its value counts only after an
    // accepted dialog.
    exchange.MinMax(m_nInterval, kShortestInterval, kLongestInterval);
  } catch (const ui::DataExchangeFailed&) {
    return;  // the message has been shown; the dialog stays open
  }
  QDialog::accept();
}

}  // namespace explorer
