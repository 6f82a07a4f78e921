// One section of the per-user program settings, as texts by key: the
// properties dialog keeps its window position and last tab in one.
#pragma once

#include <QString>

#include <string>

#include "ui/profile.h"

namespace lumetra::properties {

class SettingsSection {
 public:
  virtual ~SettingsSection() = default;
  virtual QString Get(const char* key, const QString& fallback) const = 0;
  virtual void Set(const char* key, const QString& value) = 0;
};

// The section in the per-user registry, under the grid control's own name.
class ProfileSection final : public SettingsSection {
 public:
  ProfileSection(ui::Profile profile, std::string section) : profile_(std::move(profile)), section_(std::move(section)) {}
  QString Get(const char* key, const QString& fallback) const override;
  void Set(const char* key, const QString& value) override;

 private:
  ui::Profile profile_;
  std::string section_;
};

}  // namespace lumetra::properties
