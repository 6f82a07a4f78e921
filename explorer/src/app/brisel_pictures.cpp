#include "app/brisel_pictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "frame/command_ids.h"
#include "ui/bitmap_resources.h"

namespace explorer {

namespace {

const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kGrey(192, 192, 192);

// A sine trace across `area`, the picture every one of ours carries.
void DrawTrace(QPainter& painter, const QRectF& area, const QColor& colour, double width) {
  QPainterPath trace;
  for (int x = 0; x <= int(area.width()); ++x) {
    const double y = area.center().y() - std::sin(x * 2 * M_PI / area.width() * 2) * area.height() / 2;
    if (x == 0) {
      trace.moveTo(area.left() + x, y);
    } else {
      trace.lineTo(area.left() + x, y);
    }
  }
  painter.setPen(QPen(colour, width));
  painter.drawPath(trace);
}

// New, Open, Save, the acquisition box and About, 16 x 15 each, on the
// grey that the toolbar replaces by its button face.
QImage ToolbarButtons() {
  QImage strip(5 * 16, 15, QImage::Format_RGB32);
  strip.fill(kGrey);
  QPainter painter(&strip);
  painter.setPen(Qt::black);
  // New: a sheet with a folded corner.
  painter.setBrush(Qt::white);
  painter.drawPolygon(QPolygon({{3, 1}, {10, 1}, {13, 4}, {13, 13}, {3, 13}}));
  painter.drawLine(10, 1, 10, 4);
  painter.drawLine(10, 4, 13, 4);
  // Open: a folder.
  painter.setBrush(QColor(255, 255, 0));
  painter.drawPolygon(QPolygon({{17, 4}, {21, 4}, {22, 5}, {29, 5}, {29, 13}, {17, 13}}));
  // Save: a disk.
  painter.setBrush(kNavy);
  painter.drawRect(34, 1, 11, 12);
  painter.setBrush(Qt::white);
  painter.drawRect(36, 2, 7, 4);
  // The acquisition: a trace.
  DrawTrace(painter, QRectF(49, 3, 14, 9), kTeal, 1.5);
  // About: a question mark in a circle.
  painter.setBrush(Qt::white);
  painter.drawEllipse(66, 0, 13, 13);
  QFont font("DejaVu Sans", 7, QFont::Bold);
  painter.setFont(font);
  painter.drawText(QRect(66, 0, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
  return strip;
}

// The name on a band, 199 x 19.
QImage Logo() {
  QImage logo(199, 19, QImage::Format_RGB32);
  QPainter painter(&logo);
  QLinearGradient band(0, 0, 199, 0);
  band.setColorAt(0, kGrey);
  band.setColorAt(1, kNavy);
  painter.fillRect(logo.rect(), band);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawTrace(painter, QRectF(4, 4, 60, 11), kTeal, 1.5);
  painter.setPen(Qt::white);
  painter.setFont(QFont("DejaVu Sans", 9, QFont::Bold));
  painter.drawText(QRect(70, 0, 125, 19), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Quendo Brisel"));
  return logo;
}

// A tall picture: the program's name over a trace, `size` pixels.
QImage Portrait(QSize size, const QString& caption) {
  QImage picture(size, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient fill(0, 0, 0, size.height());
  fill.setColorAt(0, kNavy);
  fill.setColorAt(1, kTeal);
  painter.fillRect(picture.rect(), fill);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 3; ++i) {
    DrawTrace(painter, QRectF(10, size.height() * (0.45 + i * 0.15), size.width() - 20, size.height() * 0.08),
              QColor(255, 255, 255, 200 - i * 60), 2);
  }
  painter.setPen(Qt::white);
  painter.setFont(QFont("DejaVu Sans", size.width() > 200 ? 28 : 14, QFont::Bold));
  painter.drawText(QRect(0, int(size.height() * 0.08), size.width(), int(size.height() * 0.2)), Qt::AlignCenter,
                   caption);
  return picture;
}

// The project's picture, 16 x 16: a trace on a sheet.
QImage DocumentPicture() {
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(kNavy);
  painter.setBrush(Qt::white);
  painter.drawRect(1, 1, 13, 13);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawTrace(painter, QRectF(2, 4, 11, 7), kTeal, 1.5);
  return picture;
}

}  // namespace

void AddBriselPictures() {
  static const bool added = [] {
    ui::AddBitmap(IDR_MAINFRAME, ToolbarButtons());
    ui::AddBitmap(IDB_LOGO, Logo());
    ui::AddBitmap(IDR_BRISELTYPE, DocumentPicture());
    ui::AddBitmap(IDB_SPLASH, Portrait(QSize(333, 500), QStringLiteral("Brisel")));
    ui::AddBitmap(IDB_PICTURE, Portrait(QSize(150, 280), QStringLiteral("Quendo")));
    return true;
  }();
  (void)added;
}

}  // namespace explorer
