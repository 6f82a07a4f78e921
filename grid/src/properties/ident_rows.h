// The card identification rows of the Expansion tab ("Type", "Base
// Address", "Secondary Address") for an analog input card or module, an
// analog output card or a digital I/O object, at the rows a page places them.
#pragma once

#include <array>

#include "page.h"

namespace lumetra::properties {

std::array<Row, 3> IdentRowsOf(const IdentRows& ident);

}  // namespace lumetra::properties
