// The remote-device server's COM class (ProgID "QuendoServer.QvnServer.1"):
// while any instance lives, this computer's devices are served to other
// computers; releasing the last one stops serving. The tray launcher and the
// quendo-server daemon each hold one.
#pragma once

#include "com/class_factory.h"
#include "quendo/devices.h"

namespace server {

inline constexpr CLSID CLSID_QvnServer = com::Guid("D903D593-3EC3-45F6-AD73-330955A73F4C");
inline constexpr const char* kQvnServerProgId = "QuendoServer.QvnServer.1";

com::ModuleLock& ModuleLock() noexcept;

// Creates an instance answering riid; fails (with an error object saying
// why) when serving cannot start: no secret, or an address that cannot be
// listened on.
HRESULT CreateQvnServer(REFIID riid, void** object) noexcept;

}  // namespace server
