/*
 * Reads and writes the texts of one profile section, converting between QString and the profile's
 * UTF-8 strings on each call.
 */
#include "settings_section.h"

namespace lumetra::properties {

QString ProfileSection::Get(const char* key, const QString& fallback) const {
  return QString::fromStdString(profile_.GetProfileString(section_, key, fallback.toStdString()));
}

void ProfileSection::Set(const char* key, const QString& value) {
  profile_.WriteProfileString(section_, key, value.toStdString());
}

}  // namespace lumetra::properties
