/*
 * Builds a menu from the request, runs it at a screen position and returns the chosen command, or
 * 0 for none.
 */
#include <QAction>
#include <QMenu>

#include "desktop_services.h"

namespace ui {

UINT QtPopupMenu::Track(const PopupMenuRequest& request) {
  QMenu menu(request.owner);
  for (const MenuItem& item : request.items) {
    // Command 0 marks a separator, which leaves 0 free to mean no choice.
    if (item.command == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(item.text));
    action->setData(item.command);
    action->setEnabled(item.enabled);
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    action->setStatusTip(QString::fromStdString(item.prompt));
  }
  const QAction* chosen = menu.exec(request.screenPosition);
  return chosen ? chosen->data().toUInt() : 0;
}

}  // namespace ui
