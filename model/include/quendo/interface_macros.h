// Shorthands for the contract's many small interfaces: a typed collection
// that only adds the typed Item/ItemByName pair, an interface that adds
// nothing to its base (it exists so that QueryInterface tells kinds apart),
// and the named item getters of the channel and port collections
// (Channel00, PortA, ...), each a fixed position of the collection.
#pragma once

#include "com/guid.h"
#include "quendo/base_interfaces.h"

// A typed collection interface: Item and ItemByName answer `item`; `coll`
// is IVyxColl or IVyxCollFull.
#define QUENDO_TYPED_COLLECTION(name, item, coll, guid) \
  struct name : IVyxTypedColl<item, coll> {             \
    static constexpr IID iid = com::Guid(guid);         \
                                                        \
   protected:                                           \
    ~name() = default;                                  \
  }

// An interface that adds no member to `base`.
#define QUENDO_EMPTY_INTERFACE(name, base, guid) \
  struct name : base {                           \
    static constexpr IID iid = com::Guid(guid);  \
    using Base = base;                           \
                                                 \
   protected:                                    \
    ~name() = default;                           \
  }

// A card or module interface whose only own member is its typed channel or
// port collection (`getter` is Channels or Ports).
#define QUENDO_CARD_INTERFACE(name, base, getter, collection, guid) \
  struct name : base {                                              \
    static constexpr IID iid = com::Guid(guid);                     \
    using Base = base;                                              \
    virtual HRESULT get_##getter(collection** out) = 0;             \
                                                                    \
   protected:                                                       \
    ~name() = default;                                              \
  }

// A typed collection over IVyxColl with named getters of fixed items; the
// getters follow the guid, e.g. QUENDO_CHANNELS_0_TO_7(IPxm8Channel).
#define QUENDO_NAMED_COLLECTION(name, item, guid, ...) \
  struct name : IVyxTypedColl<item> {                  \
    static constexpr IID iid = com::Guid(guid);        \
    __VA_ARGS__                                        \
                                                       \
   protected:                                          \
    ~name() = default;                                 \
  }

// One named getter of a collection: a fixed item as `item`.
#define QUENDO_NAMED_ITEM(item, name) virtual HRESULT get_##name(item** out) = 0;
// The same as a layout entry (the position is the implementation's).
#define QUENDO_NAMED_ITEM_AT(item, name, position) QUENDO_NAMED_ITEM(item, name)

// Layouts of named getters: X(item, name, 1-based position) for each getter,
// so that the contract declares them and the implementation binds each to
// its position from the one list.
// clang-format off
#define QUENDO_LAYOUT_0_TO_1(X, i) X(i, Channel0, 1) X(i, Channel1, 2)
#define QUENDO_LAYOUT_0_TO_3(X, i) QUENDO_LAYOUT_0_TO_1(X, i) X(i, Channel2, 3) X(i, Channel3, 4)
#define QUENDO_LAYOUT_0_TO_7(X, i) \
  QUENDO_LAYOUT_0_TO_3(X, i) X(i, Channel4, 5) X(i, Channel5, 6) X(i, Channel6, 7) X(i, Channel7, 8)
#define QUENDO_LAYOUT_1_TO_8(X, i)                                                            \
  X(i, Channel1, 1) X(i, Channel2, 2) X(i, Channel3, 3) X(i, Channel4, 4) X(i, Channel5, 5) \
  X(i, Channel6, 6) X(i, Channel7, 7) X(i, Channel8, 8)
#define QUENDO_LAYOUT_00_TO_15(X, i)                                                              \
  X(i, Channel00, 1) X(i, Channel01, 2) X(i, Channel02, 3) X(i, Channel03, 4) X(i, Channel04, 5)  \
  X(i, Channel05, 6) X(i, Channel06, 7) X(i, Channel07, 8) X(i, Channel08, 9) X(i, Channel09, 10) \
  X(i, Channel10, 11) X(i, Channel11, 12) X(i, Channel12, 13) X(i, Channel13, 14)                 \
  X(i, Channel14, 15) X(i, Channel15, 16)
// The Kelthorn blocks' sensor channel stands last.
#define QUENDO_LAYOUT_00_TO_15_CJC(X, i) QUENDO_LAYOUT_00_TO_15(X, i) X(i, ChannelCJC, 17)
#define QUENDO_LAYOUT_0_TO_7_CJC(X, i) QUENDO_LAYOUT_0_TO_7(X, i) X(i, ChannelCJC, 9)
// The thermocouple cards' CJC channels stand first in their groups.
#define QUENDO_LAYOUT_CJC_02_TO_15(X, i)                                                           \
  X(i, ChannelCJC, 1) X(i, Channel02, 2) X(i, Channel03, 3) X(i, Channel04, 4) X(i, Channel05, 5) \
  X(i, Channel06, 6) X(i, Channel07, 7) X(i, Channel08, 8) X(i, Channel09, 9) X(i, Channel10, 10) \
  X(i, Channel11, 11) X(i, Channel12, 12) X(i, Channel13, 13) X(i, Channel14, 14) X(i, Channel15, 15)
#define QUENDO_LAYOUT_CJC_01_TO_07(X, i)                                                           \
  X(i, ChannelCJC, 1) X(i, Channel01, 2) X(i, Channel02, 3) X(i, Channel03, 4) X(i, Channel04, 5) \
  X(i, Channel05, 6) X(i, Channel06, 7) X(i, Channel07, 8)
#define QUENDO_LAYOUT_TWO_CJC(X, i)                                                                 \
  X(i, ChannelCJC1, 1) X(i, Channel01, 2) X(i, Channel02, 3) X(i, Channel03, 4) X(i, Channel04, 5) \
  X(i, Channel05, 6) X(i, Channel06, 7) X(i, Channel07, 8) X(i, ChannelCJC2, 9) X(i, Channel09, 10) \
  X(i, Channel10, 11) X(i, Channel11, 12) X(i, Channel12, 13) X(i, Channel13, 14)                  \
  X(i, Channel14, 15) X(i, Channel15, 16)
#define QUENDO_LAYOUT_PXM90(X, i)                                                                   \
  X(i, ChannelCJC1, 1) X(i, Channel01, 2) X(i, Channel02, 3) X(i, Channel03, 4) X(i, Channel04, 5) \
  X(i, Channel05, 6) X(i, Channel06, 7) X(i, Channel07, 8) X(i, Channel08, 9) X(i, Channel09, 10)  \
  X(i, Channel10, 11) X(i, Channel11, 12) X(i, Channel12, 13) X(i, Channel13, 14)                  \
  X(i, Channel14, 15) X(i, Channel15, 16) X(i, ChannelCJC2, 17) X(i, Channel17, 18)                \
  X(i, Channel18, 19) X(i, Channel19, 20) X(i, Channel20, 21) X(i, Channel21, 22)                  \
  X(i, Channel22, 23) X(i, Channel23, 24) X(i, Channel24, 25) X(i, Channel25, 26)                  \
  X(i, Channel26, 27) X(i, Channel27, 28) X(i, Channel28, 29) X(i, Channel29, 30)                  \
  X(i, Channel30, 31) X(i, Channel31, 32) X(i, ChannelCJC3, 33) X(i, Channel33, 34)                \
  X(i, Channel34, 35) X(i, Channel35, 36) X(i, Channel36, 37) X(i, Channel37, 38)                  \
  X(i, Channel38, 39) X(i, Channel39, 40) X(i, Channel40, 41) X(i, Channel41, 42)                  \
  X(i, Channel42, 43) X(i, Channel43, 44) X(i, Channel44, 45) X(i, Channel45, 46)                  \
  X(i, Channel46, 47) X(i, Channel47, 48) X(i, ChannelCJC4, 49) X(i, Channel49, 50)                \
  X(i, Channel50, 51) X(i, Channel51, 52) X(i, Channel52, 53) X(i, Channel53, 54)                  \
  X(i, Channel54, 55) X(i, Channel55, 56) X(i, Channel56, 57) X(i, Channel57, 58)                  \
  X(i, Channel58, 59) X(i, Channel59, 60) X(i, Channel60, 61) X(i, Channel61, 62)                  \
  X(i, Channel62, 63) X(i, Channel63, 64)

// The declarations of a layout's getters: QUENDO_CHANNELS_0_TO_7(IPxm8Channel), ...
#define QUENDO_CHANNELS_0_TO_1(item) QUENDO_LAYOUT_0_TO_1(QUENDO_NAMED_ITEM_AT, item)
#define QUENDO_CHANNELS_0_TO_3(item) QUENDO_LAYOUT_0_TO_3(QUENDO_NAMED_ITEM_AT, item)
#define QUENDO_CHANNELS_0_TO_7(item) QUENDO_LAYOUT_0_TO_7(QUENDO_NAMED_ITEM_AT, item)
#define QUENDO_CHANNELS_1_TO_8(item) QUENDO_LAYOUT_1_TO_8(QUENDO_NAMED_ITEM_AT, item)
#define QUENDO_CHANNELS_00_TO_15(item) QUENDO_LAYOUT_00_TO_15(QUENDO_NAMED_ITEM_AT, item)
#define QUENDO_CJC_02_TO_15(item) QUENDO_LAYOUT_CJC_02_TO_15(QUENDO_NAMED_ITEM_AT, item)
#define QUENDO_CJC_01_TO_07(item) QUENDO_LAYOUT_CJC_01_TO_07(QUENDO_NAMED_ITEM_AT, item)
#define QUENDO_TWO_CJC_CHANNELS(item) QUENDO_LAYOUT_TWO_CJC(QUENDO_NAMED_ITEM_AT, item)
#define QUENDO_PXM90_CHANNELS(item) QUENDO_LAYOUT_PXM90(QUENDO_NAMED_ITEM_AT, item)
// clang-format on
