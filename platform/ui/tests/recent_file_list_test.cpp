// The profile and the recent-file list in the per-user registry.
#include <gtest/gtest.h>

#include "registry/reg_helpers.h"
#include "testing/temp_registry.h"
#include "ui/recent_file_list.h"

namespace {

// Written out in full so that SectionPath is checked against a fixed path and not against its own
// result.
constexpr const char* kSection = "Software\\Zantro Brisel\\Brisel\\Recent File List";

ui::Profile Brisel() { return ui::Profile("Zantro Brisel", "Brisel"); }

TEST(Profile, EntriesLiveUnderTheApplicationsKeyOfTheCurrentUser) {
  test_support::TempRegistry registry;
  ui::Profile profile = Brisel();
  EXPECT_EQ(profile.SectionPath(ui::kRecentFileSection), kSection);
  // Nothing has been stored yet, so the caller's default comes back.
  EXPECT_EQ(profile.GetProfileString(ui::kRecentFileSection, "File1", "Project1.qvx"), "Project1.qvx");
  ASSERT_TRUE(profile.WriteProfileString(ui::kRecentFileSection, "File1", "/work/Rig.qvx"));
  EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kSection, "File1"), "/work/Rig.qvx");
  EXPECT_EQ(profile.GetProfileString(ui::kRecentFileSection, "file1", ""), "/work/Rig.qvx") << "names match without case";
  // Writing nullopt deletes the entry, which then reads as absent and not as an empty string.
  ASSERT_TRUE(profile.WriteProfileString(ui::kRecentFileSection, "File1", std::nullopt));
  EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kSection, "File1"), std::nullopt);
  EXPECT_TRUE(profile.WriteProfileString("Never Written", "File1", std::nullopt)) << "a missing entry is deleted";
}

TEST(RecentFileList, KeepsTheLastFilesMostRecentFirstAndRewritesItsSectionWhole) {
  test_support::TempRegistry registry;
  ui::RecentFileList list(Brisel(), 4);
  // Five files go into a list of four, so the oldest, a.qvx, drops out.
  for (const char* path : {"/p/a.qvx", "/p/b.qvx", "/p/c.qvx", "/p/d.qvx", "/p/e.qvx"}) list.Add(path);
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/e.qvx", "/p/d.qvx", "/p/c.qvx", "/p/b.qvx"}));
  // A known path moves to the front without being doubled: e, d, c, b becomes c, e, d, b. The
  // empty path after it is ignored.
  list.Add("/p/c.qvx");
  list.Add("");
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/c.qvx", "/p/e.qvx", "/p/d.qvx", "/p/b.qvx"}));
  ASSERT_TRUE(list.WriteList());
  EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kSection, "File1"), "/p/c.qvx");
  EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kSection, "File4"), "/p/b.qvx");

  ui::RecentFileList again(Brisel(), 4);
  again.ReadList();
  EXPECT_EQ(again.Entries(), list.Entries());
  // Indexes count from 0, so 3 removes the fourth file, b.qvx. Index 9 is past the end and changes
  // nothing.
  again.Remove(3);
  again.Remove(9);
  ASSERT_TRUE(again.WriteList());
  // Three files are left. Writing only File1 to File3 would leave the old File4 behind, and the
  // next ReadList would bring b.qvx back.
  EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kSection, "File4"), std::nullopt);
  ui::RecentFileList shorter(Brisel(), 4);
  shorter.ReadList();
  EXPECT_EQ(shorter.Entries(), (std::vector<std::string>{"/p/c.qvx", "/p/e.qvx", "/p/d.qvx"}));
}

}  // namespace
