// The named channel getters of the typed channel collections (Channel0,
// Channel00, ChannelCJC1, ...). A layout list of the contract
// (quendo/interface_macros.h) names each getter with its fixed position; a
// layout mixin binds every getter of its list to that position through the
// collection's NamedItem, so a typed collection is one line:
//
//   using Pxm8Channels = CardChannels<IPxm8Channels, Channels0To7>;
//
// A collection with a lookup of its own (a second kind of channel) gives its
// base a NamedItem of its own and puts the layout mixin over that base.
#pragma once

#include "quendo/interface_macros.h"

#define QUENDO_NAMED_ITEM_OVERRIDE(item, name, position) \
  HRESULT get_##name(item** out) override { return this->NamedItem(position, out); }

// Mixin `name` implements the getters of layout `layout` over `Base`, which
// gives NamedItemType (the typed element) and NamedItem (position, out).
#define QUENDO_NAMED_LAYOUT_MIXIN(name, layout)                             \
  template <class Base>                                                     \
  class name : public Base {                                                \
   public:                                                                  \
    using Base::Base;                                                       \
    layout(QUENDO_NAMED_ITEM_OVERRIDE, typename Base::NamedItemType)        \
  }

namespace quendo {

QUENDO_NAMED_LAYOUT_MIXIN(Channels0To1, QUENDO_LAYOUT_0_TO_1);
QUENDO_NAMED_LAYOUT_MIXIN(Channels0To3, QUENDO_LAYOUT_0_TO_3);
QUENDO_NAMED_LAYOUT_MIXIN(Channels0To7, QUENDO_LAYOUT_0_TO_7);
QUENDO_NAMED_LAYOUT_MIXIN(Channels1To8, QUENDO_LAYOUT_1_TO_8);
QUENDO_NAMED_LAYOUT_MIXIN(Channels00To15, QUENDO_LAYOUT_00_TO_15);
QUENDO_NAMED_LAYOUT_MIXIN(ChannelsCjc02To15, QUENDO_LAYOUT_CJC_02_TO_15);
QUENDO_NAMED_LAYOUT_MIXIN(ChannelsCjc01To07, QUENDO_LAYOUT_CJC_01_TO_07);
QUENDO_NAMED_LAYOUT_MIXIN(ChannelsTwoCjc, QUENDO_LAYOUT_TWO_CJC);
QUENDO_NAMED_LAYOUT_MIXIN(ChannelsPxm90, QUENDO_LAYOUT_PXM90);
QUENDO_NAMED_LAYOUT_MIXIN(Channels00To15Cjc, QUENDO_LAYOUT_00_TO_15_CJC);
QUENDO_NAMED_LAYOUT_MIXIN(Channels0To7Cjc, QUENDO_LAYOUT_0_TO_7_CJC);

}  // namespace quendo
