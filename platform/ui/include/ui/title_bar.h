// How wide a top-level window must be for a window manager's title bar to
// show its title whole.
#pragma once

class QWidget;

namespace ui {

// The title in a bold font a little larger than the window's, beside the
// frame's icon, its three buttons and the margins about the title.
int TitleBarWidth(const QWidget& window);

}  // namespace ui
