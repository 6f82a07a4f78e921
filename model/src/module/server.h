// The model as an in-process server: its one creatable class and the bodies
// of the library's exports. The exports themselves (exports.cpp) are built
// into the Quendo module only; these bodies live in the model library so that
// tests can reach them without loading the module.
#pragma once

#include "com/class_factory.h"

namespace quendo {

// The module-wide lock count behind DllCanUnloadNow.
com::ModuleLock& ServerLock() noexcept;

// Builds a system object and answers riid on it.
HRESULT CreateSystemObject(REFIID riid, void** object) noexcept;

HRESULT ServerGetClassObject(REFCLSID clsid, REFIID riid, void** object) noexcept;
// S_OK only when no server lock is held and no object lives: a model object
// does not hold the module lock itself, so live objects are counted instead.
HRESULT ServerCanUnloadNow() noexcept;
// Writes the class registration of the module holding `addressInModule`:
// the ProgIDs, the class key (removed and rewritten), its Programmable and
// TypeLib keys. SELFREG_E_CLASS when a key cannot be written.
HRESULT ServerRegister(const void* addressInModule) noexcept;
HRESULT ServerUnregister() noexcept;

}  // namespace quendo
