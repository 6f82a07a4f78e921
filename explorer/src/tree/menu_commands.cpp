// The tree's context menus, its help command and the readings commands.
#include <QCursor>

#include "quendo/base_interfaces.h"
#include "tree/context_menus.h"
#include "tree/left_view.h"
#include "tree/tree_commands.h"
#include "model_calls.h"
#include "ui/display_com_error.h"
#include "ui/pane_keys.h"
#include "ui/services/services.h"

namespace explorer::tree {

void CLeftView::OnRButtonDown(const QPoint& clientPoint) {
  QTreeWidgetItem* hit = itemAt(clientPoint);
  if (hit == nullptr) return;
  setCurrentItem(hit);
  ShowItemMenu(hit, QCursor::pos());
}

void CLeftView::OnContextMenuKey() {
  QTreeWidgetItem* item = currentItem();
  if (item == nullptr) return;
  scrollToItem(item);
  ShowItemMenu(item, ui::KeyboardMenuPosition(*this));
}

std::optional<ContextMenu> CLeftView::MenuOf(QTreeWidgetItem* item) {
  const CComPtr<IVyxBase> object = ObjectOf(item);
  if (!object) return std::nullopt;
  const ObjectType type = Get<ObjectType>(object, &IVyxBase::get_ObjectType);
  const CollectionType collection =
      type == otCollection ? Get<CollectionType>(object.As<IVyxColl>(), &IVyxColl::get_CollectionType) : ctAcquisitions;
  return ContextMenuOf(type, collection);
}

void CLeftView::ShowItemMenu(QTreeWidgetItem* item, const QPoint& screenPosition) {
  ui::CatchComError([&] {
    const std::optional<ContextMenu> menu = MenuOf(item);
    if (!menu) return;
    const UINT chosen = ui::CurrentServices().popupMenu->Track({this, screenPosition, menu->items});
    if (chosen != 0) OnCommand(chosen);
  });
}

void CLeftView::OnDeleteKey() {
  QTreeWidgetItem* item = currentItem();
  if (item == nullptr) return;
  ui::CatchComError([&] {
    // The key does what the item's menu offers as Delete, and nothing where
    // the menu has no Delete.
    const std::optional<ContextMenu> menu = MenuOf(item);
    if (!menu) return;
    for (const ui::MenuItem& entry : menu->items) {
      if (entry.command == cmd::kDeleteExpansion || entry.command == cmd::kDeleteDevice ||
          entry.command == cmd::kDeleteAcquisition) {
        OnCommand(entry.command);
        return;
      }
    }
  });
}

void CLeftView::OnHelp() {
  ui::CatchComError([&] {
    const CComPtr<IVyxBase> object = SelectedObject();
    std::optional<std::string_view> topic;
    if (!object) {
      topic = kObjectsOverviewTopic;
    } else if (topic = HelpTopicOf(Get<ObjectType>(object, &IVyxBase::get_ObjectType)); !topic) {
      // Collections, whatever kind of object they report themselves as
      // (the channel collections report their own kinds), have the topics
      // of their collection type, or none.
      if (const CComPtr<IVyxColl> collection = object.As<IVyxColl>()) {
        topic = HelpTopicOfCollection(Get<CollectionType>(collection, &IVyxColl::get_CollectionType));
        if (!topic) return;
      } else {
        ui::MessageBox(this, "Need to add another help reference!", "Help", ui::MB_OK);
        return;
      }
    }
    // Whether the viewer started is not examined.
    ui::CurrentServices().helpLauncher->ShowTopic(*topic);
  });
}

void CLeftView::OnEnableReadings() { seams_.documentLink.UpdateAllViews(HINT_READINGS_ON); }

void CLeftView::OnDisableReadings() { seams_.documentLink.UpdateAllViews(HINT_READINGS_OFF); }

}  // namespace explorer::tree
