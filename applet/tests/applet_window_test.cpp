// The inventory's own window: its icon, the system menu with the about box,
// and the pictures of the tree, one per kind of device.
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

#include "about_dialog.h"
#include "applet_fixture.h"
#include "applet_pictures.h"
#include "inventory_dialog.h"

namespace applet::testing {
namespace {

using AppletWindowTest = AppletTest;

// The command set on the recording menu is the entry the user would pick, so each showSystemMenu
// call acts on it before it returns.
TEST_F(AppletWindowTest, TheSystemMenuCarriesTheAboutBox) {
  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  inventory.show();
  EXPECT_FALSE(inventory.windowIcon().isNull());

  services_->popupMenu->command = gui::InventoryDialog::kAboutCommand;
  bool aboutShown = false;
  // Takes the place of the fixture's script, which has no case for the about box. An ASSERT in
  // here leaves only the lambda, so aboutShown is checked afterwards to prove that the box was
  // opened and was of the right class.
  services_->dialogRunner->script = [&](QDialog& dialog) {
    auto* about = dynamic_cast<gui::AboutDialog*>(&dialog);
    ASSERT_NE(about, nullptr);
    aboutShown = true;
    EXPECT_EQ(about->windowTitle(), "About vorq");
    EXPECT_EQ(about->versionLine()->text(), "vorq Version 4.0");
    EXPECT_EQ(about->okButton()->text(), "&OK");
    EXPECT_FALSE(about->findChild<QLabel*>("icon")->pixmap().isNull());
    screenshot(*about, "about");
    about->okButton()->click();
    EXPECT_EQ(about->result(), QDialog::Accepted);
  };
  inventory.showSystemMenu(inventory.mapToGlobal(QPoint(5, 5)));
  EXPECT_TRUE(aboutShown);
  ASSERT_EQ(services_->popupMenu->tracked.size(), 1u);
  const std::vector<ui::MenuItem>& items = services_->popupMenu->tracked.front().items;
  ASSERT_EQ(items.size(), 3u);
  // Command 0 marks the separator and, further down, also a dismissed menu, so it cannot serve as
  // the command of a real entry.
  EXPECT_EQ(items[1].command, 0u) << "a separator before the applet's entry";
  EXPECT_EQ(items[2].text, "&About vorq...");
  EXPECT_EQ(items[2].command, 16u);

  // Dismissing the menu does nothing; its Close closes the inventory.
  services_->popupMenu->command = 0;
  inventory.showSystemMenu(QPoint());
  EXPECT_TRUE(inventory.isVisible());
  services_->popupMenu->command = gui::InventoryDialog::kCloseCommand;
  inventory.showSystemMenu(QPoint());
  EXPECT_FALSE(inventory.isVisible());
}

// Checks the pictures by themselves first, then that the tree shows the right one for each device.
// The kImage constants index the vector from deviceTreeImages, so its order has to match them.
TEST_F(AppletWindowTest, EachKindOfDeviceHasItsPictureInTheTree) {
  const std::vector<QPixmap> images = gui::deviceTreeImages();
  ASSERT_EQ(images.size(), 10u);
  for (const QPixmap& image : images) {
    EXPECT_EQ(image.size(), QSize(32, 16));
    const QImage pixels = image.toImage();
    EXPECT_EQ(qAlpha(pixels.pixel(31, 0)), 0) << "white is transparent";
    // Counts the pixels that are not fully transparent; more than 60 of the 512 must be, which an
    // empty picture would fail.
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) drawn += qAlpha(pixels.pixel(x, y)) != 0;
    EXPECT_GT(drawn, 60) << "the picture is drawn";
  }
  // Pictures of different kinds differ.
  EXPECT_NE(images[gui::kImageParallelUnit].toImage(), images[gui::kImageTremolux].toImage());
  EXPECT_NE(images[gui::kImageIsaBoard].toImage(), images[gui::kImagePciBoard].toImage());

  gui::InventoryDialog inventory;
  inventory.rebuildTree();
  inventory.show();
  struct Expected {
    const char* item;
    int image;
  };
  // The items the default simulated machine puts in the tree; a change to its devices has to be
  // followed here. Three of them share the parallel unit's picture.
  constexpr Expected kExpected[] = {
      {"Computer", gui::kImageComputer},   {"Unit1", gui::kImageParallelUnit},
      {"NetworkUnit", gui::kImageParallelUnit}, {"Pelmora1", gui::kImageParallelUnit},
      {"Tremolux1", gui::kImageTremolux},  {"IsaBoard", gui::kImageIsaBoard},
      {"PciBoard", gui::kImagePciBoard},   {"VyxPCCard0", gui::kImagePcCard},
      {"Kelthorn1", gui::kImageKelthorn},
  };
  for (const Expected& e : kExpected) {
    // The search goes through all levels and takes whole names only. The size check also guards
    // front() against an empty list.
    const QList<QTreeWidgetItem*> found =
        inventory.tree()->findItems(e.item, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << e.item;
    // Both sides are brought to one format, because QImages of different formats do not compare
    // equal.
    const QImage shown = found.front()->icon(0).pixmap(32, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, images[static_cast<std::size_t>(e.image)].toImage().convertToFormat(QImage::Format_ARGB32))
        << e.item;
  }
  screenshot(inventory, "inventory_pictures");

  // The ten pictures and the icon at both sizes, enlarged four times, on one sheet to look at.
  QWidget sheet;
  // 680 by 296 pixels: five columns 136 apart, the last ending at 676, and two rows of pictures
  // above the large icon, which ends at 272.
  sheet.setFixedSize(32 * 4 * 5 + 40, 16 * 4 * 2 + 32 * 4 + 40);
  QImage page(sheet.size(), QImage::Format_ARGB32);
  // An opaque grey ground makes the transparent parts of the pictures visible.
  page.fill(QColor(212, 208, 200));
  {
    // The scope ends the painting before the image is turned into a pixmap below.
    QPainter painter(&page);
    // Five to a row: picture 7 falls in column 2 of row 1, so it is drawn at x 276 and y 72.
    for (std::size_t i = 0; i < images.size(); ++i)
      painter.drawPixmap(QRect(static_cast<int>(i % 5) * 136 + 4, static_cast<int>(i / 5) * 68 + 4, 128, 64),
                         images[i]);
    painter.drawPixmap(QRect(4, 144, 128, 128), gui::appletIcon().pixmap(32, 32));
    painter.drawPixmap(QRect(140, 144, 64, 64), gui::appletIcon().pixmap(16, 16));
  }
  // Owned by the sheet, which deletes it when the test ends.
  auto* label = new QLabel(&sheet);
  label->setPixmap(QPixmap::fromImage(page));
  label->resize(sheet.size());
  sheet.show();
  screenshot(sheet, "pictures");
}

}  // namespace
}  // namespace applet::testing
