#include "persist/file_header.h"

#include <cstdio>

namespace quendo {

std::string HeaderComment(const std::tm& when) {
  // The version and "Last modified" run together: files have always looked so.
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "Last modified:  %d/%d/%d  %d:%d\r\n", when.tm_mon + 1, when.tm_mday,
                when.tm_year + 1900, when.tm_hour, when.tm_min);
  return std::string("Quendo Persistence File\nDLL Version 1.1.0.0") + stamp;
}

bool AppendFileHeader(xml::Document& document) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return false;
  const xml::Node declaration = document.createProcessingInstruction(kHeaderTarget, kHeaderData);
  const xml::Node comment = document.createComment(HeaderComment(local));
  return declaration && comment && document.appendChild(declaration) && document.appendChild(comment);
}

}  // namespace quendo
