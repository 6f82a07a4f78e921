// Bitmap resources by id. A program adds its pictures once at start-up; a
// load hands out a copy, optionally with the grey of the palette replaced by
// the desktop's button-face colour, so a picture drawn on grey blends with
// the dialog behind it.
#pragma once

#include <optional>

#include <QImage>

#include "wintypes/wintypes.h"

namespace ui {

// The grey that substitution replaces: red 192, green 192, blue 192.
inline constexpr QRgb kSubstitutedGrey = 0xFFC0C0C0u;

// Adds or replaces the picture of `id`; a null image is refused with std::invalid_argument.
void AddBitmap(UINT id, const QImage& image);
// The picture of `id`, or nullopt. With `substituteGrey`, every entry of an
// indexed picture's colour table that is exactly the grey takes the
// application palette's button colour; pictures without a colour table
// (16, 24 and 32 bits per pixel) come back unchanged.
std::optional<QImage> LoadBitmap(UINT id, bool substituteGrey);

}  // namespace ui
