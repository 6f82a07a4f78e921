// A condition's Parameters collection and its Parameter items: a uniform,
// named view on the condition's properties. A Parameter stores no value: it
// asks its condition (its parent) through _IIntCondition.
#pragma once

#include "base/collection.h"
#include "base/vyx_base.h"
#include "com/ccomvariant.h"
#include "quendo/conditions.h"

namespace quendo {

// What a Parameter asks of its condition (its parent) for the saved file,
// where a 32-bit real would not carry every integer property's value.
class ParameterHost {
 public:
  // Parameter `id`'s value as the file holds it: an integer property whole,
  // a real one as a 32-bit real.
  virtual HRESULT SavedParamValue(LONG id, CComVariant* value) noexcept = 0;
  // A value read back for parameter `id`, through the property's setter;
  // `whole` says it was written as a whole number. Fails for a value this
  // system never wrote there.
  virtual HRESULT LoadParamValue(LONG id, DOUBLE value, bool whole) noexcept = 0;

 protected:
  ~ParameterHost() = default;
};

class Parameter final : public VyxBase<IVyxBase, IParameter, _IIntParameter, IQvnPersist> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Parameter; }
  // Named and numbered by the collection's Add.
  HRESULT Init() override;

  // IVyxBase, _IIntParameter: the name is the condition's, set once by the
  // collection's Add; a client cannot change it.
  HRESULT put_Name(BSTR name) override;
  // Parameters::Add's naming.
  HRESULT Rename(BSTR name) noexcept { return PutName(name); }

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
