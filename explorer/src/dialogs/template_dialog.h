// A modal dialog laid out as its resource template draws it: a fixed size and
// controls placed in dialog units, converted through the dialog's own font
// (the templates' "MS Sans Serif" is not here). Each control is
// named after its control id, so tests find it as a user would see it.
// DoModal initialises the dialog first (its lists are read from the model
// there) and runs it through the current dialog runner only when the
// initialisation did not end it.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

#include <string>

#include "ui/dialog_units.h"
#include "wintypes/wintypes.h"

class QLabel;

namespace explorer {

class TemplateDialog : public QDialog {
 public:
  TemplateDialog(const std::string& caption, QSize dialogUnits, QWidget* parent);

  // IDOK or IDCANCEL.
  int DoModal();

  // Places `control` at a rectangle of dialog units and names it `id`.
  template <class Control>
  Control* Place(Control* control, const QRect& dialogUnits, int id) {
    control->setParent(this);
    control->setGeometry(ui::MapDialogRect(dialogUnits, base_));
    control->setObjectName(QString::number(id));
    return control;
  }
  // A group box's frame and title; it has no id of its own.
  void PlaceGroup(const char* title, const QRect& dialogUnits);
  // The sunken, centred picture of a bitmap resource.
  QLabel* PlacePicture(UINT bitmapId, const QRect& dialogUnits, int id);

 protected:
  // Runs before the dialog shows; false ends it with Cancel at once.
  virtual bool OnInitDialog() { return true; }

 private:
  ui::DialogBaseUnits base_;
};

}  // namespace explorer
