/*
 * Draws the tree's small pictures in code, registers them as bitmaps, and hands them out as icons.
 * AddTreeBitmaps renders each row of a fixed table on a white ground and stores it under a bitmap
 * id; the TreeImageList constructor loads the same ids and makes white transparent. Registration
 * therefore has to come before the list is built. An image index is the id less kFirstTreeBitmap,
 * so table row, bitmap and list position must stay in step.
 */
#include "tree/tree_images.h"

#include <array>

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include "ui/bitmap_resources.h"

namespace explorer::tree {
namespace {

// Each value has its case in Draw, so a new shape needs one there. Blank comes first and is thus
// the zero value: table rows left out at the end would draw nothing.
enum class Shape { Blank, Computer, Document, Unit, Folder, OpenFolder, Wave, Tally, Clock, Chip, Pulse, Arrow, Board, Octagon, Play, Card };

// One table row. The colour is 0xAARRGGBB: 0xFF2060C0 is red 0x20, green 0x60 and blue 0xC0.
struct Picture {
  Shape shape;
  QRgb colour;
};

// One picture per image index; the indices the tree does not use stay blank.
constexpr std::array<Picture, kLastTreeBitmap - kFirstTreeBitmap + 1> kPictures{{
    {Shape::Computer, 0xFF2060C0},    // 0 system
    {Shape::Document, 0xFFE0B000},    // 1 acquisition
    {Shape::Unit, 0xFFA02020},        // 2 Tremolux unit
    {Shape::Blank, 0},                // 3
    {Shape::Unit, 0xFF208040},        // 4 Pelmora, Kelthorn and Tqm units
    {Shape::Blank, 0},                // 5
    {Shape::Blank, 0},                // 6
    {Shape::Blank, 0},                // 7
    {Shape::Blank, 0},                // 8
    {Shape::Blank, 0},                // 9
    {Shape::Blank, 0},                // 10
    {Shape::Folder, 0xFFD8A830},      // 11 collection
    {Shape::OpenFolder, 0xFFD8A830},  // 12 collection, selected
    {Shape::Wave, 0xFF1050D0},        // 13 input channels
    {Shape::Blank, 0},                // 14
    {Shape::Tally, 0xFF8030A0},       // 15 counters
    {Shape::Clock, 0xFF006080},       // 16 timer outputs
    {Shape::Chip, 0xFF404040},        // 17 expansion objects
    {Shape::Pulse, 0xFF008080},       // 18 digital I/O and ports
    {Shape::Arrow, 0xFFE06000},       // 19 analog outputs
    {Shape::Board, 0xFF107030},       // 20 Ostrane board
    {Shape::Octagon, 0xFFD01010},     // 21 stops
    {Shape::Play, 0xFF10A010},        // 22 starts
    {Shape::Blank, 0},                // 23
    {Shape::Card, 0xFF5060A0},        // 24 PC card
}};

// Coordinates run up to 15 and are not scaled to kTreeImageSize. Antialiasing is left off, so
// edges do not blend with the white ground that is later masked out. Cases may change pen and
// brush freely, since each picture gets its own painter.
void Draw(QPainter& painter, const Picture& picture) {
  const QColor colour = QColor::fromRgb(picture.colour);
  const QColor outline = colour.darker(160);
  painter.setPen(QPen(outline, 1));
  painter.setBrush(colour);
  switch (picture.shape) {
    case Shape::Blank:
      break;
    case Shape::Computer:
      // A one-pixel pen adds a column and a row to a rectangle: this one covers x 1 to 14 and y 1
      // to 11.
      painter.drawRect(1, 1, 13, 10);
      painter.setBrush(QColor(0xC0, 0xE0, 0xFF));
      painter.drawRect(3, 3, 9, 6);
      painter.setBrush(outline);
      painter.drawRect(5, 12, 5, 1);
      painter.drawRect(3, 14, 9, 1);
      break;
    case Shape::Document:
      painter.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
      painter.drawLine(5, 6, 11, 6);
      painter.drawLine(5, 9, 11, 9);
      painter.drawLine(5, 12, 9, 12);
      break;
    case Shape::Unit:
      painter.drawRect(1, 4, 13, 8);
      painter.setBrush(QColor(0x30, 0xF0, 0x30));
      painter.drawRect(3, 7, 2, 2);
      // Light areas use 0xF0 and not pure white, which the mask would turn into holes.
      painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
      painter.drawRect(7, 6, 5, 4);
      break;
    case Shape::Folder:
      painter.drawPolygon(QPolygon({QPoint(1, 3), QPoint(6, 3), QPoint(7, 5), QPoint(14, 5), QPoint(14, 13), QPoint(1, 13)}));
      break;
    case Shape::OpenFolder:
      painter.drawPolygon(QPolygon({QPoint(1, 3), QPoint(6, 3), QPoint(7, 5), QPoint(12, 5), QPoint(12, 13), QPoint(1, 13)}));
      // The lighter front flap is painted last, over the back of the folder.
      painter.setBrush(colour.lighter(130));
      painter.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(12, 13), QPoint(1, 13)}));
      break;
    case Shape::Wave: {
      // The curve does not reach its control points: the first half peaks at y = (8 + 0 + 0 + 8) /
      // 8 = 2, the second dips to (8 + 48 + 48 + 8) / 8 = 14.
      QPainterPath wave(QPointF(1, 8));
      wave.cubicTo(QPointF(4, 0), QPointF(5, 0), QPointF(8, 8));
      wave.cubicTo(QPointF(11, 16), QPointF(12, 16), QPointF(15, 8));
      // Without this drawPath would fill the area under the curve.
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(colour, 2));
      painter.drawPath(wave);
      break;
    }
    case Shape::Tally:
      painter.drawRect(1, 3, 13, 10);
      // These strokes are pure white, so the mask cuts them out and the item's background shows
      // through. The loop draws four, at x = 4, 6, 8 and 10, and the diagonal is the fifth.
      painter.setPen(QPen(Qt::white, 1));
      for (int x = 4; x <= 10; x += 2) painter.drawLine(x, 5, x, 10);
      painter.drawLine(3, 10, 12, 5);
      break;
    case Shape::Clock:
      painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
      painter.setPen(QPen(colour, 2));
      painter.drawEllipse(2, 2, 12, 12);
      // Both hands start at (8, 8), the centre of the 12 by 12 circle placed at (2, 2).
      painter.drawLine(8, 8, 8, 4);
      painter.drawLine(8, 8, 11, 9);
      break;
    case Shape::Chip:
      painter.drawRect(4, 3, 8, 10);
      // Gives y = 4, 7 and 10, so three pins on each side.
      for (int y = 4; y <= 11; y += 3) {
        painter.drawLine(1, y, 3, y);
        painter.drawLine(12, y, 14, y);
      }
      break;
    case Shape::Pulse:
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(colour, 2));
      painter.drawPolyline(QPolygon({QPoint(1, 12), QPoint(4, 12), QPoint(4, 4), QPoint(9, 4), QPoint(9, 12),
                                     QPoint(12, 12), QPoint(12, 4), QPoint(15, 4)}));
      break;
    case Shape::Arrow:
      painter.drawPolygon(QPolygon({QPoint(1, 6), QPoint(8, 6), QPoint(8, 2), QPoint(14, 8), QPoint(8, 14),
                                    QPoint(8, 10), QPoint(1, 10)}));
      break;
    case Shape::Board:
      painter.drawRect(1, 2, 13, 9);
      painter.setBrush(QColor(0x30, 0x30, 0x30));
      painter.drawRect(4, 4, 5, 4);
      painter.setBrush(QColor(0xE0, 0xB0, 0x30));
      // With no pen each contact is exactly one pixel wide, leaving a gap before the next; an
      // outline would close the gaps.
      painter.setPen(Qt::NoPen);
      for (int x = 2; x <= 12; x += 2) painter.drawRect(x, 12, 1, 3);
      break;
    case Shape::Octagon:
      painter.drawPolygon(QPolygon({QPoint(5, 1), QPoint(10, 1), QPoint(14, 5), QPoint(14, 10), QPoint(10, 14),
                                    QPoint(5, 14), QPoint(1, 10), QPoint(1, 5)}));
      // Pure white again, so the bar becomes transparent.
      painter.setPen(QPen(Qt::white, 2));
      painter.drawLine(5, 7, 10, 7);
      break;
    case Shape::Play:
      painter.drawPolygon(QPolygon({QPoint(3, 1), QPoint(14, 8), QPoint(3, 15)}));
      break;
    case Shape::Card:
      painter.drawRect(1, 3, 13, 10);
      painter.setBrush(QColor(0xE0, 0xB0, 0x30));
      painter.setPen(Qt::NoPen);
      painter.drawRect(12, 4, 2, 8);
      painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
      painter.drawRect(3, 5, 6, 3);
      break;
  }
}

// The format has no alpha, so white stands for the empty ground. The fill is needed because a new
// QImage holds undefined pixels.
QImage Render(const Picture& picture) {
  QImage image(kTreeImageSize, kTreeImageSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  Draw(painter, picture);
  return image;
}

}  // namespace

void AddTreeBitmaps() {
  // Blank rows are registered too, which leaves no gap in the ids.
  for (UINT id = kFirstTreeBitmap; id <= kLastTreeBitmap; ++id) ui::AddBitmap(id, Render(kPictures[id - kFirstTreeBitmap]));
}

// An id that does not load still adds an empty pixmap, so later pictures keep their positions.
TreeImageList::TreeImageList() {
  for (UINT id = kFirstTreeBitmap; id <= kLastTreeBitmap; ++id) {
    const std::optional<QImage> image = ui::LoadBitmap(id, false);
    QPixmap pixmap = image ? QPixmap::fromImage(*image) : QPixmap();
    // The mask makes the pixels that are exactly white transparent.
    if (!pixmap.isNull()) pixmap.setMask(pixmap.createMaskFromColor(QColor(Qt::white), Qt::MaskInColor));
    images_.push_back(std::move(pixmap));
  }
}

// With 11 and 12 the folder opens on selection. Passing the same index twice keeps the picture as
// drawn, where Qt would otherwise derive a tinted one for the selected state.
QIcon TreeImageList::Icon(int image, int selectedImage) const {
  QIcon icon;
  icon.addPixmap(Image(image), QIcon::Normal);
  icon.addPixmap(Image(selectedImage), QIcon::Selected);
  return icon;
}

}  // namespace explorer::tree
