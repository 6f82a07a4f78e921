// LC_NUMERIC with a decimal comma, for tests that check text does not follow
// the process locale. An installed locale when there is one; otherwise
// de_DE built with localedef once, into test-locales beside the test
// programs, and found there by every later test process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

// name() is empty when no such locale could be had (the caller skips).
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"})
      if (Use(candidate)) return;
    const std::filesystem::path cache = BuiltLocales();
    if (cache.empty()) return;
    setenv("LOCPATH", cache.c_str(), 1);
    usesLocPath_ = true;
    Use("de_DE.UTF-8");
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    if (usesLocPath_) unsetenv("LOCPATH");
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

  // The folder holding de_DE.UTF-8, built on first use; empty when the
  // locale sources or localedef are missing. A process builds into a
  // folder of its own and renames it into place, so processes that race
  // leave one whole copy.
  static std::filesystem::path BuiltLocales() {
    std::error_code error;
    const std::filesystem::path programs = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error) return {};
    const std::filesystem::path cache = programs / "test-locales";
    if (std::filesystem::exists(cache / "de_DE.UTF-8" / "LC_NUMERIC", error)) return cache;
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE", error)) return {};
    std::string scratch = (programs / "test-locales-XXXXXX").string();
    if (::mkdtemp(scratch.data()) == nullptr) return {};
    const std::string command = "localedef -i de_DE -f UTF-8 '" + scratch + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) std::filesystem::rename(scratch, cache, error);
    std::filesystem::remove_all(scratch, error);
    return std::filesystem::exists(cache / "de_DE.UTF-8" / "LC_NUMERIC", error) ? cache : std::filesystem::path{};
  }

  std::string name_;
  bool usesLocPath_ = false;
};

}  // namespace test_support
