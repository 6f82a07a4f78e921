// What tells the digital I/O card kinds apart: one row per kind with the
// card's values, its configuration write and the values of its ports. A new
// kind is a row (digital_io_kinds.cpp), not a class.
#pragma once

#include <array>
#include <string_view>

#include "quendo/digital_io.h"

namespace quendo {

// The card's write of its ports' directions before a port access.
enum class CardConfiguration {
  kNone,      // the direction is fixed or set by a jumper
  kDirectP2,  // one 8255 word for the three ports
  kTwoBanks,  // one 8255 word per bank of three ports (Pxm20, Pxm21)
  kDirectP3,  // the P3 port's direction bit (/2000 series only)
  kTremolux,  // the Tremolux port's direction, before every access
};

// The values of the kind's ports.
struct PortKind {
  std::array<std::u16string_view, 6> names;  // by port number
  LONG ioDevice;                             // the arguments of vyxReadIO and vyxWriteIO
  LONG portCode;
  LONG expansionPort;
  PortConfiguration initial;
  LONG scanFlags;  // 1 also marks a 16-bit port
  bool needSetAtStart;
  LONG channelWord;      // the channel type of the trigger values
  bool alwaysScannable;  // else scannable on the devices that scan ports
};

struct DigitalIOKind {
  DigitalIOType type;
  LONG moduleLimit;
  CardConfiguration configuration;
  // The card's own configuration write: I/O device type, port code, expansion port.
  LONG cfgDevice;
  LONG cfgPort;
  LONG cfgExpansion;
  // Texts of a refused configuration: set, write (first bank), set, write (second bank).
  std::array<std::string_view, 4> configurationTexts;
  bool directionSettable;  // put_Configuration accepts pcInput and pcOutput
  // Port code and scan flags follow the Tremolux family (TrxDirectDIO).
  bool tremoluxCodes;
  LONG portCount;
  std::u16string_view portsName;
  PortKind port;
  // A new card of the kind, not yet initialised.
  HRESULT (*makeCard)(const DigitalIOKind& kind, IDigitalIO** card) noexcept;
  // The kind's port collection, with `card` as its parent.
  HRESULT (*createPorts)(IUnknown* card, const DigitalIOKind& kind, IPorts** ports) noexcept;
  // Port `number` of the kind appended to `ports`; Init's failure is returned.
  HRESULT (*addPort)(IPorts* ports, LONG number) noexcept;
  // A new port of the kind with its number, not yet initialised.
  HRESULT (*makePort)(const DigitalIOKind& kind, LONG number, IPort** port) noexcept;
};

// The Tremolux port code and the Tremolux port's scan flags on `device`.
LONG TremoluxPortCode(LONG deviceType) noexcept;
LONG TremoluxScanFlags(LONG deviceType) noexcept;

}  // namespace quendo
