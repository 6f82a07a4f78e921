/*
 * Keeps named settings in a map and stores no value equal to its given default, erasing any older
 * entry, so a read with that default still yields it.
 */
#include "grid/property_bag.h"

namespace lumetra {

void PropertyBag::Write(const QString& key, const QVariant& value, const QVariant& defaultValue) {
  if (value == defaultValue) {
    values_.erase(key);
    return;
  }
  values_[key] = value;
}

void PropertyBag::Write(const QString& key, const QVariant& value) { values_[key] = value; }

QVariant PropertyBag::Read(const QString& key, const QVariant& defaultValue) const {
  const auto found = values_.find(key);
  return found == values_.end() ? defaultValue : found->second;
}

}  // namespace lumetra
