// The model's standard error texts as the tests expect them: one table of
// codes and the literal texts a client reads, kept here rather than taken
// from the model's own text lookup, so a changed or lost text is caught.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "quendo/errors.h"
#include "wintypes/wintypes.h"

namespace expected_texts {

struct CodeText {
  HRESULT code;
  const char* text;
};

inline constexpr CodeText kStandardTexts[] = {
    {VYX_E_INVALID_VALUE, "The specified value is not valid."},
    {VYX_E_ARMED, "Operation not available while the acquisition is armed."},
    {VYX_E_NULL_POINTER, "A required pointer or object is missing."},
    {VYX_E_HARDWARE_NOT_FOUND, "Hardware not found."},
    {VYX_E_NAME_NOT_FOUND, "No item of that name or type was found in the collection."},
    {VYX_E_INDEX_OUT_OF_RANGE, "The collection index is out of range."},
    {VYX_E_RATE_OUT_OF_RANGE, "The scan rate or pre-start rate is out of range."},
    {VYX_E_NOT_A_DOCUMENT, "The object given is not an XML document."},
    {VYX_E_NO_DOCUMENT, "No XML document was given."},
    {VYX_E_NODE_EMPTY, "The persistence node is empty."},
    {VYX_E_NO_TOP_LEVEL_NODE, "The persistence node has no document."},
};

// The standard text of `code`; a code missing from the table fails the test.
inline std::string StandardText(HRESULT code) {
  const auto found = std::find_if(std::begin(kStandardTexts), std::end(kStandardTexts),
                                  [code](const CodeText& row) { return row.code == code; });
  if (found == std::end(kStandardTexts)) {
    ADD_FAILURE() << "no expected text for code " << std::hex << code;
    return {};
  }
  return found->text;
}

}  // namespace expected_texts
