// Small helpers of the persistence tests: a scratch folder, the text of the
// thread's error object, and a decimal-comma LC_NUMERIC.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "com/testing/error_text.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "testing/comma_locale.h"
#include "testing/temp_folder.h"

namespace persist_test {

using test_support::TempFolder;

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the thread's error object: its description, or "<none>".
using com::testing::TakeErrorText;
using test_support::CommaLocale;

}  // namespace persist_test
