// What the exports answer for arguments they cannot work with: an object
// that is not a scan list (or none), a negative position, a position beyond
// the scan list.
#include <cerrno>
#include <functional>

#include "road_fixture.h"

namespace scanlist_test {
namespace {

// Calls the library's exports with arguments they cannot work with and checks both the value
// returned and the message boxes shown. One test runs a table of calls and compares each against
// its expected boxes; the other asks for a position past the end of a one-entry scan list, then
// looks at the error state the call leaves on the thread. The fixture supplies the acquisition,
// its scan list and the recorder that receives the boxes.
class ExportArgumentsTest : public RoadTest {};

struct ArgumentCase {
  const char* name;
  std::function<std::int32_t(IUnknown* scanList, IUnknown* other)> call;
  bool passScanList;  // else the acquisition object (or null) goes in its place
  bool passNull;
  std::int32_t expected;
  std::vector<Box> boxes;
};

// The text names AutoRangeItem whichever export was called: the rows for the other exports expect
// it too.
const Box kNotAScanList{"AutoRangeItem: QI failed to get ScanList", "ERROR", ui::MessageBoxIcon::None};

TEST_F(ExportArgumentsTest, EachExportAnswersAsItsCallersExpect) {
  const Library& library = ScanListLibrary();
  // Shown second by SortScanList and GetAbsNumber, which then answer 0; the auto-range exports
  // stop after the first box and answer 3.
  const Box emptyReference{com::ComError::ErrorMessage(E_POINTER), "Quendo error", ui::MessageBoxIcon::Stop};
  const ArgumentCase cases[] = {
      {"AutoRangeItem on an acquisition", [&](IUnknown* o, IUnknown*) { return library.AutoRangeItem(o, 0, 0, 1); },
       false, false, 3, {kNotAScanList}},
      {"AutoRangeItems on nothing", [&](IUnknown* o, IUnknown*) { return library.AutoRangeItems(o, 0, 0); }, false,
       true, 3, {kNotAScanList}},
      {"SortScanList on an acquisition", [&](IUnknown* o, IUnknown*) { return library.SortScanList(o); }, false,
       false, 0, {kNotAScanList, emptyReference}},
      {"GetAbsNumber on an acquisition", [&](IUnknown* o, IUnknown*) { return library.GetAbsNumber(o, 1); }, false,
       false, 0, {kNotAScanList, emptyReference}},
      {"AutoRangeItem at position -1", [&](IUnknown* o, IUnknown*) { return library.AutoRangeItem(o, 0, 0, -1); },
       true, false, 4, {}},
  };
  for (const ArgumentCase& c : cases) {
    boxes_.boxes.clear();
    // passScanList wins over passNull. The raw pointer stays valid after the temporary reference
    // is gone because acq_ still holds the object.
    IUnknown* object = c.passScanList ? ScanListObject() : c.passNull ? nullptr : acq_.As<IUnknown>().Get();
    EXPECT_EQ(c.call(object, nullptr), c.expected) << c.name;
    EXPECT_EQ(boxes_.boxes, c.boxes) << c.name;
  }
}

TEST_F(ExportArgumentsTest, APositionBeyondTheScanListShowsTheModelsText) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  ASSERT_EQ(ChannelAt(AddInput(board, aitDirect, dbcVyxChannel0), 1)->AddToScanList(), S_OK);

  // A nonzero value is planted so that the check for 0 below proves the call cleared it.
  errno = EEXIST;  // what the thread's last call left
  EXPECT_EQ(ScanListLibrary().GetAbsNumber(ScanListObject(), 2), 0);

  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "Quendo error");
  EXPECT_EQ(boxes_.boxes[0].icon, ui::MessageBoxIcon::Exclamation);
  EXPECT_EQ(boxes_.boxes[0].text, "Collection index cannot be larger than current size of 1.");
  CComPtr<IErrorInfo> left;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "the box takes the error object";
  EXPECT_EQ(errno, 0) << "and clears the last-error value";
  EXPECT_EQ(ScanListLibrary().GetAbsNumber(ScanListObject(), 1), 1);
}

}  // namespace
}  // namespace scanlist_test
