// The configuration tree: the shown devices of the acquisition, each with its
// five collections, their members and the channel leaves. Every node is bound
// to its model object; a leaf also gets the number of its spreadsheet row,
// counted in the same walk as the row fill.
#pragma once

#include <QTreeWidgetItem>

#include <cstdint>

#include "binding/row_bindings.h"
#include "com/com_ptr.h"
#include "quendo/devices.h"

class QTreeWidget;

namespace lumetra {

// The tag of a node: the position of its binding.
inline constexpr int kTagRole = Qt::UserRole;
int TagOf(const QTreeWidgetItem* node);

// Appends the binding of `object` with `row` and tags the node with it.
void BindNode(RowBindings& bindings, CComPtr<IVyxBase> object, QTreeWidgetItem* node, std::int16_t row);

class ConfigTreeBuilder {
 public:
  ConfigTreeBuilder(RowBindings& bindings, int displayDevice) : bindings_(bindings), displayDevice_(displayDevice) {}
  // Names and binds `node` after the collection and adds the shown devices.
  void AddDeviceNodes(const CComPtr<IDevices>& devices, QTreeWidgetItem* node, std::int16_t& counter);

 private:
  void AddDeviceNode(const CComPtr<IDevice>& device, QTreeWidgetItem* parent, std::int16_t& counter);
  template <class Coll, class Member>
  QTreeWidgetItem* AddCollectionNode(const CComPtr<Coll>& collection, QTreeWidgetItem* parent);
  QTreeWidgetItem* AddMemberNode(CComPtr<IVyxBase> member, const QString& text, QTreeWidgetItem* parent);
  template <class Channels>
  void AddLeaves(const CComPtr<Channels>& channels, QTreeWidgetItem* parent, std::int16_t& counter);
  void AddLeaf(CComPtr<IVyxBase> channel, QTreeWidgetItem* parent, std::int16_t& counter);

  RowBindings& bindings_;
  int displayDevice_;
};

}  // namespace lumetra
