/*
 * Makes digital I/O cards from a table in which each row joins a kind's values to the functions
 * that build its objects. CreateDigitalIOCard finds the row by type and calls its makeCard; the
 * card keeps a reference to that row and later, in Init, uses it to create its port collection and
 * fill it port by port. The concrete classes enter through KindClasses alone, and Kind turns them
 * into plain function pointers, so the code that uses a row needs no knowledge of the types. The
 * rows are const and shared by all cards of a kind, so nothing specific to one card may be kept in
 * them.
 */
#include "digital_io/digital_io_kinds.h"

#include <new>

#include "base/create.h"
#include "digital_io/digital_io.h"
#include "digital_io/digital_io_kind.h"
#include "digital_io/port.h"
#include "digital_io/ports.h"
#include "errors/device_types.h"

namespace quendo {

// Init stores this result as the card's configuration port code, in place of the 0 in the Tremolux
// row.
LONG TremoluxPortCode(LONG deviceType) noexcept { return IsTremolux516Family(deviceType) ? 32 : 0; }
// The two values share bit 0 and differ in the bits above it.
LONG TremoluxScanFlags(LONG deviceType) noexcept { return IsTremolux516Family(deviceType) ? 0x101 : 0x41; }

namespace {

// One instance per collection class gives the row an ordinary function pointer with a common
// signature. The kind is passed on to the new collection along with its parent.
template <class Collection>
HRESULT CreatePorts(IUnknown* card, const DigitalIOKind& kind, IPorts** ports) noexcept {
  return CreateChild<Collection>(card, ports, kind);
}

template <class Collection>
HRESULT AddPort(IPorts* ports, LONG number) noexcept {
  CComPtr<IPort> port;
  // The cast is unchecked: `ports` must come from the same row's createPorts. Kind ensures the
  // match by taking both functions from one Classes::Ports. The local reference to the new port is
  // dropped on return, so the caller learns only the result.
  return static_cast<Collection*>(ports)->AddPort(number, &port);
}

template <class T>
HRESULT MakeCard(const DigitalIOKind& kind, IDigitalIO** card) noexcept {
  // The function is noexcept and called through a pointer, so running out of memory has to become
  // a result here; any other exception would end the program.
  try {
    // The smart pointer owns the card from the start, so a failed FinalConstruct or QueryInterface
    // releases it. On success QueryInterface gives the caller its own reference. The card still
    // needs its Init.
    CComPtr<T> object(new T(kind));
    RETURN_IF_FAILED(object->FinalConstruct());
    return object->QueryInterface(IDigitalIO::iid, reinterpret_cast<void**>(card));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

template <class T>
HRESULT MakePort(const DigitalIOKind& kind, LONG number, IPort** port) noexcept {
  try {
    CComPtr<T> object(new T(kind));
    RETURN_IF_FAILED(object->FinalConstruct());
    // Set before the port is handed out, so the caller does not receive a port that lacks its
    // number.
    object->SetPortNumber(number);
    return object->QueryInterface(IPort::iid, reinterpret_cast<void**>(port));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The port kinds (names by port number; dev, port, exp; initial direction;
// scan flags; marked at start; channel word; always scannable).
constexpr std::array<std::u16string_view, 6> kBankNames{u"Port 0A", u"Port 0B", u"Port 0C",
                                                        u"Port 1A", u"Port 1B", u"Port 1C"};
// A port's number is the index of its name, so the order matters. Three of the six slots are
// filled here and the rest are empty views; kBankNames uses all six, with numbers 0 to 2 for the
// first bank and 3 to 5 for the second.
constexpr std::array<std::u16string_view, 6> kLetterNames{u"Port A", u"Port B", u"Port C"};
// The values are matched to PortKind's fields by position alone, and swapped neighbours of the
// same type would still compile. Here 12, 0, 1 are ioDevice, portCode and expansionPort.
constexpr PortKind kDirectP2Port{{u"PortA", u"PortB", u"PortC"}, 12, 0, 1, pcInput, 0x2001, true, 100000, true};
constexpr PortKind kDirectP3Port{{u"PortA"}, 1, 0, 2, pcInput, 1, true, 100000, true};
constexpr PortKind kPxm20Port{kBankNames, 3, 0, 1, pcInput, 0x4001, true, 20, false};
constexpr PortKind kPxm21Port{kBankNames, 3, 0, 1, pcInput, 0x4001, true, 21, false};
// This kind and the next three have no configuration write (CardConfiguration::kNone), so their
// ports are not marked at start. The kinds that do have one start marked.
constexpr PortKind kPxm23Port{kLetterNames, 4, 0, 1, pcInput, 0x4001, false, 23, false};
// Pxm24 and Pxm25 start as outputs, and their rows set directionSettable to false; a kind with a
// settable direction starts as input.
constexpr PortKind kPxm24Port{kLetterNames, 5, 0, 1, pcOutput, 0x4001, false, 24, false};
constexpr PortKind kPxm25Port{{u"Port A"}, 6, 0, 1, pcOutput, 0x4001, false, 25, false};
constexpr PortKind kPxm208Port{{u"Port 0", u"Port 1"}, 6, 0, 1, pcInput, 0x4001, false, 208, false};
// Port code and flags by the unit's family; marked at start, so that the
// unit gets the direction before the first access.
constexpr PortKind kTremoluxPort{{u"Port 0"}, 8, 0, 0, pcInput, 0x41, true, 100000, true};

// The index tells which step a text belongs to: 0 and 1 for setting and writing the first bank, 2
// and 3 for the second. A kind with a single write leaves the last two unfilled, and a write text
// must stay at index 1 even where it is the only one.
constexpr std::array<std::string_view, 4> kDirectP2Texts{"Failed to set configuration of DirectP2",
                                                          "Failed to write configuration of DirectP2"};
constexpr std::array<std::string_view, 4> kPxm20Texts{
    "Failed to set configuration of first bank of Pxm20 ports.",
    "Failed to write configuration of first bank of Pxm20 ports.",
    "Failed to set configuration of second bank of Pxm20 ports.",
    "Failed to write configuration of second bank of Pxm20 ports."};
constexpr std::array<std::string_view, 4> kPxm21Texts{
    "Failed to set configuration of first bank of Pxm21 ports.",
    "Failed to write configuration of first bank of Pxm21 ports.",
    "Failed to set configuration of second bank of Pxm21 ports.",
    "Failed to write configuration of second bank of Pxm21 ports."};
constexpr std::array<std::string_view, 4> kDirectP3Texts{"", "Failed to write configuration in DirectP3"};
constexpr std::array<std::string_view, 4> kTremoluxTexts{"", "Failed to write configuration to Tremolux DigitalIO port"};
constexpr std::array<std::string_view, 4> kNoTexts{};

// The classes of each kind: card, port collection, port.
template <class Own, class OwnPorts, const CLSID& CardId, template <class> class Collection, const CLSID& PortId,
          class OwnPort, class... PortFaces>
struct KindClasses {
  using Card = DigitalIO<Own, OwnPorts, CardId>;
  using Ports = Collection<OwnPorts>;
  using Port = quendo::Port<PortId, OwnPort, PortFaces...>;
};

using DirectP2Classes = KindClasses<IDirectP2, IDirectP2Ports, CLSID_DirectP2, LetteredPorts, CLSID_DirectP2Port,
                                    IDirectP2Port>;
using DirectP3Classes =
    KindClasses<IDirectP3, IDirectP3Ports, CLSID_DirectP3, P3Ports, CLSID_DirectP3Port, IDirectP3Port>;
using Pxm20Classes = KindClasses<IPxm20, IPxm20Ports, CLSID_Pxm20, TwoBankPorts, CLSID_Pxm20Port, IPxm20Port>;
using Pxm21Classes = KindClasses<IPxm21, IPxm21Ports, CLSID_Pxm21, TwoBankPorts, CLSID_Pxm21Port, IPxm21Port>;
using Pxm23Classes =
    KindClasses<IPxm23, IPxm23Ports, CLSID_Pxm23, OneBankPorts, CLSID_Pxm23Port, IPxm23Port, IPort>;
using Pxm24Classes =
    KindClasses<IPxm24, IPxm24Ports, CLSID_Pxm24, OneBankPorts, CLSID_Pxm24Port, IPxm24Port, IPort>;
using Pxm25Classes =
    KindClasses<IPxm25, IPxm25Ports, CLSID_Pxm25, NumberedPorts, CLSID_Pxm25Port, IPxm25Port, IPort>;
using Pxm208Classes =
    KindClasses<IPxm208, IPxm208Ports, CLSID_Pxm208, TwoNumberedPorts, CLSID_Pxm208Port, IPxm208Port, IPort>;
using TremoluxClasses = KindClasses<ITrxDirectDIO, ITrxDirectDIOPorts, CLSID_TrxDirectDIO, NumberedPorts,
                                    CLSID_TrxDirectDIOPort, ITrxDirectDIOPort, IPort>;

// One row per kind: type, module limit, configuration write with its
// device type, port code and expansion port, its texts, whether the
// ports' direction can be set, Tremolux codes, ports, collection name,
// port values and classes.
template <class Classes>
constexpr DigitalIOKind Kind(DigitalIOType type, LONG moduleLimit, CardConfiguration configuration,
                             std::array<LONG, 3> cfg, std::array<std::string_view, 4> texts, bool directionSettable,
                             bool tremoluxCodes, LONG ports, std::u16string_view portsName, PortKind port) {
  // The order has to follow DigitalIOKind's fields. The cfg triple is spread over cfgDevice,
  // cfgPort and cfgExpansion, so DirectP2's {12, 3, 1} writes to port code 3, while its ports use
  // code 0. All four functions come from the same Classes, which keeps card, collection and port
  // types together.
  return {type,
          moduleLimit,
          configuration,
          cfg[0],
          cfg[1],
          cfg[2],
          texts,
          directionSettable,
          tremoluxCodes,
          ports,
          portsName,
          port,
          MakeCard<typename Classes::Card>,
          CreatePorts<typename Classes::Ports>,
          AddPort<typename Classes::Ports>,
          MakePort<typename Classes::Port>};
}

using CC = CardConfiguration;
// The Tremolux card's module limit is 0: the unit has one port at one place.
const DigitalIOKind kKinds[] = {
    Kind<DirectP2Classes>(diotDirectP2, 1, CC::kDirectP2, {12, 3, 1}, kDirectP2Texts, true, false, 3,
                          u"P2 Local Ports Collection", kDirectP2Port),
    Kind<DirectP3Classes>(diotDirectP3, 1, CC::kDirectP3, {1, 1, 2}, kDirectP3Texts, true, false, 1,
                          u"P3 Local Ports Collection", kDirectP3Port),
    Kind<Pxm20Classes>(diotPxm20, 1, CC::kTwoBanks, {3, 3, 1}, kPxm20Texts, true, false, 6, u"Pxm20 Ports Collection",
                       kPxm20Port),
    Kind<Pxm21Classes>(diotPxm21, 1, CC::kTwoBanks, {3, 3, 1}, kPxm21Texts, true, false, 6, u"Pxm21 Ports Collection",
                       kPxm21Port),
    Kind<Pxm23Classes>(diotPxm23, 1, CC::kNone, {0, 0, 0}, kNoTexts, true, false, 3, u"Pxm23 Ports Collection",
                       kPxm23Port),
    Kind<Pxm24Classes>(diotPxm24, 1, CC::kNone, {0, 0, 0}, kNoTexts, false, false, 3, u"Pxm24 Ports Collection",
                       kPxm24Port),
    Kind<Pxm25Classes>(diotPxm25, 4, CC::kNone, {0, 0, 0}, kNoTexts, false, false, 1, u"Pxm25 Ports Collection",
                       kPxm25Port),
    Kind<Pxm208Classes>(diotPxm208, 2, CC::kNone, {0, 0, 0}, kNoTexts, true, false, 2, u"Pxm208 Ports Collection",
                        kPxm208Port),
    Kind<TremoluxClasses>(diotTrxDirect, 0, CC::kTremolux, {8, 0, 0}, kTremoluxTexts, false, true, 1,
                          u"TrxDirectDIO Ports Collection", kTremoluxPort),
};

}  // namespace

HRESULT CreateDigitalIOCard(DigitalIOType type, IDigitalIO** card) noexcept {
  if (!card) return VYX_E_NULL_POINTER;
  *card = nullptr;
  // The loop must bind a reference to the row in the table: the card holds on to it for its whole
  // life, and a copy made here would be gone after the call.
  for (const DigitalIOKind& kind : kKinds)
    if (kind.type == type) return kind.makeCard(kind, card);
  // A type without a row ends here, with *card still null.
  return VYX_E_NOT_SUPPORTED;
}

}  // namespace quendo
