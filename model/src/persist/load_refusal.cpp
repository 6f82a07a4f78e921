#include "persist/load_refusal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <limits>
#include <type_traits>

#include "base/saved_text.h"
#include "com/automation.h"
#include "com/ccombstr.h"
#include "com/error_info.h"
#include "errors/report.h"
#include "ownership/shown_value.h"
#include "persist/dom_node.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/errors.h"

namespace quendo {
namespace {

thread_local LoadRefusalScope* current = nullptr;

// The DOM node a persistence node wraps; null for none.
xml::Node DomOf(IQvnPersistNode* node) {
  CComPtr<IQvnPersistNodeXML> xmlNode;
  CComPtr<IUnknown> dom;
  CComPtr<IXMLDOMNode> wrapped;
  if (!node || FAILED(node->QueryInterface(IQvnPersistNodeXML::iid, reinterpret_cast<void**>(&xmlNode))) ||
      FAILED(xmlNode->GetDOMNodePtr(&dom)) || !dom ||
      FAILED(dom->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(&wrapped))))
    return {};
  return wrapped->DomNode();
}

// Whether `number`, as the file writes it, is a value of T: a whole number
// in T's range for an integer; for a 32-bit real, one that neither
// overflows nor underflows to 0.
template <class T>
bool Fits(double number, T* value) noexcept {
  if (!std::isfinite(number)) return false;
  if constexpr (std::is_floating_point_v<T>) {
    const T converted = static_cast<T>(number);
    if (!std::isfinite(converted) || (converted == 0 && number != 0)) return false;
    *value = converted;
  } else {
    if (number != std::trunc(number) || number < static_cast<double>(std::numeric_limits<T>::min()) ||
        number > static_cast<double>(std::numeric_limits<T>::max()))
      return false;
    *value = static_cast<T>(number);
  }
  return true;
}

// Reads attribute `keyId` as T and checks it against `domain`.
template <class T>
HRESULT ReadChecked(const SavedElement& element, UINT keyId, const SavedDomain& domain, T* value) noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  DOUBLE number = 0;
  const HRESULT hr = ReadKeyDouble(element.Node(), keyId, &number);
  if (hr == VYX_E_NO_ATTRIBUTES) return hr;
  if (hr == S_FALSE) {
    SetErrorInfo(0, nullptr);
    return element.RefuseMissing(keyId);
  }
  T read_value{};
  if (hr != S_OK || !Fits(number, &read_value) || !domain.Holds(read_value)) {
    SetErrorInfo(0, nullptr);
    return element.Refuse(keyId);
  }
  *value = read_value;
  return S_OK;
}

std::string Trimmed(const std::string& text) {
  constexpr const char* kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
}

// Element names are looked up as the string table's ANSI text: ASCII letters fold.
bool SameElementName(std::string_view name, std::string_view key) {
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::ranges::equal(name, key, same);
}

std::string RefusalText(const std::string& element, const std::string& what) {
  return "The file cannot be loaded: element \"" + element + "\" has " + what + ".";
}

}  // namespace

LoadRefusalScope::LoadRefusalScope() noexcept : outer_(current) { current = this; }

LoadRefusalScope::~LoadRefusalScope() { current = outer_; }

HRESULT LoadRefusalScope::Report(const CLSID& source, const IID& iid) const noexcept {
  return ReportModelError(failure_, source, iid, text_);
}

void NoteAttributeAsked(const xml::Node& element, std::string_view name) noexcept {
  if (!current || !element) return;
  try {
    std::uint64_t& places = current->asked_[element.identity()];
    // Asked but absent: nothing there to leave unread.
    const std::optional<std::size_t> index = element.attributeIndex(name);
    if (!index) return;
    if (*index < 64) {
      places |= std::uint64_t{1} << *index;
    } else {
      current->askedFar_.emplace_back(element.identity(), *index);
    }
  } catch (...) {
    current->askedComplete_ = false;
  }
}

void NoteElementFound(const void* element) noexcept {
  if (!current || !element) return;
  try {
    current->asked_.try_emplace(element);
  } catch (...) {
    current->askedComplete_ = false;
  }
}

bool LoadRefusalScope::AttributeAsked(const void* element, std::size_t index) const {
  if (index >= 64) return std::ranges::find(askedFar_, std::pair{element, index}) != askedFar_.end();
  const auto found = asked_.find(element);
  return found != asked_.end() && (found->second >> index & 1) != 0;
}

HRESULT LoadRefusalScope::RefuseUnread(IQvnPersistNode* root, const CLSID& source, const IID& iid) noexcept {
  try {
    if (!askedComplete_) return RefuseLoad(E_OUTOFMEMORY, "", source, iid);
    const auto refuse = [&](const xml::Node& element, const std::string& what) {
      return RefuseLoad(VYX_E_INVALID_VALUE, RefusalText(element.name(), what), source, iid);
    };
    // Depth first, by hand: a deep file costs no stack.
    std::vector<xml::Node> pending{DomOf(root)};
    while (!pending.empty()) {
      const xml::Node element = pending.back();
      pending.pop_back();
      const std::vector<xml::Attribute> attributes = element.attributes();
      for (std::size_t index = 0; index < attributes.size(); ++index) {
        const xml::Attribute& attribute = attributes[index];
        if (attribute.name.starts_with("xml:") || AttributeAsked(element.identity(), index)) continue;
        return refuse(element, attribute.name + "=\"" + ownership::ShownValue(attribute.value) +
                                    "\", which this system never writes there");
      }
      for (xml::Node child = element.lastChild(); child; child = child.previousSibling()) {
        switch (child.type()) {
          case xml::NodeType::Element:
            if (!asked_.contains(child.identity()))
              return refuse(element, "element \"" + child.name() + "\", which this system never writes there");
            pending.push_back(child);
            break;
          case xml::NodeType::Text:
            if (child.value().find_first_not_of(" \t\r\n") == std::string::npos) break;
            [[fallthrough]];
          case xml::NodeType::CData:
            return refuse(element,
                          "the text \"" + ownership::ShownValue(Trimmed(child.value())) + "\", which this system never writes");
          default:  // comments and processing instructions say nothing
            break;
        }
      }
    }
    return S_OK;
  } catch (...) {
    return RefuseLoad(E_OUTOFMEMORY, "", source, iid);
  }
}

HRESULT RefuseLoad(HRESULT code, const std::string& text, const CLSID& source, const IID& iid) noexcept {
  try {
    if (current && !current->Refused()) {
      current->failure_ = code;
      current->text_ = text;
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return ReportModelError(code, source, iid, text);
}

HRESULT RefuseLoadAsReported(HRESULT code, const CLSID& source, const IID& iid) noexcept {
  try {
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&description);
    return RefuseLoad(code, description.ToUtf8(), source, iid);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

bool SavedDomain::Holds(double value) const noexcept {
  switch (kind_) {
    case Kind::kAny:
      return true;
    case Kind::kBetween:
      return value >= low_ && value <= high_;
    case Kind::kAbove:
      return value > low_ && value <= high_;
    case Kind::kOneOf:
      return std::ranges::any_of(values_, [&](LONG allowed) { return value == allowed; });
  }
  return false;
}

std::string SavedElementName(IQvnPersistNode* node) {
  const xml::Node dom = DomOf(node);
  if (!dom) return {};
  std::string name = dom.name();
  return !name.empty() && name.front() == '#' ? std::string() : name;
}

HRESULT SavedElement::Read(UINT keyId, const SavedDomain& domain, LONG* value) const noexcept {
  return ReadChecked<LONG>(*this, keyId, domain, value);
}
HRESULT SavedElement::Read(UINT keyId, const SavedDomain& domain, SHORT* value) const noexcept {
  return ReadChecked<SHORT>(*this, keyId, domain, value);
}
HRESULT SavedElement::Read(UINT keyId, const SavedDomain& domain, FLOAT* value) const noexcept {
  return ReadChecked<FLOAT>(*this, keyId, domain, value);
}

HRESULT SavedElement::ReadNumber(UINT keyId, DOUBLE* value, bool* whole) const noexcept {
  if (!value || !whole) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(ReadChecked<DOUBLE>(*this, keyId, SavedDomain::Any(), value));
  try {
    const std::string written = Trimmed(DomOf(node_).attribute(com::Utf16ToUtf8(PersistKeyText(keyId))).value_or(""));
    std::string_view text = written;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    *whole = !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT SavedElement::ReadFlag(UINT keyId, const SavedDomain& domain, bool* value) const noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  LONG read = 0;
  const HRESULT hr = Read(keyId, domain, &read);
  if (hr == S_OK) *value = read != 0;
  return hr;
}

HRESULT SavedElement::ReadText(UINT keyId, BSTR* value) const noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  *value = nullptr;
  // A text longer than any the setters take is refused before it is read:
  // its reading would cost many times its bytes. No character takes more
  // than three bytes of UTF-8 for one UTF-16 unit.
  try {
    const std::optional<std::string> raw = DomOf(node_).attribute(com::Utf16ToUtf8(PersistKeyText(keyId)));
    if (raw && raw->size() > 3 * kLongestSavedText) return RefuseTooLong(keyId);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = ReadKeyText(node_, keyId, value);
  if (hr != S_OK) {
    if (hr == VYX_E_NO_ATTRIBUTES) return hr;
    SetErrorInfo(0, nullptr);
    return hr == S_FALSE ? RefuseMissing(keyId) : Refuse(keyId);
  }
  try {
    // The file's bytes, not their reading: bytes that are no UTF-8 read as
    // replacement characters, which this system never wrote.
    const std::optional<std::string> bytes = DomOf(node_).attribute(com::Utf16ToUtf8(PersistKeyText(keyId)));
    // Nor characters no setter takes (a character reference to a control
    // character, a raw U+FFFF).
    if (bytes && com::Utf16ToUtf8(com::Utf8ToUtf16(*bytes)) == *bytes && FileCarries(com::BstrView(*value)))
      return S_OK;
  } catch (...) {
    SysFreeString(*value);
    *value = nullptr;
    return E_OUTOFMEMORY;
  }
  const bool tooLong = com::BstrView(*value).size() > kLongestSavedText;
  SysFreeString(*value);
  *value = nullptr;
  return tooLong ? RefuseTooLong(keyId) : Refuse(keyId);
}

HRESULT SavedElement::RefuseTooLong(UINT keyId) const noexcept {
  static_assert(kLongestSavedText == 32767, "the text names the limit");
  return RefuseWith({keyId}, "which is longer than 32767 characters, the longest text this system writes");
}

bool SavedElement::Holds(UINT keyId) const noexcept {
  try {
    const xml::Node element = DomOf(node_);
    const std::string key = com::Utf16ToUtf8(PersistKeyText(keyId));
    NoteAttributeAsked(element, key);
    return element.hasAttribute(key);
  } catch (...) {
    return false;
  }
}

bool SavedElement::HoldsBelow(UINT elementKey, UINT keyId, std::string_view value) const noexcept {
  try {
    const std::string name = com::Utf16ToUtf8(PersistKeyText(elementKey));
    const std::string key = com::Utf16ToUtf8(PersistKeyText(keyId));
    // Depth first, by hand: a deep file costs no stack.
    std::vector<xml::Node> pending;
    for (const xml::Node& child : DomOf(node_).childElements()) pending.push_back(child);
    while (!pending.empty()) {
      const xml::Node element = pending.back();
      pending.pop_back();
      if (SameElementName(element.name(), name) && element.attribute(key) == value) return true;
      for (const xml::Node& child : element.childElements()) pending.push_back(child);
    }
  } catch (...) {
  }
  return false;
}

HRESULT SavedElement::Expect(UINT keyId, LONG expected) const noexcept {
  const LONG values[] = {expected};
  LONG read = 0;
  return Read(keyId, SavedDomain::OneOf(values), &read);
}

HRESULT SavedElement::ReadChild(UINT keyId, IQvnPersistNode** child) const noexcept {
  if (!child) return VYX_E_NULL_POINTER;
  *child = nullptr;
  try {
    const std::string key = com::Utf16ToUtf8(PersistKeyText(keyId));
    std::size_t found = 0;
    for (const xml::Node& element : DomOf(node_).childElements()) {
      if (SameElementName(element.name(), key)) ++found;
    }
    if (found == 0) return RefuseText("no element \"" + key + "\", which this system always writes");
    if (found > 1) return RefuseText("element \"" + key + "\" twice");
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return LoadKeyChild(node_, keyId, child);
}

HRESULT SavedElement::ForEachItem(UINT itemKey, std::size_t most,
                                  const std::function<HRESULT(IQvnPersistNode*)>& read) const noexcept {
  try {
    const std::string key = com::Utf16ToUtf8(PersistKeyText(itemKey));
    // On the DOM first: a file with another element, or too many, is refused
    // before any item is read, and costs nothing more.
    std::size_t found = 0;
    for (xml::Node element = DomOf(node_).firstChild(); element; element = element.nextSibling()) {
      if (!element.isElement()) continue;
      const std::string name = element.name();
      if (!SameElementName(name, key)) return RefuseText("element \"" + name + "\", which this system never writes there");
      if (++found > most) {
        return RefuseText("more than " + std::to_string(most) + " elements \"" + key +
                          "\", which this system never writes");
      }
    }
    // One item wrapped at a time: a long list holds no node object per item.
    LONG count = 0;
    RETURN_IF_FAILED(node_->get_ChildCount(&count));
    for (LONG i = 0; i < count; ++i) {
      CComPtr<IQvnPersistNode> child;
      RETURN_IF_FAILED(node_->LoadChildByIndex(i, &child));
      if (!DomOf(child).isElement()) continue;
      RETURN_IF_FAILED(read(child));
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT SavedElement::ReadItems(UINT itemKey, std::vector<CComPtr<IQvnPersistNode>>* items) const noexcept {
  if (!items) return VYX_E_NULL_POINTER;
  items->clear();
  const HRESULT hr = ForEachItem(itemKey, SIZE_MAX, [&](IQvnPersistNode* item) -> HRESULT {
    items->emplace_back(item);
    return S_OK;
  });
  if (FAILED(hr)) items->clear();
  return hr;
}

std::string SavedElement::SavedName(UINT ownerKey) const {
  xml::Node element = DomOf(node_);
  if (ownerKey != 0) {
    const std::string owner = com::Utf16ToUtf8(PersistKeyText(ownerKey));
    do {
      element = element.parent();
    } while (element && !(element.isElement() && SameElementName(element.name(), owner)));
  }
  if (!element || !element.isElement()) return {};
  return ownership::ShownValue(element.attribute(com::Utf16ToUtf8(PersistKeyText(pkName))).value_or(""));
}

HRESULT SavedElement::Refuse(UINT keyId) const noexcept {
  return RefuseWith({keyId}, "which is not a valid value");
}

HRESULT SavedElement::RefuseTogether(std::initializer_list<UINT> keyIds) const noexcept {
  return RefuseWith(keyIds, "which this system never writes together");
}

HRESULT SavedElement::RefuseReference(std::initializer_list<UINT> keyIds) const noexcept {
  return RefuseWith(keyIds, "which names nothing the file holds");
}

HRESULT SavedElement::RefuseTakenPlace(UINT keyId) const noexcept {
  try {
    CComBSTR value;
    if (ReadKeyText(node_, keyId, &value) != S_OK) SetErrorInfo(0, nullptr);
    const std::string text = ownership::ShownValue(value.ToUtf8());
    return RefuseWith({keyId}, ("but position " + text + " is already taken").c_str());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SavedElement::RefuseTakenBy(UINT placeKey, UINT typeKey, LONG earlierType) const noexcept {
  try {
    CComBSTR value;
    if (ReadKeyText(node_, placeKey, &value) != S_OK) SetErrorInfo(0, nullptr);
    const std::string why = "but position " + ownership::ShownValue(value.ToUtf8()) + " is already taken by an earlier element with " +
                            com::Utf16ToUtf8(PersistKeyText(typeKey)) + "=\"" + std::to_string(earlierType) + "\"";
    return RefuseWith({placeKey, pkModulePosition}, why.c_str());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SavedElement::RefuseMissing(UINT keyId) const noexcept {
  try {
    return RefuseText("no " + com::Utf16ToUtf8(PersistKeyText(keyId)) + ", which this system always writes");
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SavedElement::RefuseRepeated(UINT keyId) const noexcept {
  return RefuseWith({keyId}, "which an earlier element has too");
}

HRESULT SavedElement::RefuseItemCount(std::size_t found, std::size_t held) const noexcept {
  try {
    return RefuseText(std::to_string(found) + " elements for the " + std::to_string(held) + " items it saves");
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SavedElement::RefuseAdded(HRESULT added, UINT typeKey, UINT placeKey, bool placeTaken) const noexcept {
  if (added == VYX_E_POSITION_OCCUPIED) return placeTaken ? RefuseTakenPlace(placeKey) : Refuse(placeKey);
  if (added == VYX_E_INVALID_VALUE || added == VYX_E_NOT_SUPPORTED_BY_DEVICE) return Refuse(typeKey);
  return RefuseLoadAsReported(added, source_, iid_);
}

bool SavedPlaces::Taken(LONG place, LONG module) const noexcept {
  return std::ranges::any_of(taken_, [&](const Taking& t) { return t.place == place && t.module == module; });
}

std::optional<LONG> SavedPlaces::TypeAt(LONG place) const noexcept {
  const auto found = std::ranges::find(taken_, place, &Taking::place);
  return found == taken_.end() ? std::nullopt : std::optional<LONG>(found->type);
}

void SavedPlaces::Take(LONG place, LONG module, LONG type) { taken_.push_back({place, module, type}); }

HRESULT SavedElement::RefuseWith(std::initializer_list<UINT> keyIds, const char* why) const noexcept {
  try {
    std::string text;
    for (const UINT keyId : keyIds) {
      const std::string key = com::Utf16ToUtf8(PersistKeyText(keyId));
      const std::optional<std::string> value = DomOf(node_).attribute(key);
      text += (text.empty() ? "" : " ") + key + "=\"" + ownership::ShownValue(value.value_or("")) + "\"";
    }
    return RefuseText(text + ", " + why);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SavedElement::RefuseText(const std::string& what) const noexcept {
  try {
    const std::string element = SavedElementName(node_);
    if (element.empty()) return VYX_E_INVALID_VALUE;
    return RefuseLoad(VYX_E_INVALID_VALUE, RefusalText(element, what), source_, iid_);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quendo
