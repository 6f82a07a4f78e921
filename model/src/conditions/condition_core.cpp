#include "conditions/condition_core.h"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "base/create.h"
#include "com/ccomvariant.h"
#include "conditions/condition_owners.h"
#include "conditions/condition_persist.h"
#include "conditions/parameters.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/acquisition.h"

namespace quendo {

const ConditionFamily kStartFamily{
    .kinds = &StartKinds,
    .objectType = otStart,
    .elementKey = pkStart,
    .typeKey = pkStartType,
    .sharedClassId = &CLSID_Start,
    .sharedIid = &IStart::iid,
    .channelNotScanned = "The SelectedStart condition target channel is not in the scan list.",
};

const ConditionFamily kStopFamily{
    .kinds = &StopKinds,
    .objectType = otStop,
    .elementKey = pkStop,
    .typeKey = pkStopType,
    .sharedClassId = &CLSID_Stop,
    .sharedIid = &IStop::iid,
    .channelNotScanned = "The SelectedStop condition target channel is not is the scan list.",
};

namespace {

// A float for an integer property, truncated toward zero; none when it is
// not a number or beyond 32 bits (converting those is undefined).
std::optional<LONG> TruncateToLong(FLOAT value) noexcept {
  if (!std::isfinite(value)) return std::nullopt;
  const double whole = std::trunc(static_cast<double>(value));
  if (whole < std::numeric_limits<LONG>::min() || whole > std::numeric_limits<LONG>::max()) return std::nullopt;
  return static_cast<LONG>(whole);
}

}  // namespace

HRESULT ConditionCore::Init() {
  RETURN_IF_FAILED(self_.SetName(u"StopOrStartCondition -- Need to set name!"));
  RETURN_IF_FAILED(CreateChild<Parameters>(self_.IdentityNoRef(), &parameters_));
  self_.SetObjectType(family_.objectType);
  RETURN_IF_FAILED(self_.SetName(row_.name));
  for (const ParameterRow& parameter : std::span(row_.parameters, row_.parameterCount)) {
    words_[parameter.word] = parameter.integer ? static_cast<DWORD>(static_cast<LONG>(parameter.initial))
                                               : std::bit_cast<DWORD>(parameter.initial);
  }
  for (LONG id = 1; id <= row_.parameterCount; ++id) {
    const CComBSTR name(row_.Parameter(id)->name);
    if (!name.Get()) return E_OUTOFMEMORY;
    RETURN_IF_FAILED(parameters_->Add(name, id));
  }
  return S_OK;
}

void ConditionCore::Release() noexcept { parameters_.Release(); }

HRESULT ConditionCore::GetParameters(IParameters** parameters) const noexcept {
  if (!parameters) return VYX_E_NULL_POINTER;
  *parameters = nullptr;
  if (!parameters_) return ReportModelError(VYX_E_NULL_POINTER, *row_.classId, ICondition::iid);
  return parameters_.QueryInterface(parameters);
}

// ---- properties ----

HRESULT ConditionCore::GetReal(ConditionProperty property, FLOAT* value) const noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  const ParameterRow* parameter = row_.Find(property);
  if (!parameter || parameter->integer) return E_NOINTERFACE;
  *value = std::bit_cast<FLOAT>(words_[parameter->word]);
  return S_OK;
}

HRESULT ConditionCore::SetReal(ConditionProperty property, FLOAT value) noexcept {
  const ParameterRow* parameter = row_.Find(property);
  if (!parameter || parameter->integer) return E_NOINTERFACE;
  if (std::bit_cast<FLOAT>(words_[parameter->word]) == value) return S_OK;
  // A level that is no number would be saved as none.
  if (!std::isfinite(value)) return ReportModelError(VYX_E_INVALID_VALUE, *row_.classId, *row_.classIid);
  RETURN_IF_FAILED(Check(*parameter, value));
  words_[parameter->word] = std::bit_cast<DWORD>(value);
  return S_OK;
}

HRESULT ConditionCore::GetInteger(ConditionProperty property, LONG* value) const noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  const ParameterRow* parameter = row_.Find(property);
  if (!parameter || !parameter->integer) return E_NOINTERFACE;
  *value = static_cast<LONG>(words_[parameter->word]);
  return S_OK;
}

HRESULT ConditionCore::SetInteger(ConditionProperty property, LONG value) noexcept {
  const ParameterRow* parameter = row_.Find(property);
  if (!parameter || !parameter->integer) return E_NOINTERFACE;
  if (static_cast<LONG>(words_[parameter->word]) == value) return S_OK;
  RETURN_IF_FAILED(Check(*parameter, value));
  words_[parameter->word] = static_cast<DWORD>(value);
  return S_OK;
}

HRESULT ConditionCore::Check(const ParameterRow& parameter, double value) const noexcept {
  switch (parameter.check) {
    case SetterCheck::None:
      return S_OK;
    case SetterCheck::NotNegative:
      if (value >= 0) return S_OK;
      return ReportModelError(VYX_E_OUT_OF_RANGE, *row_.classId, *row_.classIid, "Numbers of scans must be >= 0.");
    case SetterCheck::Series2000Device: {
      CComPtr<IUnknown> parent = self_.GetParent();
      if (IsSeries2000Device(FetchConditionDeviceType(parent.Get()))) return S_OK;
      return ReportModelError(VYX_E_NOT_SUPPORTED_BY_DEVICE, CLSID_Start, IStart::iid,
                              "The hysteresis is a read-only property for this device.");
    }
  }
  return E_UNEXPECTED;
}

// ---- parameters by ID ----

HRESULT ConditionCore::ReportNoParameters() const noexcept {
  constexpr std::string_view kText = "This object has no parameters.";
  if (row_.access == ParameterAccess::RefusedAsCondition) {
    return ReportModelError(VYX_E_INVALID_PARAMETER_ID, CLSID_Condition, ICondition::iid, kText);
  }
  return ReportModelError(VYX_E_INVALID_PARAMETER_ID, *row_.classId, *row_.classIid, kText);
}

HRESULT ConditionCore::SetParamValue(LONG id, FLOAT value) noexcept {
  switch (row_.access) {
    case ParameterAccess::Manual:
      return E_NOTIMPL;
    case ParameterAccess::Refused:
    case ParameterAccess::RefusedAsCondition:
      return ReportNoParameters();
    case ParameterAccess::Listed:
      break;
  }
  const ParameterRow* parameter = row_.Parameter(id);
  if (!parameter) return ReportModelError(VYX_E_INVALID_PARAMETER_ID, *row_.classId, *row_.classIid);
  if (!parameter->integer) return SetReal(parameter->property, value);
  const std::optional<LONG> whole = TruncateToLong(value);
  if (!whole) {
    return ReportModelError(VYX_E_INVALID_VALUE, *row_.classId, *row_.classIid,
                            "The parameter value must be a number within the range of a 32-bit integer.");
  }
  return SetInteger(parameter->property, *whole);
}

HRESULT ConditionCore::GetParamValue(LONG id, FLOAT* value) const noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  switch (row_.access) {
    case ParameterAccess::Manual:
      return S_OK;
    case ParameterAccess::Refused:
    case ParameterAccess::RefusedAsCondition:
      return ReportNoParameters();
    case ParameterAccess::Listed:
      break;
  }
  const ParameterRow* parameter = row_.Parameter(id);
  if (!parameter) return ReportModelError(VYX_E_INVALID_PARAMETER_ID, *row_.classId, *row_.classIid);
  if (!parameter->integer) return GetReal(parameter->property, value);
  LONG whole = 0;
  RETURN_IF_FAILED(GetInteger(parameter->property, &whole));
  *value = static_cast<FLOAT>(whole);
  return S_OK;
}

HRESULT ConditionCore::SavedParamValue(LONG id, CComVariant* value) const noexcept {
  if (!value) return VYX_E_NULL_POINTER;
  const ParameterRow* parameter = row_.Parameter(id);
  if (!parameter) return ReportModelError(VYX_E_INVALID_PARAMETER_ID, *row_.classId, *row_.classIid);
  if (parameter->integer) {
    LONG whole = 0;
    RETURN_IF_FAILED(GetInteger(parameter->property, &whole));
    *value = CComVariant(whole);
  } else {
    FLOAT real = 0;
    RETURN_IF_FAILED(GetReal(parameter->property, &real));
    *value = CComVariant(real);
  }
  return S_OK;
}

HRESULT ConditionCore::LoadParamValue(LONG id, DOUBLE value, bool whole) noexcept {
  const ParameterRow* parameter = row_.Parameter(id);
  if (!parameter) return VYX_E_INVALID_PARAMETER_ID;
  if (!parameter->integer || !whole) {
    // A 32-bit real: every real property, and an integer one as an earlier
    // version wrote it.
    const FLOAT real = static_cast<FLOAT>(value);
    if (!std::isfinite(real) || (real == 0 && value != 0)) return VYX_E_INVALID_VALUE;
    if (!parameter->integer) {
      RETURN_IF_FAILED(SetReal(parameter->property, real));
      FLOAT stored = 0;
      RETURN_IF_FAILED(GetReal(parameter->property, &stored));
      return stored == real ? S_OK : VYX_E_INVALID_VALUE;
    }
    value = real;
    // The highest count came back as the real one above it: it is that count.
    if (value == -static_cast<DOUBLE>(std::numeric_limits<LONG>::min())) value = std::numeric_limits<LONG>::max();
  }
  // An integer property holds whole numbers of 32 bits: a fraction or a
  // wider number this system never wrote.
  if (value != std::trunc(value) || value < std::numeric_limits<LONG>::min() ||
      value > std::numeric_limits<LONG>::max())
    return VYX_E_INVALID_VALUE;
  const LONG count = static_cast<LONG>(value);
  RETURN_IF_FAILED(SetInteger(parameter->property, count));
  LONG stored = 0;
  RETURN_IF_FAILED(GetInteger(parameter->property, &stored));
  return stored == count ? S_OK : VYX_E_INVALID_VALUE;
}

// ---- the owning acquisition ----

HRESULT ConditionCore::FindHost(_IIntConditionHost** host) noexcept {
  const CComPtr<IUnknown> parent = self_.GetParent();
  return FindConditionHost(parent.Get(), *row_.classId, *family_.sharedIid, host);
}

bool ConditionCore::IsSelf(IUnknown* selected) noexcept {
  if (!selected) return false;
  CComPtr<IUnknown> identity;
  return SUCCEEDED(selected->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity))) &&
         identity.Get() == self_.IdentityNoRef();
}

HRESULT ConditionCore::IsParentChannelInScanList(VARIANT_BOOL* flag) noexcept {
  if (!flag) return VYX_E_NULL_POINTER;
  *flag = 0;
  if (row_.acquisitionLevel) {
    *flag = 1;
    return S_OK;
  }
  CComPtr<_IIntConditionHost> host;
  RETURN_IF_FAILED(FindHost(&host));
  const CComPtr<IUnknown> channel = self_.GetParent();
  VARIANT_BOOL found = VARIANT_FALSE;
  RETURN_IF_FAILED(host->IsInScanList(channel.Get(), &found));
  // Callers act on the result alone: the flag stays clear either way.
  if (found) return S_OK;
  return ReportModelError(VYX_E_SETUP_FAILED, CLSID_Acq, IAcq::iid, family_.channelNotScanned);
}

// ---- persistence ----

HRESULT ConditionCore::WriteNode(IUnknown* document, IQvnPersistNode** node) const noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(CreateKeyNode(document, family_.elementKey, &own));
  RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(self_.Name())));
  RETURN_IF_FAILED(WriteKeyProperty(own, family_.typeKey, CComVariant(row_.kind)));
  CComPtr<IQvnPersistNode> parameters;
  RETURN_IF_FAILED(parameters_->CreateOwnNode(document, &parameters));
  RETURN_IF_FAILED(own->AppendNode(parameters));
  *node = own.Detach();
  return S_OK;
}

HRESULT ConditionCore::ReadNode(IUnknown* node) noexcept {
  CComPtr<IQvnPersistNode> own;
  if (!node) return VYX_E_NULL_POINTER;
  RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
  const SavedElement saved(own, *family_.sharedClassId, IQvnPersist::iid);
  CComBSTR name;
  RETURN_IF_FAILED(saved.ReadText(pkName, &name));
  RETURN_IF_FAILED(self_.PutName(name));
  CComPtr<IQvnPersistNode> parameters;
  RETURN_IF_FAILED(saved.ReadChild(pkParameters, &parameters));
  return parameters_->ConsumeOwnNode(parameters);
}

}  // namespace quendo
