/*
 * Builds the two lists and fills them from plain capability and resource values. The make
 * functions return empty lists without a parent, so the caller has to give them one. The show
 * functions clear a list before filling it, so they can be called again whenever the values
 * change.
 */
#include "port_lists.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeWidget>

#include <cstdio>

namespace applet::gui {
namespace {

void addRow(QTreeWidget* list, const char* type, const char* setting) {
  // Constructed with the list as its parent, the item is appended to the list and owned by it.
  auto* item = new QTreeWidgetItem(list);
  item->setText(0, QString::fromUtf8(type));
  item->setText(1, QString::fromUtf8(setting));
}

void fitResourceColumns(QTreeWidget* list) {
  // As wide as "AAAAADirect Memory Access"; the setting takes the rest.
  const int first = QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("AAAAADirect Memory Access"));
  list->setColumnWidth(0, first);
  // Held at 0 when the view is narrower than the first column.
  list->setColumnWidth(1, std::max(0, list->viewport()->width() - first));
}

}  // namespace

QTreeWidget* makePortInfoList() {
  auto* list = new QTreeWidget;
  list->setObjectName("portInfo");
  list->setColumnCount(1);
  list->setHeaderLabels({QStringLiteral("Port Info")});
  list->setRootIsDecorated(false);
  list->header()->setStretchLastSection(true);
  return list;
}

QTreeWidget* makeResourceList() {
  auto* list = new QTreeWidget;
  list->setObjectName("resources");
  list->setColumnCount(2);
  list->setHeaderLabels({QStringLiteral("Resource Type"), QStringLiteral(" Setting")});
  list->setRootIsDecorated(false);
  return list;
}

void showPortInfo(QTreeWidget* list, const PortCapability& capability) {
  list->clear();
  for (const std::string& row : {capability.friendlyName, capability.capabilityText}) {
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, QString::fromStdString(row));
  }
}

void showResources(QTreeWidget* list, const PortResources& resources) {
  list->clear();
  char text[32];
  if (resources.interrupt != 0) {
    std::snprintf(text, sizeof text, " %02d", resources.interrupt);
    addRow(list, "Interrupt Request", text);
  }
  const std::pair<int, int> ranges[] = {{resources.firstBase, resources.firstLength},
                                        {resources.secondBase, resources.secondLength}};
  for (const auto& [base, length] : ranges) {
    if (base == 0) continue;
    // The end is inclusive: base 0x378 with length 8 gives 0378 - 037F.
    std::snprintf(text, sizeof text, " %04X - %04X", base, base + length - 1);
    addRow(list, "Input/Output Range", text);
  }
  if (resources.dmaChannel != 0) {
    std::snprintf(text, sizeof text, " %02d", resources.dmaChannel);
    addRow(list, "Direct Memory Access", text);
  }
  // Fitted again at each fill, since the second column's width depends on the viewport's present
  // width.
  fitResourceColumns(list);
}

}  // namespace applet::gui
