/*
 * Builds fixed-size modal dialogs from coordinates given in dialog units. The constructor measures
 * the base units once, from the dialog itself, and window size and control rectangles are
 * converted through that stored value, so they stay in proportion.
 */
#include "dialogs/template_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>

#include "ui/bitmap_resources.h"
#include "ui/services/services.h"

namespace explorer {

TemplateDialog::TemplateDialog(const std::string& caption, QSize dialogUnits, QWidget* parent)
    : QDialog(parent), base_(ui::BaseUnitsOf(*this)) {
  setWindowTitle(QString::fromStdString(caption));
  setFixedSize(ui::MapDialogSize(dialogUnits, base_));
  setModal(true);
}

int TemplateDialog::DoModal() {
  if (!OnInitDialog()) return ui::IDCANCEL;
  return ui::CurrentServices().dialogRunner->Run(*this);
}

void TemplateDialog::PlaceGroup(const char* title, const QRect& dialogUnits) {
  auto* group = new QGroupBox(QString::fromUtf8(title), this);
  group->setGeometry(ui::MapDialogRect(dialogUnits, base_));
  group->lower();  // behind the controls it frames
}

QLabel* TemplateDialog::PlacePicture(UINT bitmapId, const QRect& dialogUnits, int id) {
  auto* picture = Place(new QLabel, dialogUnits, id);
  picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  picture->setAlignment(Qt::AlignCenter);
  // With no image the label keeps its frame, place and id and shows nothing.
  if (const auto image = ui::LoadBitmap(bitmapId, true)) picture->setPixmap(QPixmap::fromImage(*image));
  return picture;
}

}  // namespace explorer
