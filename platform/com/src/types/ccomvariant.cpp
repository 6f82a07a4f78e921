// Equality of two VARIANTs, for CComVariant's operator==.
#include <cstring>

#include "com/ccomvariant.h"
#include "vartype_table.h"

namespace com {

bool VariantEqual(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  if (a.vt & (VT_ARRAY | VT_BYREF)) return a.byref == b.byref;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR:
      return BstrView(a.bstrVal) == BstrView(b.bstrVal);
    case VT_R4:
      return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
      return a.dblVal == b.dblVal;
    case VT_UNKNOWN:
      return a.punkVal == b.punkVal;
    case VT_DISPATCH:
      return a.pdispVal == b.pdispVal;
    default: {
      // Integers of every width: the bytes of the value's own size.
      const ULONG size = detail::ElementSize(a.vt);
      return size != 0 && std::memcmp(&a.llVal, &b.llVal, size) == 0;
    }
  }
}

}  // namespace com
