// Small helpers of the persistence tests: a scratch folder, the text of the
// thread's error object, and a decimal-comma LC_NUMERIC.
#pragma once

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "com/testing/error_text.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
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

// LC_NUMERIC with a decimal comma for the life of the object: an installed
// locale, or one built with localedef into a scratch folder. name() is empty
// when neither works (the caller skips).
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"})
      if (Use(candidate)) return;
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return;
    std::string folder = (std::filesystem::temp_directory_path() / "persist-locale-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return;
    folder_ = folder;
    const std::string command = "localedef -i de_DE -f UTF-8 '" + folder_ + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", folder_.c_str(), 1);
    Use("de_DE.UTF-8");
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    if (folder_.empty()) return;
    unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  const std::string& name() const { return name_; }

 private:
  bool Use(const char* candidate) {
    if (!std::setlocale(LC_NUMERIC, candidate)) return false;
    if (std::string(std::localeconv()->decimal_point) == ",") {
      name_ = candidate;
      return true;
    }
    std::setlocale(LC_NUMERIC, "C");
    return false;
  }

  std::string name_;
  std::string folder_;
};

}  // namespace persist_test
