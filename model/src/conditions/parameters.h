// A condition's Parameters collection and its Parameter items: a uniform,
// named view on the condition's properties. A Parameter stores no value: it
// asks its condition (its parent) through _IIntCondition.
#pragma once

#include "base/collection.h"
#include "base/vyx_base.h"
#include "quendo/conditions.h"

namespace quendo {

class Parameter final : public VyxBase<IVyxBase, IParameter, _IIntParameter, IQvnPersist> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Parameter; }
  // Named and numbered by the collection's Add.
  HRESULT Init() override;

  // IParameter
  HRESULT get_Value(FLOAT* value) override;
  HRESULT put_Value(FLOAT value) override;
  HRESULT get_Index(LONG* index) override;

  // IQvnPersist: element Parameter with Name and Value.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;
};

class Parameters final : public Collection<IParameters, _IIntParameters> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Parameters; }
  HRESULT Init() override;

  // _IIntParameters: a new Parameter of this collection's condition.
  HRESULT Add(BSTR name, LONG id) override;

  // IQvnPersist: element Parameters holding each Parameter's element; the
  // reader hands each child to the Parameter of its Name.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;
};

}  // namespace quendo
