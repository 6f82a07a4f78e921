// The two lists a unit page shows about its parallel port: the port's
// friendly name and capability, and its resources (interrupt, I/O ranges,
// DMA channel), with the columns' widths as the pages set them.
#pragma once

#include "applet/resource_queries.h"

class QTreeWidget;

namespace applet::gui {

QTreeWidget* makePortInfoList();
QTreeWidget* makeResourceList();

void showPortInfo(QTreeWidget* list, const PortCapability& capability);
// "Interrupt Request", "Input/Output Range" (each range) and "Direct Memory
// Access" rows, each only when its value is not 0.
void showResources(QTreeWidget* list, const PortResources& resources);

}  // namespace applet::gui
