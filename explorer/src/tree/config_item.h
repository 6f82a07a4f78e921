// One item of the configuration tree: the text and pictures it shows and a
// counted reference to its model object (none for the counter-channels
// collection item, or when the object gave no IVyxBase).
#pragma once

#include <QTreeWidgetItem>

#include "com/com_ptr.h"
#include "quendo/base_interfaces.h"

namespace explorer::tree {

class ConfigItem final : public QTreeWidgetItem {
 public:
  ConfigItem(int image, int selectedImage) : image_(image), selectedImage_(selectedImage) {}

  int Image() const { return image_; }
  int SelectedImage() const { return selectedImage_; }

  CComPtr<IVyxBase> object;

 private:
  int image_;
  int selectedImage_;
};

// The object of a tree item, or empty (no item, or an item without one).
inline CComPtr<IVyxBase> ObjectOf(QTreeWidgetItem* item) {
  auto* configItem = dynamic_cast<ConfigItem*>(item);
  return configItem != nullptr ? configItem->object : CComPtr<IVyxBase>();
}

}  // namespace explorer::tree
