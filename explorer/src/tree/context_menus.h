// The tree's context menus and help topics by kind of model object.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "quendo/enums.h"
#include "ui/services/popup_menu.h"

namespace explorer::tree {

struct ContextMenu {
  UINT resource;
  std::string_view name;
  std::vector<ui::MenuItem> items;  // command 0: a separator
};

// The menu of an object kind; for a collection (otCollection) `collection`
// decides. nullopt: the kind has no menu.
std::optional<ContextMenu> ContextMenuOf(ObjectType object, CollectionType collection);

// The help topic of an item's object, a page under the help root.
inline constexpr std::string_view kObjectsOverviewTopic = "/Theory_Pages/Reference/Objects.htm";
// For an object kind: its topic, or nullopt when there is none.
std::optional<std::string_view> HelpTopicOf(ObjectType object);
// For a collection kind: its topic, or nullopt when there is none.
std::optional<std::string_view> HelpTopicOfCollection(CollectionType collection);

}  // namespace explorer::tree
