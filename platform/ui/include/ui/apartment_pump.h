// The GUI thread as the apartment's message pump: messages posted to the
// thread are served from Qt's event loop, and a model call that waits on the
// thread (DoEvents, a modal wait) serves the windows meanwhile.
#pragma once

namespace ui {

// Installs both on the calling (GUI) thread; RemoveApartmentPump undoes it.
void InstallApartmentPump();
void RemoveApartmentPump();

}  // namespace ui
