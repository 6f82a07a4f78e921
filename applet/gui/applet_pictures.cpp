#include "applet_pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace applet::gui {
namespace {

using vorq::config_store::Family;

enum class Shape { Unit, Board, Card, Computer };

// One image of the list: what it shows, its main colour and the letters on it.
struct TreeImage {
  Shape shape;
  QColor colour;
  const char* letters;
};

// In index order. 3, 5 and 9 are kept for kinds the tree does not show now
// (a board, a card and a unit of no family), so the indexes stay as they are.
const std::array<TreeImage, kTreeImageCount>& treeImageTable() {
  static const std::array<TreeImage, kTreeImageCount> table = {{
      {Shape::Unit, QColor(0, 0, 160), "P"},          // 0 Pelmora units
      {Shape::Unit, QColor(128, 0, 128), "T"},        // 1 Tremolux units
      {Shape::Board, QColor(0, 128, 0), "ISA"},       // 2 ISA boards
      {Shape::Board, QColor(96, 96, 96), ""},         // 3
      {Shape::Card, QColor(0, 96, 160), "PC"},        // 4 PC cards
      {Shape::Card, QColor(96, 96, 96), ""},          // 5
      {Shape::Computer, QColor(0, 128, 128), ""},     // 6 the computer
      {Shape::Unit, QColor(160, 64, 0), "K"},         // 7 Kelthorn units
      {Shape::Board, QColor(0, 96, 64), "PCI"},       // 8 PCI and Vyxtherm boards
      {Shape::Unit, QColor(96, 96, 96), ""},          // 9
  }};
  return table;
}

// A sine trace across `area`, what every picture of ours carries.
void drawTrace(QPainter& painter, const QRectF& area, const QColor& colour) {
  QPainterPath trace;
  for (int x = 0; x <= static_cast<int>(area.width()); ++x) {
    const double y = area.center().y() - std::sin(x * 4 * M_PI / area.width()) * area.height() / 2;
    if (x == 0)
      trace.moveTo(area.left() + x, y);
    else
      trace.lineTo(area.left() + x, y);
  }
  painter.setPen(QPen(colour, 1.2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(trace);
}

void drawLetters(QPainter& painter, const QRect& area, const char* letters) {
  if (*letters == '\0') return;
  painter.setPen(Qt::yellow);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(7);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(area, Qt::AlignCenter, QString::fromLatin1(letters));
}

// A box with a front panel, two lamps and its cable to the left.
void drawUnit(QPainter& painter, const TreeImage& image) {
  painter.setPen(Qt::black);
  painter.drawLine(0, 9, 5, 9);
  painter.setBrush(image.colour);
  painter.drawRect(5, 2, 25, 12);
  painter.setBrush(QColor(0, 255, 0));
  painter.drawRect(8, 10, 2, 2);
  painter.setBrush(QColor(255, 0, 0));
  painter.drawRect(12, 10, 2, 2);
  drawLetters(painter, QRect(16, 3, 14, 10), image.letters);
  drawTrace(painter, QRectF(7, 4, 8, 4), QColor(0, 255, 255));
}

// A circuit board with its gold edge contacts and a chip.
void drawBoard(QPainter& painter, const TreeImage& image) {
  painter.setPen(Qt::black);
  painter.setBrush(image.colour);
  painter.drawRect(1, 1, 29, 11);
  painter.setPen(QColor(200, 160, 0));
  for (int x = 4; x < 28; x += 3) painter.drawLine(x, 13, x, 15);
  painter.setPen(Qt::black);
  painter.setBrush(QColor(32, 32, 32));
  painter.drawRect(3, 3, 7, 6);
  drawLetters(painter, QRect(11, 2, 19, 10), image.letters);
}

// A thin card with its connector end to the right.
void drawCard(QPainter& painter, const TreeImage& image) {
  painter.setPen(Qt::black);
  painter.setBrush(image.colour);
  painter.drawRoundedRect(QRectF(2, 2, 24, 12), 2, 2);
  painter.setBrush(QColor(64, 64, 64));
  painter.drawRect(26, 4, 4, 8);
  drawLetters(painter, QRect(3, 3, 22, 10), image.letters);
}

// A screen with a trace on its stand.
void drawComputer(QPainter& painter, const TreeImage& image) {
  painter.setPen(Qt::black);
  painter.setBrush(QColor(192, 192, 192));
  painter.drawRect(7, 0, 18, 12);
  painter.setBrush(image.colour);
  painter.drawRect(9, 2, 14, 8);
  drawTrace(painter, QRectF(10, 3, 12, 6), QColor(255, 255, 0));
  painter.setPen(Qt::black);
  painter.setBrush(QColor(128, 128, 128));
  painter.drawRect(11, 13, 10, 2);
}

// White becomes transparent, as the list's mask colour asks.
QPixmap withWhiteTransparent(QImage image) {
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((line[x] & 0xFFFFFF) == 0xFFFFFF) line[x] = 0;
    }
  }
  return QPixmap::fromImage(image);
}

QPixmap drawTreeImage(const TreeImage& image) {
  QImage picture(kTreeImageWidth, kTreeImageHeight, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  switch (image.shape) {
    case Shape::Unit: drawUnit(painter, image); break;
    case Shape::Board: drawBoard(painter, image); break;
    case Shape::Card: drawCard(painter, image); break;
    case Shape::Computer: drawComputer(painter, image); break;
  }
  painter.end();
  return withWhiteTransparent(picture);
}

// The icon at one size: a unit's face with a trace on its screen.
QPixmap drawIcon(int size) {
  QImage picture(size, size, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const double unit = size / 32.0;
  painter.setPen(QPen(Qt::black, unit));
  painter.setBrush(QColor(0, 0, 160));
  painter.drawRoundedRect(QRectF(1 * unit, 5 * unit, 30 * unit, 22 * unit), 3 * unit, 3 * unit);
  painter.setBrush(QColor(0, 48, 0));
  painter.drawRect(QRectF(4 * unit, 8 * unit, 24 * unit, 13 * unit));
  drawTrace(painter, QRectF(5 * unit, 10 * unit, 22 * unit, 9 * unit), QColor(0, 255, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 64, 0));
  painter.drawEllipse(QRectF(5 * unit, 22.5 * unit, 3 * unit, 3 * unit));
  return QPixmap::fromImage(picture);
}

}  // namespace

QIcon appletIcon() {
  QIcon icon;
  icon.addPixmap(drawIcon(32));
  icon.addPixmap(drawIcon(16));
  return icon;
}

std::vector<QPixmap> deviceTreeImages() {
  std::vector<QPixmap> images;
  for (const TreeImage& image : treeImageTable()) images.push_back(drawTreeImage(image));
  return images;
}

int treeImageOf(Family family) {
  switch (family) {
    case Family::Pelmr:
    case Family::Pelmr2k: return kImageParallelUnit;
    case Family::Trmlux: return kImageTremolux;
    case Family::Ostrne: return kImageIsaBoard;
    case Family::Ostrne2K: return kImagePciBoard;
    case Family::VyxPCC: return kImagePcCard;
    case Family::Kelthn: return kImageKelthorn;
  }
  return kImageParallelUnit;
}

}  // namespace applet::gui
