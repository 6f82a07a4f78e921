// The "Auto-Range" dialog: asks for the auto-ranging time in milliseconds
// (100 to 65535), checked with the platform's range message when OK is pressed.
#pragma once

#include <QDialog>

#include "wintypes/wintypes.h"

class QLineEdit;

namespace explorer {

class CAutoRangeDlg : public QDialog {
 public:
  // Control ids of the template, also the objects' names.
  static constexpr int kIntervalEditId = 1174;

  CAutoRangeDlg();

  LONG m_nInterval = 100;

  void accept() override;

 private:
  QLineEdit* intervalEdit_;
};

}  // namespace explorer
