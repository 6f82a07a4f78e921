/*
 * Keeps one process-wide map from bitmap ids to pictures, guarded by a mutex. Adding under an id
 * already in use replaces its picture. Loading hands out a separate image, on request with the
 * substituted grey turned into the palette's current button colour.
 */
#include "ui/bitmap_resources.h"

#include <QGuiApplication>
#include <QPalette>

#include <map>
#include <mutex>
#include <stdexcept>

namespace ui {
namespace {

struct Pictures {
  std::mutex lock;
  std::map<UINT, QImage> images;
};

Pictures& Store() {
  static Pictures pictures;
  return pictures;
}

}  // namespace

void AddBitmap(UINT id, const QImage& image) {
  if (image.isNull()) throw std::invalid_argument("bitmap " + std::to_string(id) + " has no picture");
  Pictures& store = Store();
  std::lock_guard hold(store.lock);
  store.images[id] = image;
}

std::optional<QImage> LoadBitmap(UINT id, bool substituteGrey) {
  QImage copy;
  {
    Pictures& store = Store();
    std::lock_guard hold(store.lock);
    const auto found = store.images.find(id);
    if (found == store.images.end()) return std::nullopt;
    // QImage shares its pixels until one side changes, so this is cheap and the lock is free again
    // before any recolouring.
    copy = found->second;
  }
  // Only an indexed image has a colour table; others come back unchanged.
  if (substituteGrey && copy.colorCount() > 0) {
    const QRgb face = QGuiApplication::palette().color(QPalette::Button).rgb();
    QList<QRgb> colours = copy.colorTable();
    for (QRgb& colour : colours) {
      // Alpha is forced to opaque, so entries match on red, green and blue alone.
      if ((colour | 0xFF000000u) == kSubstitutedGrey) colour = face;
    }
    copy.setColorTable(colours);  // detaches: the stored picture keeps its grey
  }
  return copy;
}

}  // namespace ui
