// "About Brisel": the explorer's version, the object model's version (read
// from a short-lived system object) and the computer's memory figures.
#pragma once

#include <QString>

#include "dialogs/template_dialog.h"

class QLabel;

namespace explorer {

inline constexpr const char* kBriselVersion = "1.1.0.4";

class CAboutDlg : public TemplateDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  QString briselVersion_;
  QString quendoVersion_;
  QString availableMemory_;
  QString totalMemory_;
  QString memoryLoad_;

 protected:
  bool OnInitDialog() override;

 private:
  void ReadModelVersion();
  QLabel* text(int id) const;
};

}  // namespace explorer
