/*
 * Checks how error numbers become HRESULTs and texts, and how these reach the caller through COM's
 * per-thread error object. The report functions return a code and leave the text and the failing
 * interface's id in that object; the tests then take it with TakeErrorInfo, which also empties it
 * for the next case. Model codes and hardware library numbers are both covered, along with the
 * message table and the lookup of a text by code. Expected texts are compared character for
 * character, so changing the wording means changing it here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "expected_texts.h"
#include "com/ccombstr.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "com/report_error.h"
#include "com/testing/leak_check.h"
#include "errors/report.h"
#include "quendo/errors.h"

namespace {

// Both ids are made up for the tests. kFailing is read back from the error object as its GUID;
// kReporter is only passed in.
constexpr CLSID kReporter = com::Guid("3D1C7C46-1A52-4C8E-9A0B-5E0D7A4C2F11");
constexpr IID kFailing = com::Guid("8A2B4E0F-77C1-4D3A-B6E5-0F9C1D2E3A44");

struct Taken {
  // Tells a missing error object from one whose description is empty.
  bool present = false;
  std::string description;
  GUID guid{};
};

// Takes the thread's error object (so none is left behind).
Taken TakeErrorInfo() {
  Taken taken;
  CComPtr<IErrorInfo> info;
  // With no error object set, GetErrorInfo returns S_FALSE, which is a success code, so a FAILED
  // test would let a null info through.
  if (GetErrorInfo(0, &info) != S_OK) return taken;
  taken.present = true;
  CComBSTR text;
  info->GetDescription(&text);
  taken.description = text.ToUtf8();
  info->GetGUID(&taken.guid);
  return taken;
}

TEST(ReportModelError, SetsTheCodesTextAndReturnsTheCode) {
  EXPECT_EQ(quendo::ReportModelError(VYX_E_HARDWARE_NOT_FOUND, kReporter, kFailing), VYX_E_HARDWARE_NOT_FOUND);
  // Taken once and kept, because a second take would find the object gone.
  const Taken taken = TakeErrorInfo();
  ASSERT_TRUE(taken.present);
  EXPECT_EQ(taken.description, expected_texts::StandardText(VYX_E_HARDWARE_NOT_FOUND));
  EXPECT_EQ(taken.guid, kFailing);
}

TEST(ReportModelError, UnknownCodeKeepsItsValue) {
  // The value is above the largest signed 32-bit number, so it is written as unsigned and cast. An
  // unlisted code gets the general text, but its number must come back unchanged.
  const HRESULT odd = static_cast<HRESULT>(0x80041999u);
  EXPECT_EQ(quendo::ReportModelError(odd, kReporter, kFailing), odd);
  EXPECT_EQ(TakeErrorInfo().description, "An unknown error occurred.");
}

TEST(ReportModelError, CallersOwnText) {
  EXPECT_EQ(quendo::ReportModelError(VYX_E_INVALID_VALUE, kReporter, kFailing, "Invalid value of X."),
            VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorInfo().description, "Invalid value of X.");
}

TEST(ReportHardwareError, ZeroIsSuccessAndLeavesErrorInformationAlone) {
  // Puts an error in place first: a zero that cleared or replaced the error object would lose the
  // text "earlier".
  com::ReportError(E_FAIL, kReporter, kFailing, std::string_view("earlier"));
  EXPECT_EQ(quendo::ReportHardwareError(0, kReporter, kFailing), S_OK);
  EXPECT_EQ(TakeErrorInfo().description, "earlier");
}

TEST(ReportHardwareError, MapsNumbersToCodesAndTexts) {
  struct Case {
    LONG apiError;
    HRESULT code;
    std::string text;
  };
  // Numbers without a message of their own fall back to E_INVALIDARG and are printed in decimal as
  // unsigned, so -1 becomes 2^32 - 1 = 4294967295. Most of the others carry their number in
  // hexadecimal, such as 20 as 0x14 and 137 as 0x89, while 19 and 99 show none. Different numbers
  // may share a code, as 101 and 137 do, and then only the text tells them apart.
  const Case cases[] = {
      {5, E_INVALIDARG, "Configuration error (VqxError 5)."},
      {-1, E_INVALIDARG, "Configuration error (VqxError 4294967295)."},
      {19, VYX_E_INVALID_START_LEVEL,
       "The SelectedStart condition has an invalid level.  Change the value, considering the SelectedRange, "
       "EngrUnits, and any user scaling (mx + b)."},
      {20, VYX_E_INVALID_VALUE, "Invalid channel in the scan list (VqxError 0x14)."},
      {48, VYX_E_MEMORY_LOCK, "Cannot lock allocated memory from operating system (VqxError 0x30)."},
      {49, VYX_E_MEMORY_HANDLE, "Cannot get a memory handle from operating system (VqxError 0x31)."},
      {99, VYX_E_ARMED, "Operation not available while the acquisition is armed."},
      {101, VYX_E_ACQ_SETUP, "Invalid acquisition mode (VqxError 0x65)."},
      {137, VYX_E_ACQ_SETUP, "The start condition channel is not is the scan list (VqxError 0x89)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apiError);
    EXPECT_EQ(quendo::ReportHardwareError(c.apiError, kReporter, kFailing), c.code);
    const Taken taken = TakeErrorInfo();
    EXPECT_TRUE(taken.present);
    EXPECT_EQ(taken.description, c.text);
    EXPECT_EQ(taken.guid, kFailing);
  }
}

TEST(MessageTable, TextsAsTheModuleHoldsThem) {
  EXPECT_EQ(quendo::MessageText(103), "No item of that name was found in the collection.");
  EXPECT_EQ(quendo::MessageText(105), "Tremoluxs only support a sampling interval of 1 us.");
  // The space at the end belongs to the stored text.
  EXPECT_EQ(quendo::MessageText(115), "Error in Vorq call during SetConfiguration of DigitalIO port. ");
  EXPECT_EQ(quendo::MessageText(116), "The clock divider value must be no less than 1 and no more than 65535.");
  // A number without an entry gives an empty text here, not the general "unknown error" one. This
  // 99 is a message number and has nothing to do with the library error 99 above.
  EXPECT_EQ(quendo::MessageText(99), "");
}

TEST(ModelErrorText, EveryCodeSaysWhatFailed) {
  // The list is kept by hand: a new code is checked only once it is added here.
  const HRESULT codes[] = {
      VYX_E_GENERAL, VYX_E_HARDWARE_CALL, VYX_E_PRECONDITION, VYX_E_INVALID_VALUE, VYX_E_OUT_OF_RANGE,
      VYX_E_POSITION_OCCUPIED, VYX_E_ARMED, VYX_E_OUT_OF_MEMORY, VYX_E_NULL_POINTER, VYX_E_NOT_SUPPORTED,
      VYX_E_INVALID_PARAMETER_ID, VYX_E_FILE, VYX_E_FILE_INVALID, VYX_E_FILE_OPEN, VYX_E_FILE_WRITE,
      VYX_E_FILE_CREATE, VYX_E_DEVICE_INFO, VYX_E_NOT_SUPPORTED_BY_DEVICE, VYX_E_SETUP_FAILED,
      VYX_E_DEVICE_LOCKED, VYX_E_HARDWARE_NOT_FOUND, VYX_E_COLLECTION, VYX_E_NAME_NOT_FOUND,
      VYX_E_INDEX_OUT_OF_RANGE, VYX_E_ACQ_SETUP, VYX_E_INVALID_START, VYX_E_INVALID_STOP,
      VYX_E_INVALID_START_LEVEL, VYX_E_INVALID_STOP_LEVEL, VYX_E_MEMORY_LOCK, VYX_E_MEMORY_HANDLE,
      VYX_E_NEGATIVE_PRESTART, VYX_E_RATE_OUT_OF_RANGE, VYX_E_ALREADY_ARMED, VYX_E_EMPTY_SCAN_LIST, VYX_E_DATA,
      VYX_E_BUFFER_OVERRUN, VYX_E_BUFFER_FULL, VYX_E_NO_SCANS, VYX_E_CONVERSION, VYX_E_TRANSFER,
      VYX_E_UNIT_CONVERSION, VYX_E_DATA_OTHER, VYX_E_NO_ACQUISITION_IN_FILE, VYX_E_NOT_A_DOCUMENT,
      VYX_E_NO_DOCUMENT, VYX_E_NODE_EMPTY, VYX_E_PERSIST_OTHER, VYX_E_NO_TOP_LEVEL_NODE, VYX_E_NO_ATTRIBUTES,
      VYX_E_OUTPUT, VYX_E_COUNTER, VYX_E_TIMER, VYX_E_OUTPUT_OTHER, VYX_E_OUTPUT_UPDATE,
  };
  for (const HRESULT code : codes) {
    SCOPED_TRACE(code);
    const std::string_view text = quendo::ModelErrorText(code);
    EXPECT_FALSE(text.empty());
    // A code without its own entry would get this general text, which is not empty, so the check
    // above alone would miss it.
    EXPECT_NE(text, "An unknown error occurred.");
  }
  // The hardware-call code no longer borrows the clock-divider text.
  EXPECT_NE(quendo::ModelErrorText(VYX_E_HARDWARE_CALL), quendo::MessageText(116));
  EXPECT_EQ(quendo::ModelErrorText(VYX_E_TRANSFER), "Failed to transfer data from drivers");
  EXPECT_EQ(quendo::ModelErrorText(VYX_E_INVALID_PARAMETER_ID), "The parameter ID specified is invalid");
}

}  // namespace
