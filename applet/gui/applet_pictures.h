// The applet's pictures, drawn here rather than loaded: its icon (a unit
// with a trace on its screen) and the device tree's ten 32 x 16 images, one
// per kind of device, white being transparent.
#pragma once

#include <QIcon>
#include <QPixmap>

#include <vector>

#include "vorq/config_store/families.h"

namespace applet::gui {

inline constexpr int kTreeImageWidth = 32;
inline constexpr int kTreeImageHeight = 16;
inline constexpr int kTreeImageCount = 10;

// Indexes of the tree's image list.
inline constexpr int kImageParallelUnit = 0;  // Pelmora and Pelmora/2000 units
inline constexpr int kImageTremolux = 1;
inline constexpr int kImageIsaBoard = 2;
inline constexpr int kImagePcCard = 4;
inline constexpr int kImageComputer = 6;
inline constexpr int kImageKelthorn = 7;
inline constexpr int kImagePciBoard = 8;  // PCI and Vyxtherm boards

// The applet's icon, 32 x 32 and 16 x 16.
QIcon appletIcon();

// The tree's image list, in index order.
std::vector<QPixmap> deviceTreeImages();

// The image index of a family's devices.
int treeImageOf(vorq::config_store::Family family);

}  // namespace applet::gui
