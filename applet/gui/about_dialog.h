// "About vorq": the applet's icon, its version line and OK; reached from the
// inventory's system menu.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace applet::gui {

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent = nullptr);

  QLabel* versionLine() const { return version_; }
  QPushButton* okButton() const { return ok_; }

 private:
  QLabel* version_;
  QPushButton* ok_;
};

}  // namespace applet::gui
