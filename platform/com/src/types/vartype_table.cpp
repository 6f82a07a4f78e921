#include "vartype_table.h"

#include <array>

namespace com::detail {
namespace {

struct TypeRow {
  VARTYPE vt;
  ULONG size;          // as an array element or a by-reference target
  USHORT feature;      // FADF_ flag of an array of this type
  bool plain;          // may stand in a VARIANT by value
};

constexpr std::array kTypes{
    TypeRow{VT_EMPTY, 0, 0, true},
    TypeRow{VT_NULL, 0, 0, true},
    TypeRow{VT_I1, 1, 0, true},
    TypeRow{VT_UI1, 1, 0, true},
    TypeRow{VT_I2, 2, 0, true},
    TypeRow{VT_UI2, 2, 0, true},
    TypeRow{VT_I4, 4, 0, true},
    TypeRow{VT_UI4, 4, 0, true},
    TypeRow{VT_INT, 4, 0, true},
    TypeRow{VT_UINT, 4, 0, true},
    TypeRow{VT_I8, 8, 0, true},
    TypeRow{VT_UI8, 8, 0, true},
    TypeRow{VT_R4, 4, 0, true},
    TypeRow{VT_R8, 8, 0, true},
    TypeRow{VT_CY, 8, 0, true},
    TypeRow{VT_DATE, 8, 0, true},
    TypeRow{VT_BOOL, 2, 0, true},
    TypeRow{VT_ERROR, 4, 0, true},
    TypeRow{VT_BSTR, sizeof(BSTR), FADF_BSTR, true},
    TypeRow{VT_UNKNOWN, sizeof(IUnknown*), FADF_UNKNOWN, true},
    TypeRow{VT_DISPATCH, sizeof(IDispatch*), FADF_DISPATCH, true},
    TypeRow{VT_VARIANT, sizeof(VARIANT), FADF_VARIANT, false},  // only by reference or in an array
};

const TypeRow* Find(VARTYPE vt) {
  for (const TypeRow& row : kTypes) {
    if (row.vt == vt) return &row;
  }
  return nullptr;
}

}  // namespace

ULONG ElementSize(VARTYPE vt) {
  const TypeRow* row = Find(vt);
  return row ? row->size : 0;
}

USHORT ElementFeature(VARTYPE vt) {
  const TypeRow* row = Find(vt);
  return row ? row->feature : 0;
}

bool IsValidVariantType(VARTYPE vt) {
  if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
  const TypeRow* row = Find(vt & VT_TYPEMASK);
  if (!row) return false;
  if (vt & VT_ARRAY) return row->size != 0;  // a valid element type
  if (vt & VT_BYREF) return row->size != 0;  // not VT_EMPTY or VT_NULL
  return row->plain;
}

}  // namespace com::detail
