/*
 * Turns one scan-list entry into column texts by reading the object model and handing each text to
 * a callback, so nothing here depends on the table widget. The object type decides where the range
 * comes from: input channels and counters are queried for their own interface, while ports get the
 * placeholder. RowImageOf doubles as the filter for types that get a row, and the view asks it
 * before calling FillScanListRow.
 */
#include "views/scan_list_row.h"

#include <array>

#include "com/com_error.h"
#include "quendo/counters_timers.h"
#include "views/model_reads.h"

namespace explorer {

namespace {

struct RowKind {
  ObjectType type;
  int image;
};
constexpr std::array<RowKind, 3> kRowKinds{{
    {otInputChannel, 13},
    {otPort, 18},
    {otCounterChannel, 15},
}};

constexpr std::array<const char*, 3> kCounterModeTexts{"Totalize", "Pulse Count", "Pulse Rate"};

CComPtr<IVyxBase> ParentOf(IVyxBase* object) {
  CComPtr<IVyxBase> parent;
  com::ThrowIfFailed(object->get_Parent(&parent), object);
  return parent;
}

template <class I>
CComPtr<I> Query(IUnknown* object) {
  CComPtr<I> typed;
  const HRESULT hr = object->QueryInterface(I::iid, reinterpret_cast<void**>(&typed));
  if (FAILED(hr)) throw com::ComError(hr);  // a refused query leaves no error object
  return typed;
}

std::string UnitsOf(IScannable* entry) {
  CComBSTR units;
  com::ThrowIfFailed(entry->get_UnitsLabel(&units), entry);
  return units.ToUtf8();
}

std::string SelectedRangeOf(IScannable* entry) {
  const CComPtr<IInputChannel> channel = Query<IInputChannel>(entry);
  CComPtr<IRange> range;
  com::ThrowIfFailed(channel->get_SelectedRange(&range), channel);
  return NameOf(range);
}

std::string CounterRangeOf(IScannable* entry) {
  const CComPtr<ICounterChannel> counter = Query<ICounterChannel>(entry);
  CounterMode mode = cmTotalize;
  com::ThrowIfFailed(counter->get_Mode(&mode), counter);
  return CounterModeText(mode);
}

}  // namespace

std::optional<int> RowImageOf(ObjectType type) {
  for (const RowKind& kind : kRowKinds) {
    if (kind.type == type) return kind.image;
  }
  return std::nullopt;
}

std::string CounterModeText(LONG mode) {
  // The sign is tested before the cast, since a negative mode would become a huge index. Mode 1
  // gives "Pulse Count"; mode 3 is past the table and gives the placeholder.
  if (mode >= 0 && static_cast<std::size_t>(mode) < kCounterModeTexts.size()) return kCounterModeTexts[mode];
  return kNoValueText;
}

void FillScanListRow(IScannable* entry, ObjectType type, LONG position, const PutColumnText& put) {
  put(kColumnName, NameOf(CComPtr<IScannable>(entry)));
  put(kColumnUnits, type == otPort ? std::string(kNoValueText) : UnitsOf(entry));
  if (type == otInputChannel) put(kColumnRange, SelectedRangeOf(entry));
  if (type == otPort) put(kColumnRange, kNoValueText);
  // The owners are found by climbing one parent at a time, from the entry to its expansion device,
  // system device and acquisition. A failed step throws, so the later columns are not put.
  const CComPtr<IVyxBase> expansion = ParentOf(entry);
  const CComPtr<IVyxBase> device = ParentOf(expansion);
  put(kColumnAcquisition, NameOf(ParentOf(device)));
  put(kColumnSystemDevice, NameOf(device));
  put(kColumnExpansionDevice, NameOf(expansion));
  put(kColumnItem, std::to_string(position + 1));
  if (type == otCounterChannel) put(kColumnRange, CounterRangeOf(entry));
}

}  // namespace explorer
