// The error display of failed object-model calls: which box, which text.
#include <gtest/gtest.h>

#include <stdexcept>

#include "com/com_error.h"
#include "com/error_info.h"
#include "kernel/client.h"
#include "testing/qt_offscreen.h"
#include "ui/display_com_error.h"
#include "ui/testing/recording_services.h"

namespace {

using ui::MB_ICONERROR;
using ui::MB_ICONWARNING;
using ui::MB_OK;

// Raises COM errors with chosen error objects and checks the message boxes that result. An error
// object reaches the display in one of two ways: carried inside the ComError, or still pending on
// the thread, and a pending one with a description selects the other caption and the warning icon.
// Pending objects are set just before the display call, and the box is then read from the
// recording services. The display takes the pending object off the thread, so one case does not
// colour the next.
CComPtr<IErrorInfo> ErrorObject(const std::u16string& description) {
  CComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(&create), S_OK);
  // SetDescription takes a pointer to non-const characters, so the text goes through a local copy.
  std::u16string text = description;
  create->SetDescription(text.data());
  CComPtr<IErrorInfo> info;
  create->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&info));
  return info;
}

// In carried and pending, null means no error object at all, while an empty string means an object
// whose description is empty.
struct Case {
  const char* what;
  HRESULT code;
  const char16_t* carried;  // the error object taken into the COM error, or null
  const char16_t* pending;  // the error object still on the thread, or null
  const char* caption;
  UINT flags;
  const char* text;
};

TEST(DisplayComError, ShowsOneBoxChosenByThePendingErrorObject) {
  test_support::OffscreenApp();
  // The number in "IDispatch error #3585" is the code's distance from 0x80040200: 0x80041001 -
  // 0x80040200 = 0xE01 = 3585.
  const Case cases[] = {
      {"a method of an interface without error support", static_cast<HRESULT>(0x80041509), nullptr,
       u"This acquisition has already been armed and started.", "Quendo error", MB_OK | MB_ICONWARNING,
       "This acquisition has already been armed and started."},
      {"a system method: its description travels in the error", static_cast<HRESULT>(0x80041201),
       u"A valid acquisition was not found at [/p/Rig_0.xml].", nullptr, "Qvn System error", MB_OK | MB_ICONERROR,
       "A valid acquisition was not found at [/p/Rig_0.xml]."},
      {"a call through a null pointer", E_POINTER, nullptr, nullptr, "Qvn System error", MB_OK | MB_ICONERROR,
       "Invalid pointer"},
      {"a pending error object without description", E_FAIL, nullptr, u"", "Qvn System error", MB_OK | MB_ICONERROR,
       "Unspecified error"},
      {"a model code without any text", static_cast<HRESULT>(0x80041001), nullptr, nullptr, "Qvn System error",
       MB_OK | MB_ICONERROR, "IDispatch error #3585"},
      {"a pending empty object beside a carried description", E_INVALIDARG, u"Invalid value of Compensation property",
       u"", "Qvn System error", MB_OK | MB_ICONERROR, "Invalid value of Compensation property"},
  };
  for (const Case& c : cases) {
    // A new recorder for each case keeps the expected count at one box.
    ui::testing::RecordingServices services;
    const com::ComError error(c.code, c.carried ? ErrorObject(c.carried) : nullptr);
    if (c.pending) SetErrorInfo(0, ErrorObject(c.pending).Get());
    // Starts from a nonzero value, so that the zero read below shows the display reset it.
    kernel::SetLastError(87);
    ui::DisplayComError(error);
    ASSERT_EQ(services.messageBox->shown.size(), 1u) << c.what;
    const ui::MessageBoxRequest& box = services.messageBox->shown[0];
    EXPECT_EQ(box.caption, c.caption) << c.what;
    EXPECT_EQ(box.flags, c.flags) << c.what;
    EXPECT_EQ(box.text, c.text) << c.what;
    EXPECT_EQ(box.owner, nullptr) << c.what;
    CComPtr<IErrorInfo> left;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << c.what << ": the pending error object is taken";
    EXPECT_EQ(kernel::GetLastError(), 0u) << c.what;
  }
}

TEST(DisplayComError, CatchAndGuardReportAndEndTheWork) {
  test_support::OffscreenApp();
  QCoreApplication::setApplicationName("Brisel");
  ui::testing::RecordingServices services;
  int steps = 0;
  // The throw leaves the lambda after its first increment; the succeeding call below adds the
  // second, which makes two.
  EXPECT_FALSE(ui::CatchComError([&] {
    ++steps;
    throw com::ComError(E_POINTER);
    ++steps;
  }));
  EXPECT_TRUE(ui::CatchComError([&] { ++steps; }));
  EXPECT_EQ(steps, 2);
  // A stale error object of earlier work never describes a later failure.
  SetErrorInfo(0, ErrorObject(u"A stale description."));
  EXPECT_FALSE(ui::CatchComError([] { throw com::ComError(E_POINTER); }));
  ASSERT_EQ(services.messageBox->shown.size(), 2u);
  // Had the stale object still been pending, its description would have brought the other caption
  // and its own text.
  EXPECT_EQ(services.messageBox->shown[1].caption, "Qvn System error");
  EXPECT_EQ(services.messageBox->shown[1].text, com::ComError::ErrorMessage(E_POINTER));
  // Drops the second box, so that the one GuardSlot shows lands at index 1 again.
  services.messageBox->shown.erase(services.messageBox->shown.begin() + 1);
  EXPECT_FALSE(ui::GuardSlot([] { throw std::runtime_error("Bad file path"); }));
  EXPECT_TRUE(ui::GuardSlot([] {}));
  ASSERT_EQ(services.messageBox->shown.size(), 2u);
  EXPECT_EQ(services.messageBox->shown[0].caption, "Qvn System error");
  // A standard exception is captioned with the application name set at the start of the test.
  EXPECT_EQ(services.messageBox->shown[1].caption, "Brisel");
  EXPECT_EQ(services.messageBox->shown[1].text, "Bad file path");
  EXPECT_EQ(services.messageBox->shown[1].flags, MB_OK | MB_ICONERROR);
}

}  // namespace
