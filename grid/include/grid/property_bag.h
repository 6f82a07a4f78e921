// The settings a host keeps for one grid control (its form file): named values
// that the control writes when the host saves and reads when it loads. A value
// equal to its default is left out when written; a missing one reads back as
// the default.
#pragma once

#include <QString>
#include <QVariant>

#include <map>

namespace lumetra {

class PropertyBag {
 public:
  void Write(const QString& key, const QVariant& value, const QVariant& defaultValue);
  void Write(const QString& key, const QVariant& value);  // no default: always kept
  QVariant Read(const QString& key, const QVariant& defaultValue = {}) const;
  bool Contains(const QString& key) const { return values_.contains(key); }
  const std::map<QString, QVariant>& Values() const { return values_; }

 private:
  std::map<QString, QVariant> values_;
};

}  // namespace lumetra
