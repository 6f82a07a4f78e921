// Reading a machine description: every mistake is reported with the element
// it was found in.
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "sim/expansion_card.h"
#include "sim/machine_description.h"
#include "xml/document.h"

namespace sim {
namespace {

constexpr std::string_view kMachine = "machine";
constexpr std::string_view kParallelPort = "parallelPort";
constexpr std::string_view kDevice = "device";
constexpr std::string_view kUnit = "unit";
constexpr std::string_view kKind = "kind";
constexpr std::string_view kCard = "card";
constexpr std::string_view kInput = "input";

// A mistake in the description; `where` names the element.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Being noreturn lets functions such as parseFlag end in a call to it without a return value.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw DescriptionError(where + ": " + what);
}

// Takes decimal, or hexadecimal after 0x: "0x3BC" gives 956, while "010" is plain 10. A sign or a
// space is refused, since from_chars accepts neither for an unsigned value.
std::uint32_t parseNumber(const std::string& where, const std::string& name, const std::string& text,
                          std::uint32_t largest) {
  std::string_view digits = text;
  int base = 10;
  // More than two characters are required, so a bare "0x" stays decimal and fails at the x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars stops at the first character it cannot use, so the end has to be compared too:
  // "12a" would otherwise pass as 12. A value too big for 32 bits also ends here, as not a number.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    fail(where, name + " \"" + text + "\" is not a number");
  }
  if (value > largest) fail(where, name + " " + text + " is out of range (at most " + std::to_string(largest) + ")");
  return value;
}

// The words are matched exactly, in lower case; "True" is refused.
bool parseFlag(const std::string& where, const std::string& name, const std::string& text) {
  if (text == "true" || text == "yes" || text == "1") return true;
  if (text == "false" || text == "no" || text == "0") return false;
  fail(where, name + " \"" + text + "\" is not true or false");
}

// Only elements, comments and blank text may stand between elements.
std::vector<xml::Node> childElements(const std::string& where, const xml::Node& node) {
  std::vector<xml::Node> elements;
  for (const xml::Node& child : node.children()) {
    switch (child.type()) {
      case xml::NodeType::Element:
        elements.push_back(child);
        break;
      case xml::NodeType::Text:
      case xml::NodeType::CData:
        // Blank text is the indentation between elements; anything else is most likely a misplaced
        // value, so it is reported and not dropped.
        if (child.value().find_first_not_of(" \t\r\n") != std::string::npos) fail(where, "unexpected text");
        break;
      default:
        break;
    }
  }
  return elements;
}

// A card: kind, base channel and card-wide settings, then one <input> per
// described channel; checked as the simulator will build it.
CardDescription readCard(const std::string& where, const xml::Node& node) {
  CardDescription card;
  bool hasKind = false, hasBase = false;
  for (const xml::Attribute& attribute : node.attributes()) {
    if (attribute.name == kKind) {
      card.kind = attribute.value;
      hasKind = true;
    } else if (attribute.name == "base") {
      card.baseChannel = parseNumber(where, attribute.name, attribute.value, 15);
      hasBase = true;
    } else {
      // An attribute not known here is no mistake at this point: it is kept as a setting, in
      // document order, and goes with the finished card to cardDescriptionProblem.
      card.settings.push_back(Setting{attribute.name, attribute.value});
    }
  }
  // An empty kind counts as missing, just like an absent one.
  if (!hasKind || card.kind.empty()) fail(where, "kind is missing");
  if (!hasBase) fail(where, "base is missing");
  int input = 0;
  for (const xml::Node& child : childElements(where, node)) {
    // Counts inputs from 1 for the messages, apart from the channel number: the first input may
    // well describe channel 5.
    const std::string inputWhere = where + ", " + std::string(kInput) + " " + std::to_string(++input);
    if (child.name() != kInput) fail(where, "unexpected element <" + child.name() + ">");
    CardInputDescription channel;
    bool hasChannel = false;
    for (const xml::Attribute& attribute : child.attributes()) {
      if (attribute.name == "channel") {
        // Up to the widest card's inputs (the Pxm90's 64); the card checks its own count.
        channel.channel = parseNumber(inputWhere, attribute.name, attribute.value, 63);
        hasChannel = true;
      } else {
        channel.quantities.push_back(Setting{attribute.name, attribute.value});
      }
    }
    if (!hasChannel) fail(inputWhere, "channel is missing");
    // Since childElements does the looking, stray text inside an input is refused here as well.
    if (!childElements(inputWhere, child).empty()) fail(inputWhere, "an input holds no elements");
    card.inputs.push_back(std::move(channel));
  }
  // An empty text means that no problem was found. The check needs the whole card, so it follows
  // the last input.
  if (const std::string problem = cardDescriptionProblem(card); !problem.empty()) fail(where, problem);
  return card;
}

// A device and its parts; `level` counts from 1 for a device or unit that
// is not a part. Parts are read one level down, at most kMaxDeviceNesting.
DeviceDescription readDevice(const std::string& where, const xml::Node& node, int level = 1) {
  DeviceDescription device;
  for (const xml::Attribute& attribute : node.attributes()) {
    if (attribute.name == kKind) {
      device.kind = attribute.value;
    } else {
      // Settings are not checked here; whoever builds the device looks them up by name through
      // setting.
      device.settings.push_back(Setting{attribute.name, attribute.value});
    }
  }
  if (device.kind.empty()) fail(where, "kind is missing");
  int part = 0;
  for (const xml::Node& child : childElements(where, node)) {
    if (child.name() == kCard) {
      // Cards and parts are numbered apart, each from 1, so "device 1, card 2" is the second card
      // however many parts stand before it.
      const std::string cardWhere = where + ", " + std::string(kCard) + " " + std::to_string(device.cards.size() + 1);
      // Asked before the card is read, so that the message is about the carrier and not about some
      // detail of the card. The kind is known by now, as the attributes come first.
      if (!carriesCards(device.kind)) fail(cardWhere, "a " + device.kind + " carries no cards");
      CardDescription card = readCard(cardWhere, child);
      // Cards on one carrier are told apart by base channel, so each new card is compared with
      // those already taken.
      for (const CardDescription& other : device.cards) {
        if (other.baseChannel == card.baseChannel)
          fail(cardWhere, "base channel " + std::to_string(card.baseChannel) + " already carries a " + other.kind);
      }
      device.cards.push_back(std::move(card));
      continue;
    }
    const std::string partWhere = where + ", " + std::string(kDevice) + " " + std::to_string(++part);
    if (child.name() != kDevice) fail(where, "unexpected element <" + child.name() + ">");
    // A device at the deepest level may exist and carry cards but hold no parts. This also bounds
    // the recursion.
    if (level == kMaxDeviceNesting)
      fail(where, "devices nested more than " + std::to_string(kMaxDeviceNesting) + " levels deep");
    device.parts.push_back(readDevice(partWhere, child, level + 1));
  }
  return device;
}

// Registers a port decodes, as [first, last] ranges.
std::vector<std::pair<std::uint32_t, std::uint32_t>> portRanges(const ParallelPortConfig& port) {
  // Both ends are inclusive. Base 0x378 gives 0x378 to 0x37F with EPP and 0x378 to 0x37B without;
  // ECP adds 0x778 to 0x77A.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges{{port.base, port.base + (port.epp ? 8 : 4) - 1}};
  if (port.ecp) ranges.emplace_back(port.base + 0x400, port.base + 0x402);
  return ranges;
}

ParallelPortDescription readParallelPort(const std::string& where, const xml::Node& node) {
  ParallelPortDescription description;
  ParallelPortConfig& port = description.port;
  // A port without an irq attribute gets 0, whatever ParallelPortConfig starts with.
  port.irq = 0;
  bool hasBase = false;
  for (const xml::Attribute& attribute : node.attributes()) {
    if (attribute.name == "base") {
      port.base = parseNumber(where, attribute.name, attribute.value, 0xFFFF);
      hasBase = true;
    } else if (attribute.name == "irq") {
      port.irq = parseNumber(where, attribute.name, attribute.value, 15);
    } else if (attribute.name == "dma") {
      port.dmaChannel = parseNumber(where, attribute.name, attribute.value, 7);
      // Channel 4 lies within the allowed 0 to 7, so the range check in parseNumber cannot catch
      // it.
      if (*port.dmaChannel == 4) fail(where, "dma 4 is the cascade channel");
    } else if (attribute.name == "epp") {
      port.epp = parseFlag(where, attribute.name, attribute.value);
    } else if (attribute.name == "ecp") {
      port.ecp = parseFlag(where, attribute.name, attribute.value);
    } else {
      // Unlike a device, a port has a fixed set of attributes, so a misspelt one is an error and
      // not a setting.
      fail(where, "unknown attribute " + attribute.name);
    }
  }
  if (!hasBase) fail(where, "base is missing");
  if (port.base == 0) fail(where, "base 0 is not a port address");
  // Done after all attributes are read, because epp and ecp decide how far the registers reach.
  // Base 0xFFF0 with EPP ends at 0xFFF7 and passes; with ECP it reaches 0x103F2 and is refused.
  for (const auto& [first, last] : portRanges(port)) {
    if (last > 0xFFFF) fail(where, "registers beyond port 0xffff");
  }
  for (const xml::Node& child : childElements(where, node)) {
    if (child.name() != kUnit) fail(where, "unexpected element <" + child.name() + ">");
    if (description.unit) fail(where, "more than one unit on the cable");
    description.unit = readDevice(where + ", unit", child);
  }
  return description;
}

// Compares each pair of ports once and names the later one as the culprit. The ECP registers count
// too: a port at 0x678 clashes with an ECP port at 0x278, which also holds 0x678 to 0x67A.
void checkPortsApart(const std::vector<ParallelPortDescription>& ports) {
  for (std::size_t a = 0; a < ports.size(); ++a) {
    for (std::size_t b = 0; b < a; ++b) {
      for (const auto& [firstA, lastA] : portRanges(ports[a].port)) {
        for (const auto& [firstB, lastB] : portRanges(ports[b].port)) {
          // Two inclusive ranges overlap when each starts no later than the other ends. 0x378 to
          // 0x37B and 0x37C to 0x37F are only neighbours, since 0x37C is above 0x37B.
          if (firstA <= lastB && firstB <= lastA) {
            fail("parallelPort " + std::to_string(a + 1), "registers overlap parallelPort " + std::to_string(b + 1));
          }
        }
      }
    }
  }
}

MachineDescription readMachine(const xml::Document& document) {
  const xml::Node root = document.documentElement();
  if (!root || root.name() != kMachine) fail("document", "the top element must be <machine>");
  MachineDescription machine;
  for (const xml::Attribute& attribute : root.attributes()) {
    if (attribute.name != "name") fail("machine", "unknown attribute " + attribute.name);
    machine.name = attribute.value;
  }
  for (const xml::Node& child : childElements("machine", root)) {
    const std::string name = child.name();
    if (name == kParallelPort) {
      // The number is the position from 1, the same as Machine's constructor uses, so reading and
      // building name a port alike.
      const std::string where = "parallelPort " + std::to_string(machine.parallelPorts.size() + 1);
      machine.parallelPorts.push_back(readParallelPort(where, child));
    } else if (name == kDevice) {
      const std::string where = "device " + std::to_string(machine.devices.size() + 1);
      machine.devices.push_back(readDevice(where, child));
    } else {
      fail("machine", "unexpected element <" + name + ">");
    }
  }
  checkPortsApart(machine.parallelPorts);
  return machine;
}

DescriptionResult fromDocument(const xml::Document& document, const xml::LoadResult& loaded,
                               const std::string& source) {
  DescriptionResult result;
  // A document that failed to load is reported with the loader's reason, and with the position if
  // it gave one; it is never interpreted.
  if (!loaded.ok()) {
    result.error =
        source + ": " +
        (loaded.line > 0 ? "line " + std::to_string(loaded.line) + ", column " + std::to_string(loaded.column) + ": "
                         : std::string()) +
        loaded.reason;
    return result;
  }
  try {
    result.description = readMachine(document);
  } catch (const DescriptionError& error) {
    result.error = source + ": " + error.what();
  }
  return result;
}

}  // namespace

// The first entry of that name wins. A setting that is present but empty returns an empty string,
// which differs from the nullopt of an absent one.
std::optional<std::string> DeviceDescription::setting(std::string_view name) const {
  for (const Setting& entry : settings) {
    if (entry.name == name) return entry.value;
  }
  return std::nullopt;
}

DescriptionResult parseMachineDescription(std::string_view text) {
  xml::Document document;
  const xml::LoadResult loaded = document.loadString(text);
  return fromDocument(document, loaded, "machine description");
}

DescriptionResult loadMachineDescription(const std::filesystem::path& path) {
  xml::Document document;
  const xml::LoadResult loaded = document.loadFile(path);
  return fromDocument(document, loaded, "machine description " + path.string());
}

DescriptionResult selectedMachineDescription() {
  const char* path = std::getenv(kMachineVariable);
  // A variable that is set but empty counts as unset, and both select the built-in machine, which
  // does not pass through the reader's checks.
  if (path == nullptr || *path == '\0') return DescriptionResult{defaultMachineDescription(), {}};
  return loadMachineDescription(path);
}

}  // namespace sim
