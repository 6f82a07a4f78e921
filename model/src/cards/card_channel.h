// CardChannel: the input channel of every expansion card. It adds the
// card's channel word, the channel's settings (a table of fields: how each
// put stores, how each is saved), the three forms of scan flags, the range
// rebuilds the cards share and the saved form of the settings. A card's
// channel class names its fields, ranges, gain codes and factors.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <span>

#include "analog_inputs/input_channel.h"
#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "quendo/range_types.h"
#include "ranges/range.h"

namespace quendo {

// How a put stores a setting.
enum class FieldPut : unsigned char {
  Plain,   // the value as given
  Flag,    // 1 when the low 16 bits are nonzero, else 0
  Raw16,   // the low 16 bits as they come
  Custom,  // the class's own put (checks, range rebuilds)
};
// How a setting is saved (and read back).
enum class FieldSaved : unsigned char { None, Long, Short, Float };

struct ChannelField {
  UINT key;  // persistence key; 0 with FieldSaved::None
  FieldPut put;
  FieldSaved saved;
  LONG initial;
};

// The three forms of card scan flags.
enum class FlagRule : unsigned char { Range, Bipolar, Rtd };

// The device's A/D full-scale class.
enum class FullScale : unsigned char { TenVolt, FiveVolt, Other };

template <class Identity, class... More>
class CardChannel : public InputChannel<Identity, More...> {
 public:
  static constexpr std::size_t kMaxFields = 8;

  HRESULT FetchScanFlags(LONG* flags) override {
    return Deliver(flags, ScanFlags());
  }

  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    RETURN_IF_FAILED(this->Input().WriteNode(document, node));
    for (const ChannelField& field : Fields()) {
      if (field.saved == FieldSaved::None) continue;
      const LONG value = fields_[static_cast<std::size_t>(&field - Fields().data())];
      CComVariant saved;
      switch (field.saved) {
        case FieldSaved::Short: saved = CComVariant(static_cast<SHORT>(value)); break;
        case FieldSaved::Float: saved = CComVariant(static_cast<FLOAT>(value)); break;
        default: saved = CComVariant(value); break;
      }
      const HRESULT hr = WriteKeyProperty(*node, field.key, saved);
      if (FAILED(hr)) {
        (*node)->Release();
        *node = nullptr;
        return hr;
      }
    }
    return S_OK;
  }

  // The input channel's reader, then each saved setting through its put (a
  // refused one refuses the file), then what the class restores last.
  HRESULT ConsumeOwnNode(IUnknown* node) override {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    const SavedElement saved(own, this->ClassId(), IQvnPersist::iid);
    RETURN_IF_FAILED(BeforeInputRead(saved));
    RETURN_IF_FAILED(this->Input().ReadNode(node));
    const std::span<const ChannelField> fields = Fields();
    for (std::size_t i : ReadOrder()) {
      const ChannelField& field = fields[i];
      if (field.saved == FieldSaved::None) continue;
      // A plain setting comes back as it was stored, whatever its value (the
      // arm refuses what the hardware cannot take); a flag written as other
      // than 1 or 0, or a value a checking put refuses or clamps, refuses
      // the file.
      const bool flag = field.put == FieldPut::Flag;
      const SavedDomain& domain = flag ? kSavedOneFlag : SavedDomain::Any();
      const auto kept = [&](HRESULT put, double value) {
        return flag ? put : KeptAsRead<double>(put, static_cast<double>(fields_[i].load()), value);
      };
      const HRESULT hr =
          field.saved == FieldSaved::Float
              ? saved.Apply<FLOAT>(field.key, domain, [&](FLOAT value) { return kept(PutSavedFloat(i, value), value); })
              : saved.Apply<LONG>(field.key, domain, [&](LONG value) { return kept(Put(i, value), value); });
      if (FAILED(hr)) return hr;
    }
    // A setting written but not put back must hold what is written there.
    const std::span<const std::size_t> order = ReadOrder();
    for (std::size_t i = 0; i < fields.size() && i < kMaxFields; ++i) {
      if (fields[i].saved != FieldSaved::None && std::ranges::find(order, i) == order.end())
        RETURN_IF_FAILED(saved.Expect(fields[i].key, fields_[i]));
    }
    RETURN_IF_FAILED(AfterRead(saved));
    SetErrorInfo(0, nullptr);
    return S_OK;
  }

 protected:
  // The settings of the class, in saving order.
  virtual std::span<const ChannelField> Fields() const = 0;
  // The order in which a reader puts them back (default: saving order).
  virtual std::span<const std::size_t> ReadOrder() const { return std::span(kIdentityOrder).first(Fields().size()); }
  virtual FlagRule Flags() const = 0;
  virtual HRESULT PutCustom(std::size_t, LONG) { return E_NOTIMPL; }
  virtual HRESULT PutSavedFloat(std::size_t field, FLOAT value) { return Put(field, static_cast<LONG>(value)); }
  virtual HRESULT AfterRead(const SavedElement&) { return S_OK; }
  // What the input channel's reader needs in place first (the units a
  // setting offers, which the saved units are read against).
  virtual HRESULT BeforeInputRead(const SavedElement&) { return S_OK; }

  // The first steps of every card channel's Init: the common part, the
  // card's channel word and the initial settings.
  HRESULT InitCardChannel(LONG word) {
    RETURN_IF_FAILED(this->InitInputChannel());
    this->Core().SetChannelWord(word);
    const std::span<const ChannelField> fields = Fields();
    for (std::size_t i = 0; i < fields.size() && i < kMaxFields; ++i) fields_[i] = fields[i].initial;
    return S_OK;
  }

  template <class T>
  HRESULT GetField(std::size_t field, T* value) const {
    return Deliver(value, static_cast<T>(fields_[field].load()));
  }
  LONG Field(std::size_t field) const noexcept { return fields_[field]; }
  void StoreField(std::size_t field, LONG value) noexcept { fields_[field] = value; }
  // A put by the field's form. A Plain setting stores any value: what the
  // hardware cannot take is refused when the options are sent.
  HRESULT Put(std::size_t field, LONG value) {
    switch (Fields()[field].put) {
      case FieldPut::Flag: fields_[field] = (value & 0xFFFF) != 0 ? 1 : 0; return S_OK;
      case FieldPut::Raw16: fields_[field] = static_cast<SHORT>(value & 0xFFFF); return S_OK;
      case FieldPut::Custom: return PutCustom(field, value);
      default: fields_[field] = value; return S_OK;
    }
  }

  FullScale DeviceScale() const {
    const DeviceType device = this->Core().FetchDeviceType();
    if (IsTenVoltDevice(device)) return FullScale::TenVolt;
    return IsFiveVoltDevice(device) ? FullScale::FiveVolt : FullScale::Other;
  }
  bool Series2000() const {
    const DeviceType device = this->Core().FetchDeviceType();
    return IsOstrane2000Board(device) || IsPelmora2000Device(device);
  }
  LONG ScanFlags() const {
    const FlagRule rule = Flags();
    if (rule == FlagRule::Range) return this->Input().DefaultScanFlags();
    const LONG flags = rule == FlagRule::Bipolar ? 6 : 2;
    if (!Series2000()) return flags;
    ChannelSamplingInterval interval = csi10us;
    this->Core().GetSamplingInterval(&interval);
    return interval == csi5us ? flags : flags + 0x800000;
  }
  // The 1-based position of the selected range in Ranges; 0 without one.
  LONG SelectedPosition() const {
    CComPtr<IRange> selected;
    if (FAILED(this->Input().GetSelectedRange(&selected)) || !selected) {
      SetErrorInfo(0, nullptr);
      return 0;
    }
    LONG index = 0;
    selected->get_Index(&index);
    return index;
  }
  // Ranges become `types` in order; the one at `select` (1-based, 0: none)
  // is selected through the class's own put.
  template <class Types>
  HRESULT ReplaceRanges(const Types& types, LONG select) {
    this->Input().ClearSelectedRange();
    Ranges* ranges = this->Input().RangeList();
    if (!ranges) return VYX_E_NULL_POINTER;
    RETURN_IF_FAILED(ranges->RemoveAll());
    LONG position = 0;
    for (RangeType type : types) {
      CComPtr<IRange> range;
      RETURN_IF_FAILED(ranges->AddRangeOfType(type, &range));
      if (++position == select) RETURN_IF_FAILED(this->put_SelectedRange(range));
    }
    return S_OK;
  }
  // SupportedUnits becomes raw data and `units`.
  template <class Units>
  HRESULT ReplaceUnits(const Units& units) {
    SupportedUnits* supported = this->Core().Units();
    RETURN_IF_FAILED(supported->RemoveAll());
    RETURN_IF_FAILED(supported->Add(utRawData));
    for (UnitType unit : units) RETURN_IF_FAILED(supported->Add(unit));
    return S_OK;
  }

 private:
  static constexpr std::array<std::size_t, kMaxFields> kIdentityOrder = {0, 1, 2, 3, 4, 5, 6, 7};
  std::array<std::atomic<LONG>, kMaxFields> fields_{};
};

}  // namespace quendo
