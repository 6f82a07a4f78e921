// The data store's default data file, QuendoData.bin in the user's data
// folder: made there on a fresh account, never against the working folder
// (a relative XDG_DATA_HOME is ignored, as the registry ignores it), and
// never made, taken or written in a folder another user owns or may write
// in, nor through their link: the refusal names the variable and the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data_fakes.h"
#include "testing/scoped_environment.h"
#include "testing/temp_folder.h"

namespace data_test {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnvironment;

constexpr uid_t kOther = 46102;

// An acquisition of three channels of one device, its data store on the
// default data file.
struct DefaultAcq {
  CComPtr<DataAcq> acq = MakeAcq();
  BufferDevice& device = acq->AddDevice(1);

  DefaultAcq() {
    for (int i = 0; i < 3; ++i) acq->Scan(acq->AddChannel(device, 1));
  }
  std::string Name() const {
    CComBSTR name;
    EXPECT_EQ(acq->store->get_DataFileName(&name), S_OK);
    return name.ToUtf8();
  }
};

void MakeFolder(const fs::path& path, mode_t mode, uid_t owner) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(::lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A fresh account has no data folder yet: the default data file's folder is
// made when the file is named or written, private to the user.
TEST(DefaultDataFile, IsWrittenWhenTheUsersDataFolderIsMissing) {
  test_support::TempFolder folder;
  const fs::path dataHome = folder / "fresh" / "share";
  const ScopedEnvironment environment({{"XDG_DATA_HOME", dataHome.c_str()}});
  DefaultAcq run;
  const std::string name = run.Name();
  EXPECT_EQ(name, (dataHome / "QuendoData.bin").string());
  ASSERT_EQ(run.acq->store->put_WriteDataToFile(VARIANT_TRUE), S_OK);
  ASSERT_EQ(run.acq->Run()->ArmDevices(VARIANT_FALSE), S_OK) << TakeErrorText();
  run.device.Push({1, 2, 3}, 0, 250);
  run.device.Finish();
  EXPECT_EQ(fs::file_size(dataHome / "QuendoData.bin"), 3000u);
  EXPECT_TRUE(fs::is_regular_file(dataHome / "QuendoData.dsc"));
  EXPECT_EQ(fs::status(dataHome).permissions() & fs::perms::all, fs::perms::owner_all);
  // Naming it again on an account whose folder went meanwhile works too.
  fs::remove_all(folder / "fresh");
  EXPECT_EQ(run.acq->store->put_DataFileName(CComBSTR::FromUtf8(name)), S_OK) << TakeErrorText();
  EXPECT_TRUE(fs::is_regular_file(dataHome / "QuendoData.bin"));
}

// A relative XDG_DATA_HOME is invalid and ignored: the file goes in the
// home's data folder, nothing into the working folder.
TEST(DefaultDataFile, ARelativeDataFolderIsIgnored) {
  test_support::TempFolder folder;
  const fs::path home = folder / "home", work = folder / "work";
  fs::create_directories(work);
  const ScopedEnvironment environment({{"XDG_DATA_HOME", "relative-data"}, {"HOME", home.c_str()}});
  const fs::path before = fs::current_path();
  fs::current_path(work);
  DefaultAcq run;
  const std::string name = run.Name();
  const HRESULT named = run.acq->store->put_DataFileName(CComBSTR::FromUtf8(name));
  const bool workEmpty = fs::is_empty(work);
  fs::current_path(before);
  EXPECT_EQ(name, (home / ".local" / "share" / "QuendoData.bin").string());
  EXPECT_EQ(named, S_OK) << TakeErrorText();
  EXPECT_TRUE(workEmpty) << "the data file was made in the working folder";
  EXPECT_TRUE(fs::is_regular_file(home / ".local" / "share" / "QuendoData.bin"));
}

// A data folder named by a value far too long for a path (though within the
// longest text a name may hold): the refusal shows the file's name as every
// refusal shows a value, cut with its length given.
TEST(DefaultDataFile, ARefusalShowsALongNameCut) {
  test_support::TempFolder folder;
  const fs::path dataHome = folder / std::string(20000, 'd');
  const ScopedEnvironment environment({{"XDG_DATA_HOME", dataHome.c_str()}});
  DefaultAcq run;
  const std::string name = run.Name();
  ASSERT_EQ(name, (dataHome / "QuendoData.bin").string());
  EXPECT_EQ(run.acq->store->put_DataFileName(CComBSTR::FromUtf8(name)), VYX_E_FILE_OPEN);
  const std::string said = TakeErrorText();
  EXPECT_LT(said.size(), 1000u) << said.substr(0, 1000);
  EXPECT_EQ(said.rfind("The file could not be opened. " + name.substr(0, 200) + "... (" +
                           std::to_string(name.size()) + " bytes in all): ",
                       0),
            0u)
      << said.substr(0, 1000);
}

// The data folder (XDG_DATA_HOME, else HOME's) is another user's 1777
// folder, is reached through their link in a shared sticky folder, or is
// such a shared folder itself; the other user has planted a data file (0666)
// or a link named as the data file. Naming the default file fails naming
// the variable and the folder, and so does a run writing it: nothing is made
// there, the planted file keeps its bytes and the link's target is untouched.
TEST(DefaultDataFile, IsNeverMadeTakenOrWrittenThroughInAnotherUsersFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a folder to another user here";
  test_support::TempFolder temp;
  const fs::path t = temp.path();
  MakeFolder(t / "theirs", 01777, kOther);
  MakeFolder(t / "shared", 01777, 0);  // like the system's temporary folder
  MakeFolder(t / "mine", 0700, ::geteuid());
  const fs::path victim = t / "mine" / "scans.bin";
  std::ofstream(victim) << "keep me";
  {
    const fs::path planted = t / "theirs" / "QuendoData.bin";
    std::ofstream(planted) << "";
    ASSERT_EQ(::chown(planted.c_str(), kOther, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
    fs::create_symlink(t / "mine", t / "shared" / "data");
    ASSERT_EQ(::lchown((t / "shared" / "data").c_str(), kOther, static_cast<gid_t>(-1)), 0);
    fs::create_symlink(victim, t / "shared" / "QuendoData.bin");
    ASSERT_EQ(::lchown((t / "shared" / "QuendoData.bin").c_str(), kOther, static_cast<gid_t>(-1)), 0);
  }
  const std::string theirs = (t / "theirs").string(), linked = (t / "shared" / "data").string(),
                    shared = (t / "shared").string();
  const struct {
    const char* what;
    const char* data;  // XDG_DATA_HOME; null: unset
    std::string home;
    std::string refusal;
  } cases[] = {
      {"XDG_DATA_HOME their folder, a file planted", theirs.c_str(), "/nonexistent",
       "XDG_DATA_HOME names " + theirs + ", and the folder " + theirs + " is not this user's own"},
      {"HOME their folder", nullptr, theirs, "HOME names " + theirs + ", and the folder " + theirs},
      {"XDG_DATA_HOME through their link in a shared folder", linked.c_str(), "/nonexistent",
       "XDG_DATA_HOME names " + linked + ", and the link " + linked + " lies in " + shared +
           ", which others may write in"},
      {"XDG_DATA_HOME the shared folder, a link planted", shared.c_str(), "/nonexistent",
       "XDG_DATA_HOME names " + shared + ", and the folder " + shared + " may be written by others"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedEnvironment environment({{"XDG_DATA_HOME", c.data}, {"HOME", c.home.c_str()}});
    DefaultAcq run;
    const std::string name = run.Name();
    EXPECT_EQ(run.acq->store->put_DataFileName(CComBSTR::FromUtf8(name)), VYX_E_FILE_OPEN);
    const std::string said = TakeErrorText();
    EXPECT_EQ(said.rfind("The file could not be opened. " + name + ": ", 0), 0u) << said;
    EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
    ASSERT_EQ(run.acq->store->put_WriteDataToFile(VARIANT_TRUE), S_OK);
    EXPECT_EQ(run.acq->Run()->ArmDevices(VARIANT_FALSE), VYX_E_FILE_CREATE);
    EXPECT_NE(TakeErrorText().find(c.refusal), std::string::npos);
  }
  for (const fs::path& left : {t / "theirs", t / "shared", t / "mine"}) {
    for (const auto& entry : fs::directory_iterator(left)) {
      const std::string file = entry.path().filename().string();
      EXPECT_TRUE(file == "QuendoData.bin" || file == "data" || file == "scans.bin") << "made: " << entry.path();
    }
  }
  EXPECT_EQ(fs::file_size(t / "theirs" / "QuendoData.bin"), 0u) << "the planted file was written";
  EXPECT_EQ(fs::file_size(victim), 7u) << "written through the planted link";
}

}  // namespace
}  // namespace data_test
