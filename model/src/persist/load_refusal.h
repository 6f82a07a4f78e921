// A saved file loads whole or not at all. Every reader takes its attributes
// through one SavedElement, which checks each value against what this system
// writes there (SavedDomain). A value it never writes (a type, a position, a
// mode, a flag, a count, a rate, a number that is none or out of its type, a
// reference to nothing) refuses the whole load, however deep the reader that
// finds it and whether or not the readers above it go on past an item that
// fails: the load that set up the scope fails with the first refusal's text.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "com/com_ptr.h"
#include "com/guid.h"
#include "com/hresult.h"
#include "quendo/errors.h"
#include "quendo/persist.h"
#include "xml/node.h"

namespace quendo {

// Held by the loader for the time of one load, on its thread.
class LoadRefusalScope {
 public:
  LoadRefusalScope() noexcept;
  ~LoadRefusalScope();
  LoadRefusalScope(const LoadRefusalScope&) = delete;
  LoadRefusalScope& operator=(const LoadRefusalScope&) = delete;

  bool Refused() const noexcept { return failure_ != S_OK; }
  // Reports the first refusal again as `source`/`iid` and returns its code.
  HRESULT Report(const CLSID& source, const IID& iid) const noexcept;

  // Once the readers are done with `root` (the element of the whole file):
  // refuses the load, reported as `source`/`iid`, when the file holds what no
  // reader asked for, which this system therefore never writes there: an
  // attribute (XML's own xml: attributes aside), an element, or text. The
  // readers' own questions are the table: an attribute counts as known when
  // a reader asked for it, present or not, an element when a reader looked
  // it up by name or asked for one of its attributes.
  HRESULT RefuseUnread(IQvnPersistNode* root, const CLSID& source, const IID& iid) noexcept;

 private:
  friend HRESULT RefuseLoad(HRESULT, const std::string&, const CLSID&, const IID&) noexcept;
  friend void NoteAttributeAsked(const xml::Node&, std::string_view) noexcept;
  friend void NoteElementFound(const void*) noexcept;
  bool AttributeAsked(const void* element, std::size_t index) const;

  LoadRefusalScope* outer_;
  HRESULT failure_ = S_OK;
  std::string text_;
  // The elements the readers reached, each with the places of the attributes
  // asked for that it holds (bit n: its attribute n); places past 63, which
  // no writer of this system fills, aside. A few bytes an element, so that
  // a long file costs little more than its DOM.
  std::unordered_map<const void*, std::uint64_t> asked_;
  std::vector<std::pair<const void*, std::size_t>> askedFar_;
  bool askedComplete_ = true;  // false once memory ran out for the record
};

// What a reader asked of the file being loaded on this thread, if any: an
// attribute of an element, an element by its DOM identity (xml::Node::identity).
void NoteAttributeAsked(const xml::Node& element, std::string_view name) noexcept;
void NoteElementFound(const void* element) noexcept;

// Refuses the load in progress with `code` and `text` (kept when it is the
// first refusal), reported as `source`/`iid`; returns `code`.
HRESULT RefuseLoad(HRESULT code, const std::string& text, const CLSID& source, const IID& iid) noexcept;
// The same with the text of the failure just reported on this thread: what
// the file names cannot be made here (a computer that cannot be reached).
HRESULT RefuseLoadAsReported(HRESULT code, const CLSID& source, const IID& iid) noexcept;

// The values this system writes into one attribute. Reals must be finite
// whatever the domain; integers must fit the reader's type.
class SavedDomain {
 public:
  // Any value of the reader's type.
  static constexpr SavedDomain Any() noexcept { return {}; }
  // low .. high, both included.
  static constexpr SavedDomain Between(double low, double high) noexcept {
    SavedDomain d;
    d.kind_ = Kind::kBetween;
    d.low_ = low;
    d.high_ = high;
    return d;
  }
  // Greater than low, up to high.
  static constexpr SavedDomain Above(double low, double high) noexcept {
    SavedDomain d = Between(low, high);
    d.kind_ = Kind::kAbove;
    return d;
  }
  // One of `values` (an enumeration); the table must outlive the domain.
  static constexpr SavedDomain OneOf(std::span<const LONG> values) noexcept {
    SavedDomain d;
    d.kind_ = Kind::kOneOf;
    d.values_ = values;
    return d;
  }

  bool Holds(double value) const noexcept;

 private:
  enum class Kind { kAny, kBetween, kAbove, kOneOf };
  Kind kind_ = Kind::kAny;
  double low_ = 0;
  double high_ = 0;
  std::span<const LONG> values_;
};

// A Boolean as the writers write it: -1 or 0 (VARIANT_BOOL), or 1 or 0 (the
// devices' and cards' flags).
inline constexpr LONG kSavedTrueValues[] = {-1, 0};
inline constexpr LONG kSavedOneValues[] = {1, 0};
inline constexpr SavedDomain kSavedBool = SavedDomain::OneOf(kSavedTrueValues);
inline constexpr SavedDomain kSavedOneFlag = SavedDomain::OneOf(kSavedOneValues);

// One element of a file being loaded, its failures reported as
// `source`/`iid`. The writers write every attribute and child element they
// ever write, so a read answers S_OK with the value or the refusal of the
// load: an absent attribute refuses it as much as a wrong value does. An
// integer must be written whole and a real must come back as the number
// written (not turned into 0 by a 32-bit real); a text must be UTF-8. A
// node that is no element (the text between elements) holds no attributes:
// a read answers VYX_E_NO_ATTRIBUTES and refuses nothing.
class SavedElement {
 public:
  SavedElement(IQvnPersistNode* node, const CLSID& source, const IID& iid) noexcept
      : node_(node), source_(source), iid_(iid) {}

  HRESULT Read(UINT keyId, const SavedDomain& domain, LONG* value) const noexcept;
  HRESULT Read(UINT keyId, const SavedDomain& domain, SHORT* value) const noexcept;
  HRESULT Read(UINT keyId, const SavedDomain& domain, FLOAT* value) const noexcept;
  // A number of any finite value; `whole` tells whether it is written as a
  // whole number (digits, a sign at most), not in a real's form.
  HRESULT ReadNumber(UINT keyId, DOUBLE* value, bool* whole) const noexcept;
  // A flag written as `domain` (kSavedBool or kSavedOneFlag).
  HRESULT ReadFlag(UINT keyId, const SavedDomain& domain, bool* value) const noexcept;
  HRESULT ReadText(UINT keyId, BSTR* value) const noexcept;
  // Whether the element holds attribute `keyId`: for the few that a writer
  // leaves out when there is nothing to say.
  bool Holds(UINT keyId) const noexcept;
  // Whether an element anywhere below this one, named by `elementKey`,
  // holds attribute `keyId` written as `value`: a look ahead, for a reader
  // that must know before the reader of that element runs (it notes nothing
  // as read).
  bool HoldsBelow(UINT elementKey, UINT keyId, std::string_view value) const noexcept;
  // A value written for its reader's sake only: it must be `expected`.
  HRESULT Expect(UINT keyId, LONG expected) const noexcept;

  // The value, read as T, handed to `apply` (a put, or a test that stores
  // it). A value `apply` refuses refuses the load.
  template <class T, class Put>
  HRESULT Apply(UINT keyId, const SavedDomain& domain, Put&& apply) const {
    T value{};
    RETURN_IF_FAILED(Read(keyId, domain, &value));
    return FAILED(apply(value)) ? Refuse(keyId) : S_OK;
  }

  // The one child element named by `keyId`: a missing one, or one written
  // twice, refuses the load.
  HRESULT ReadChild(UINT keyId, IQvnPersistNode** child) const noexcept;
  // The child elements of the element of a saved collection, in order (the
  // text between them passed over). Each is named by `itemKey`, as the
  // collection's writer names its items: another element, whose attributes
  // the item's reader would take all the same, refuses the load.
  HRESULT ReadItems(UINT itemKey, std::vector<CComPtr<IQvnPersistNode>>* items) const noexcept;
  // The same, each item handed to `read` in turn, the first failure ending
  // the walk; more than `most` items refuse the load before any is read.
  // For the collections a file may hold many items of.
  HRESULT ForEachItem(UINT itemKey, std::size_t most,
                      const std::function<HRESULT(IQvnPersistNode*)>& read) const noexcept;

  // Attribute `keyId` holds a value this system never writes.
  HRESULT Refuse(UINT keyId) const noexcept;
  // A text longer than any a setter takes, naming the limit.
  HRESULT RefuseTooLong(UINT keyId) const noexcept;
  // Attribute `keyId`, which this system always writes, is absent.
  HRESULT RefuseMissing(UINT keyId) const noexcept;
  // Attribute `keyId` holds a value this system writes, which the rest of the
  // file does not allow: `why` says what.
  HRESULT RefuseBecause(UINT keyId, const char* why) const noexcept { return RefuseWith({keyId}, why); }
  // The attributes `keyIds` hold values this system never writes together.
  HRESULT RefuseTogether(std::initializer_list<UINT> keyIds) const noexcept;
  // The attributes `keyIds` together name an object the file does not hold.
  HRESULT RefuseReference(std::initializer_list<UINT> keyIds) const noexcept;
  // Attribute `keyId` places the object where an earlier one of the file stands.
  HRESULT RefuseTakenPlace(UINT keyId) const noexcept;
  // Attribute `placeKey` (at the element's module position) places the object
  // where an earlier element of the file, whose `typeKey` was `earlierType`,
  // took the whole place: that type may be the value that is wrong.
  HRESULT RefuseTakenBy(UINT placeKey, UINT typeKey, LONG earlierType) const noexcept;
  // Attribute `keyId` names what an earlier element of the file named.
  HRESULT RefuseRepeated(UINT keyId) const noexcept;
  // The element holds `found` elements for the `held` items of its object.
  HRESULT RefuseItemCount(std::size_t found, std::size_t held) const noexcept;
  // The object the element describes was refused by its collection's Add
  // (`added`): a place an earlier object of the file took (`placeTaken`), a
  // place or a type this system never writes, or a failure as it was reported.
  HRESULT RefuseAdded(HRESULT added, UINT typeKey, UINT placeKey, bool placeTaken) const noexcept;

  IQvnPersistNode* Node() const noexcept { return node_; }
  // The Name the element saves, or with `ownerKey` the Name of the nearest
  // element around it named so (the device of a channel), as a refusal
  // shows it; empty when there is none.
  std::string SavedName(UINT ownerKey = 0) const;

 private:
  HRESULT RefuseWith(std::initializer_list<UINT> keyIds, const char* why) const noexcept;
  HRESULT RefuseText(const std::string& what) const noexcept;

  IQvnPersistNode* node_;
  CLSID source_;
  IID iid_;
};

// What a reader hands Apply for a put that clamps: S_OK when `put` succeeded
// and left `stored` (the field the put writes, read after it) at the value
// `read` (a value the put would change this system never wrote).
template <class T, class Stored>
HRESULT KeptAsRead(HRESULT put, const Stored& stored, T read) noexcept {
  return FAILED(put) || static_cast<T>(stored) != read ? VYX_E_INVALID_VALUE : S_OK;
}

// The places the objects of one saved collection took so far, each with the
// type of the object that took it.
class SavedPlaces {
 public:
  bool Taken(LONG place, LONG module = 0) const noexcept;
  // The type of the first object that took `place` at any module position.
  std::optional<LONG> TypeAt(LONG place) const noexcept;
  void Take(LONG place, LONG module = 0, LONG type = 0);

 private:
  struct Taking {
    LONG place;
    LONG module;
    LONG type;
  };
  std::vector<Taking> taken_;
};

// The element `node` is, by name; empty for a node that is no element.
std::string SavedElementName(IQvnPersistNode* node);

}  // namespace quendo
