// What start and stop conditions share apart from their COM surface: the
// kind (a row of the kind table), the two 32-bit value words that hold the
// properties, the Parameters collection, and the bodies of the shared
// members. Start and Stop (start.h, stop.h) hold one and forward to it.
#pragma once

#include <array>
#include <span>

#include "base/vyx_object.h"
#include "com/com_ptr.h"
#include "conditions/condition_kinds.h"
#include "conditions/parameters.h"
#include "quendo/conditions.h"

namespace quendo {

// What differs between the start and the stop family.
struct ConditionFamily {
  std::span<const ConditionKindRow> (*kinds)() noexcept;
  ObjectType objectType;          // otStart, otStop
  UINT elementKey;                // persistence key of the element: Start, Stop
  UINT typeKey;                   // and of the kind attribute: StartType, StopType
  const CLSID* sharedClassId;     // Start, Stop: the class some failures name
  const IID* sharedIid;           // IStart, IStop
  const char* channelNotScanned;  // the text of IsParentChannelInScanList
};

extern const ConditionFamily kStartFamily;
extern const ConditionFamily kStopFamily;

class ConditionCore {
 public:
  ConditionCore(VyxObject& self, const ConditionFamily& family, const ConditionKindRow& row) noexcept
      : self_(self), family_(family), row_(row) {}
  ConditionCore(const ConditionCore&) = delete;
  ConditionCore& operator=(const ConditionCore&) = delete;

  const ConditionKindRow& Row() const noexcept { return row_; }
  const ConditionFamily& Family() const noexcept { return family_; }
  LONG Kind() const noexcept { return row_.kind; }

  // Names the condition, creates its Parameters and gives the properties
  // their initial values; the first failure is returned.
  HRESULT Init();
  // Lets go of the Parameters collection (final release).
  void Release() noexcept;

  HRESULT GetParameters(IParameters** parameters) const noexcept;

  // The class interfaces' properties. A setter stores a changed value after
  // the property's check; the stored value itself succeeds without one.
  HRESULT GetReal(ConditionProperty property, FLOAT* value) const noexcept;
  HRESULT SetReal(ConditionProperty property, FLOAT value) noexcept;
  HRESULT GetInteger(ConditionProperty property, LONG* value) const noexcept;
  HRESULT SetInteger(ConditionProperty property, LONG value) noexcept;

  // _IIntCondition::SetParamValue and GetParamValue.
  HRESULT SetParamValue(LONG id, FLOAT value) noexcept;
  HRESULT GetParamValue(LONG id, FLOAT* value) const noexcept;
  // ParameterHost, for the Parameter's element.
  HRESULT SavedParamValue(LONG id, CComVariant* value) const noexcept;
  HRESULT LoadParamValue(LONG id, DOUBLE value, bool whole) noexcept;

  // _IIntCondition::IsParentChannelInScanList.
  HRESULT IsParentChannelInScanList(VARIANT_BOOL* flag) noexcept;
  // The acquisition that owns the condition; failures reported for the
  // condition's family interface.
  HRESULT FindHost(_IIntConditionHost** host) noexcept;
  // Whether `selected` is this condition (by COM identity).
  bool IsSelf(IUnknown* selected) noexcept;

  // The value words as stored (a float's bits or an integer).
  DWORD Word(int index) const noexcept { return words_[index]; }
  void StoreWord(int index, DWORD word) noexcept { words_[index] = word; }

  // IQvnPersist: an element Start or Stop with Name and the kind, holding
  // the Parameters element; the reader takes Name and the parameter values.
  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node) const noexcept;
  HRESULT ReadNode(IUnknown* node) noexcept;

 private:
  HRESULT Check(const ParameterRow& parameter, double value) const noexcept;
  HRESULT ReportNoParameters() const noexcept;

  VyxObject& self_;
  const ConditionFamily& family_;
  const ConditionKindRow& row_;
  std::array<DWORD, 2> words_{};
  CComPtr<Parameters> parameters_;
};

}  // namespace quendo
