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

// Runs of numbered channel getters: Channel0 .. Channel7, Channel00 .. Channel15, ...
// clang-format off
#define QUENDO_CHANNELS_0_TO_1(item) QUENDO_NAMED_ITEM(item, Channel0) QUENDO_NAMED_ITEM(item, Channel1)
#define QUENDO_CHANNELS_0_TO_3(item) \
  QUENDO_CHANNELS_0_TO_1(item) QUENDO_NAMED_ITEM(item, Channel2) QUENDO_NAMED_ITEM(item, Channel3)
#define QUENDO_CHANNELS_0_TO_7(item)                                  \
  QUENDO_CHANNELS_0_TO_3(item)                                        \
  QUENDO_NAMED_ITEM(item, Channel4) QUENDO_NAMED_ITEM(item, Channel5) \
  QUENDO_NAMED_ITEM(item, Channel6) QUENDO_NAMED_ITEM(item, Channel7)
#define QUENDO_CHANNELS_1_TO_8(item)                                  \
  QUENDO_NAMED_ITEM(item, Channel1) QUENDO_NAMED_ITEM(item, Channel2) \
  QUENDO_NAMED_ITEM(item, Channel3) QUENDO_NAMED_ITEM(item, Channel4) \
  QUENDO_NAMED_ITEM(item, Channel5) QUENDO_NAMED_ITEM(item, Channel6) \
  QUENDO_NAMED_ITEM(item, Channel7) QUENDO_NAMED_ITEM(item, Channel8)
#define QUENDO_CHANNELS_01_TO_07(item)                                  \
  QUENDO_NAMED_ITEM(item, Channel01) QUENDO_NAMED_ITEM(item, Channel02) \
  QUENDO_NAMED_ITEM(item, Channel03) QUENDO_NAMED_ITEM(item, Channel04) \
  QUENDO_NAMED_ITEM(item, Channel05) QUENDO_NAMED_ITEM(item, Channel06) \
  QUENDO_NAMED_ITEM(item, Channel07)
#define QUENDO_CHANNELS_09_TO_15(item)                                  \
  QUENDO_NAMED_ITEM(item, Channel09) QUENDO_NAMED_ITEM(item, Channel10) \
  QUENDO_NAMED_ITEM(item, Channel11) QUENDO_NAMED_ITEM(item, Channel12) \
  QUENDO_NAMED_ITEM(item, Channel13) QUENDO_NAMED_ITEM(item, Channel14) \
  QUENDO_NAMED_ITEM(item, Channel15)
#define QUENDO_CHANNELS_00_TO_15(item)                              \
  QUENDO_NAMED_ITEM(item, Channel00) QUENDO_CHANNELS_01_TO_07(item) \
  QUENDO_NAMED_ITEM(item, Channel08) QUENDO_CHANNELS_09_TO_15(item)
// clang-format on
