/*
 * Shows a modal message box described by MB_ flags and returns the answer code of the button
 * pressed. The flags give the icon through IconOf, and the buttons, the default and the Escape
 * answer through ButtonsOf. A map from button to code turns the click back into an answer.
 */
#include <QAbstractButton>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include <map>

#include "desktop_services.h"
#include "ui/title_bar.h"

namespace ui {
namespace {

QMessageBox::Icon IconOf(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

int QtMessageBox::Show(const MessageBoxRequest& request) {
  QMessageBox box(IconOf(request.flags), QString::fromStdString(request.caption),
                  QString::fromStdString(request.text), QMessageBox::NoButton, request.owner);
  const MessageBoxButtons layout = ButtonsOf(request.flags);
  std::map<QAbstractButton*, int> answers;
  for (int answer : layout.buttons) {
    // The buttons share one role, so only the map tells them apart afterwards, not Qt's role or
    // result code.
    QPushButton* button = box.addButton(QString::fromUtf8(ButtonText(answer)), QMessageBox::ActionRole);
    answers[button] = answer;
    if (answer == layout.defaultButton) box.setDefaultButton(button);
    if (answer == layout.escapeAnswer) box.setEscapeButton(button);
  }
  // As wide as the window manager's title bar needs to show the caption whole.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // A spacer of no height in a new last row, across all columns: it widens the box without
    // moving the other cells.
    grid->addItem(new QSpacerItem(TitleBarWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                  0, 1, grid->columnCount());
  }
  box.exec();
  const auto found = answers.find(box.clickedButton());
  // Closed without a button (only where Escape answers): the Escape answer.
  return found != answers.end() ? found->second : (layout.escapeAnswer ? layout.escapeAnswer : IDCANCEL);
}

}  // namespace ui
