// SAFEARRAY: one descriptor block and one data block, both from the task
// allocator. Indices list the dimensions from the first (leftmost) to the
// last, and the data is stored with the first dimension varying fastest;
// rgsabound holds the dimensions in reverse, as the platform keeps them.
#include <atomic>
#include <cstring>
#include <limits>

#include "com/dispatch.h"
#include "vartype_table.h"

namespace {

using com::detail::ElementFeature;
using com::detail::ElementSize;

const SAFEARRAYBOUND& BoundOf(const SAFEARRAY* array, UINT dimension_index) {
  return array->rgsabound[array->cDims - 1 - dimension_index];
}

std::size_t ElementCount(const SAFEARRAY* array) {
  std::size_t count = 1;
  for (UINT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
  return count;
}

// The position of the element at indices, or false when one is out of range.
bool CellOf(const SAFEARRAY* array, const LONG* indices, std::size_t* cell) {
  std::size_t position = 0;
  std::size_t stride = 1;
  for (UINT d = 0; d < array->cDims; ++d) {
    const SAFEARRAYBOUND& bound = BoundOf(array, d);
    const std::int64_t offset = std::int64_t{indices[d]} - bound.lLbound;
    if (offset < 0 || offset >= std::int64_t{bound.cElements}) return false;
    position += static_cast<std::size_t>(offset) * stride;
    stride *= bound.cElements;
  }
  *cell = position;
  return true;
}

void* ElementAt(const SAFEARRAY* array, std::size_t cell) {
  return static_cast<unsigned char*>(array->pvData) + cell * array->cbElements;
}

// The element type, from vt when the array records it, else from its flags.
VARTYPE ElementTypeOf(const SAFEARRAY* array) {
  if (array->fFeatures & FADF_HAVEVARTYPE) return array->vt;
  if (array->fFeatures & FADF_BSTR) return VT_BSTR;
  if (array->fFeatures & FADF_UNKNOWN) return VT_UNKNOWN;
  if (array->fFeatures & FADF_DISPATCH) return VT_DISPATCH;
  if (array->fFeatures & FADF_VARIANT) return VT_VARIANT;
  return VT_EMPTY;
}

template <class Interface>
void CopyInterface(const void* from, void* to) {
  Interface* object = *static_cast<Interface* const*>(from);
  if (object) object->AddRef();
  *static_cast<Interface**>(to) = object;
}

template <class Interface>
void ReleaseInterface(void* element) {
  if (Interface* object = *static_cast<Interface**>(element)) object->Release();
}

BSTR DuplicateBstr(BSTR text) {
  return SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
}

// Copies one element the way its type needs: BSTRs duplicated, interfaces
// with a reference added, VARIANTs deep. to holds nothing that needs freeing.
HRESULT CopyElement(VARTYPE vt, const void* from, void* to, ULONG size) {
  switch (vt) {
    case VT_BSTR: {
      const BSTR text = *static_cast<const BSTR*>(from);
      BSTR copy = nullptr;
      if (text && !(copy = DuplicateBstr(text))) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(to) = copy;
      return S_OK;
    }
    case VT_UNKNOWN:
      CopyInterface<IUnknown>(from, to);
      return S_OK;
    case VT_DISPATCH:
      CopyInterface<IDispatch>(from, to);
      return S_OK;
    case VT_VARIANT:
      VariantInit(static_cast<VARIANT*>(to));
      return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    default:
      std::memcpy(to, from, size);
      return S_OK;
  }
}

// Frees what one element owns and leaves it zeroed.
void ClearElement(VARTYPE vt, void* element, ULONG size) {
  switch (vt) {
    case VT_BSTR:
      SysFreeString(*static_cast<BSTR*>(element));
      break;
    case VT_UNKNOWN:
      ReleaseInterface<IUnknown>(element);
      break;
    case VT_DISPATCH:
      ReleaseInterface<IDispatch>(element);
      break;
    case VT_VARIANT:
      VariantClear(static_cast<VARIANT*>(element));
      break;
    default:
      break;
  }
  std::memset(element, 0, size);
}

// Stores a BSTR or an interface passed as itself, releasing the old one only
// after the new one is taken: value may be that very element.
HRESULT PutPointer(VARTYPE vt, const void* value, void* element, ULONG size) {
  void* given = const_cast<void*>(value);
  BSTR text = nullptr;
  if (vt == VT_BSTR && given && !(text = DuplicateBstr(static_cast<BSTR>(given)))) return E_OUTOFMEMORY;
  if (vt == VT_UNKNOWN && given) static_cast<IUnknown*>(given)->AddRef();
  if (vt == VT_DISPATCH && given) static_cast<IDispatch*>(given)->AddRef();
  ClearElement(vt, element, size);
  if (vt == VT_BSTR) *static_cast<BSTR*>(element) = text;
  if (vt == VT_UNKNOWN) *static_cast<IUnknown**>(element) = static_cast<IUnknown*>(given);
  if (vt == VT_DISPATCH) *static_cast<IDispatch**>(element) = static_cast<IDispatch*>(given);
  return S_OK;
}

bool OwnsElements(VARTYPE vt) { return vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_VARIANT; }

// Lock counts are changed atomically: an array may be handed between threads.
std::atomic_ref<ULONG> LocksOf(SAFEARRAY* array) { return std::atomic_ref<ULONG>(array->cLocks); }

}  // namespace

namespace {

// `zeroed` false leaves the data as allocated: only for element types that
// own nothing, whose every element the caller writes before it is read.
SAFEARRAY* CreateArray(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds, bool zeroed) {
  const ULONG size = ElementSize(vt);
  if (!bounds || dims == 0 || dims > kMaxSafeArrayDims || size == 0) return nullptr;
  std::size_t bytes = size;
  for (UINT d = 0; d < dims; ++d) {
    if (__builtin_mul_overflow(bytes, std::size_t{bounds[d].cElements}, &bytes)) return nullptr;
  }
  if (bytes > std::numeric_limits<std::ptrdiff_t>::max()) return nullptr;

  auto* array = static_cast<SAFEARRAY*>(CoTaskMemAlloc(sizeof(SAFEARRAY)));
  if (!array) return nullptr;
  std::memset(array, 0, sizeof(SAFEARRAY));
  // Zeroed data is valid for every element type: 0, null BSTR, null
  // pointer, VT_EMPTY.
  array->pvData = CoTaskMemAlloc(bytes);
  if (!array->pvData) {
    CoTaskMemFree(array);
    return nullptr;
  }
  if (zeroed) std::memset(array->pvData, 0, bytes);
  array->cDims = static_cast<USHORT>(dims);
  array->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | ElementFeature(vt));
  array->cbElements = size;
  array->vt = vt;
  for (UINT d = 0; d < dims; ++d) array->rgsabound[dims - 1 - d] = bounds[d];
  return array;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  return CreateArray(vt, dims, bounds, true);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  const SAFEARRAYBOUND bound{elements, lowerBound};
  return SafeArrayCreate(vt, 1, &bound);
}

SAFEARRAY* SafeArrayCreateVectorForOverwrite(VARTYPE vt, LONG lowerBound, ULONG elements) {
  const SAFEARRAYBOUND bound{elements, lowerBound};
  return CreateArray(vt, 1, &bound, OwnsElements(vt));
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  if (LocksOf(array).load() != 0) return DISP_E_ARRAYISLOCKED;
  const VARTYPE vt = ElementTypeOf(array);
  if (array->pvData && OwnsElements(vt)) {
    const std::size_t count = ElementCount(array);
    for (std::size_t cell = 0; cell < count; ++cell) ClearElement(vt, ElementAt(array, cell), array->cbElements);
  }
  CoTaskMemFree(array->pvData);
  CoTaskMemFree(array);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!source) return S_OK;
  const VARTYPE vt = ElementTypeOf(source);
  SAFEARRAYBOUND bounds[kMaxSafeArrayDims];
  for (UINT d = 0; d < source->cDims && d < kMaxSafeArrayDims; ++d) bounds[d] = BoundOf(source, d);
  SAFEARRAY* result = SafeArrayCreate(vt, source->cDims, bounds);
  if (!result) return ElementSize(vt) == 0 ? E_INVALIDARG : E_OUTOFMEMORY;
  const std::size_t count = ElementCount(source);
  for (std::size_t cell = 0; cell < count; ++cell) {
    const HRESULT hr = CopyElement(vt, ElementAt(source, cell), ElementAt(result, cell), source->cbElements);
    if (FAILED(hr)) {
      SafeArrayDestroy(result);  // the elements not reached are still zero
      return hr;
    }
  }
  *copy = result;
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  LocksOf(array).fetch_add(1);
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  auto locks = LocksOf(array);
  ULONG current = locks.load();
  do {
    if (current == 0) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(current, current - 1));
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  RETURN_IF_FAILED(SafeArrayLock(array));
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element) {
  if (!array || !indices || !element) return E_INVALIDARG;
  std::size_t cell = 0;
  if (!CellOf(array, indices, &cell)) return DISP_E_BADINDEX;
  *element = ElementAt(array, cell);
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value) {
  if (!array || !indices || !value) return E_INVALIDARG;
  std::size_t cell = 0;
  if (!CellOf(array, indices, &cell)) return DISP_E_BADINDEX;
  SafeArrayLock(array);
  const HRESULT hr = CopyElement(ElementTypeOf(array), ElementAt(array, cell), value, array->cbElements);
  SafeArrayUnlock(array);
  return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value) {
  if (!array || !indices) return E_INVALIDARG;
  const VARTYPE vt = ElementTypeOf(array);
  // BSTRs and interfaces are passed as themselves, not through a pointer.
  const bool by_value = vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH;
  if (!value && !by_value) return E_INVALIDARG;
  std::size_t cell = 0;
  if (!CellOf(array, indices, &cell)) return DISP_E_BADINDEX;
  SafeArrayLock(array);
  void* element = ElementAt(array, cell);
  HRESULT hr = S_OK;
  if (by_value) {
    hr = PutPointer(vt, value, element, array->cbElements);
  } else if (vt == VT_VARIANT) {
    hr = VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
  } else {
    std::memcpy(element, value, array->cbElements);
  }
  SafeArrayUnlock(array);
  return hr;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  *bound = BoundOf(array, dim - 1).lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = BoundOf(array, dim - 1);
  *bound = static_cast<LONG>(std::int64_t{b.lLbound} + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (!array || !vt) return E_INVALIDARG;
  const VARTYPE type = ElementTypeOf(array);
  if (type == VT_EMPTY) return E_INVALIDARG;
  *vt = type;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }
