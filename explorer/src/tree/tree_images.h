// The configuration tree's pictures: bitmap resources 190 to 214, 16 x 16
// pixels with white as the transparent colour, so that image index =
// resource number - 190.
#pragma once

#include <vector>

#include <QIcon>
#include <QPixmap>

#include "wintypes/wintypes.h"

namespace explorer::tree {

inline constexpr UINT kFirstTreeBitmap = 190;
inline constexpr UINT kLastTreeBitmap = 214;
inline constexpr int kTreeImageSize = 16;

// Adds the tree's pictures to the bitmap resources (replacing earlier ones).
void AddTreeBitmaps();

// The image list: the resources loaded in ascending order, each masked
// where it is white.
class TreeImageList {
 public:
  // Loads resources 190 to 214; a missing one leaves an empty picture.
  TreeImageList();
  int Count() const { return static_cast<int>(images_.size()); }
  const QPixmap& Image(int index) const { return images_.at(static_cast<std::size_t>(index)); }
  // The icon of an item: `image` normally, `selectedImage` when selected.
  QIcon Icon(int image, int selectedImage) const;

 private:
  std::vector<QPixmap> images_;
};

}  // namespace explorer::tree
