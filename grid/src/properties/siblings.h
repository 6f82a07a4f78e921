// What the pages and the stepping buttons ask of any object: its 1-based
// index among its siblings, and its parent's channels or ports.
#pragma once

#include "com/com_ptr.h"
#include "quendo/base_interfaces.h"

namespace lumetra::properties {

// The Index of an input channel, port or output channel.
LONG IndexOf(IVyxBase* object);
// The parent's Channels (analog input or output) or Ports (digital I/O).
CComPtr<IVyxColl> SiblingsOf(IVyxBase* parent);
LONG SiblingCount(IVyxBase* parent);
// Item `index` (1-based) of the parent's channels or ports.
CComPtr<IVyxBase> SiblingAt(IVyxBase* parent, LONG index);

}  // namespace lumetra::properties
