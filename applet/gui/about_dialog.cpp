/*
 * Builds the fixed-size About dialog: the constructor places the icon, the version line and the OK
 * button in dialog units, and OK closes the dialog through accept(). The labels and the button are
 * children of the dialog, so Qt deletes them with it.
 */
#include "about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "applet_pictures.h"
#include "ui/dialog_units.h"

namespace applet::gui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About vorq"));
  setWindowIcon(appletIcon());
  setFixedSize(ui::MapDialogRect(QRect(0, 0, 180, 55)).size());
  auto* icon = new QLabel(this);
  icon->setObjectName("icon");
  icon->setPixmap(appletIcon().pixmap(32, 32));
  icon->setGeometry(ui::MapDialogRect(QRect(11, 17, 20, 20)));
  version_ = new QLabel(QStringLiteral("vorq Version 4.0"), this);
  version_->setObjectName("version");
  version_->setGeometry(ui::MapDialogRect(QRect(40, 10, 119, 8)));
  ok_ = new QPushButton(QStringLiteral("&OK"), this);
  ok_->setObjectName("ok");
  // The default button also answers Enter.
  ok_->setDefault(true);
  ok_->setGeometry(ui::MapDialogRect(QRect(141, 34, 32, 14)));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace applet::gui
