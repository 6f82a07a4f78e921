// How wide a top-level window must be for a window manager's title bar to
// show its title whole.
#pragma once

class QWidget;

namespace ui {

// The title in a bold font a little larger than the window's, beside the
// frame's icon and its three buttons, each about as wide as the bar is high.
int TitleBarWidth(const QWidget& window);

}  // namespace ui
