// The property sheet of the store's current device: its family's page and,
// for almost every family, the hardware test page.
#pragma once

#include <QWidget>

#include "vorq/config_store/device_store.h"

namespace ui {
class PropertySheet;
}

namespace applet::gui {

// What the sheet holds for a device, by its code (and InterruptLevel for an
// Ostrane/2000 board, which makes it a Vyxtherm board at 256 or more).
enum class FamilyPageKind {
  None,
  Pelmora,
  Pelmora2000E,
  IsaBoard,
  PcCard,
  Tremolux,
  Tremolux516E,
  Kelthorn,
  Ostrane2000,
  Vyxtherm,
};
struct SheetPlan {
  FamilyPageKind family;
  bool testPage;
};
SheetPlan planSheet(const vorq::config_store::DeviceStore& store);

// Saves the current device (a new one gets its key now), runs the sheet
// modally and answers whether it was closed with OK.
bool runDeviceSheet(vorq::config_store::DeviceStore& store, bool openedFromTree, QWidget* owner);

}  // namespace applet::gui
