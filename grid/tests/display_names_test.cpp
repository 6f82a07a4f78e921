// The texts the widget shows for the model's enumerations, fallbacks included.
#include <gtest/gtest.h>

#include <functional>

#include "names/display_names.h"

namespace {

// One lookup and its expected text. The lookup is stored as a callable, so functions taking
// different enumerations fit in one table; `what` names the row when it fails.
struct NameCase {
  const char* what;
  std::function<QString()> name;
  const char* text;
};

// Covers seven lookups, each with at least one listed value and one that falls back. The device
// type lookup falls back to "Unknown Type", the other six to "Unknown", so the two texts must not
// be merged.
TEST(DisplayNamesTest, EachLookupGivesItsTextOrItsOwnFallback) {
  // The expected texts can't be worked out from the enumerator names: dbaP2AddressD reads "P2
  // Address 6". A fallback is also expected for several named enumerators, such as
  // dctExpansion16bit, and not just for the cast 7 or the two device types joined by OR, so giving
  // one of them a text of its own means changing its row here.
  const std::vector<NameCase> cases = {
      {"board alias", [] { return lumetra::GetDeviceTypeName(dtPelmora2000); }, "Ostrane/2000"},
      {"A model", [] { return lumetra::GetDeviceTypeName(dtTremolux516A); }, "Tremolux/516"},
      {"shared value", [] { return lumetra::GetDeviceTypeName(dtPelmora112); }, "Pelmora/112"},
      {"bit combination",
       [] { return lumetra::GetDeviceTypeName(static_cast<DeviceType>(dtPelmora100 | dtPelmora120)); }, "Unknown Type"},
      {"output", [] { return lumetra::GetAnalogOutputTypeName(aotPxm5); }, "Pxm5 current"},
      {"unknown output", [] { return lumetra::GetAnalogOutputTypeName(static_cast<AnalogOutputType>(7)); }, "Unknown"},
      {"digital", [] { return lumetra::GetDigitalIOTypeName(diotPxm24); }, "Pxm24 Isolate Output"},
      {"digital unlisted", [] { return lumetra::GetDigitalIOTypeName(diotKthDigitalInput); }, "Unknown"},
      {"counter", [] { return lumetra::GetCounterTypeName(dctDirect32bit); }, "32 bit"},
      {"expansion counter", [] { return lumetra::GetCounterTypeName(dctExpansion16bit); }, "Unknown"},
      {"unit channel", [] { return lumetra::GetBaseChannelName(dbcVyxChannel15); }, "Channel 15"},
      {"Tremolux channel", [] { return lumetra::GetBaseChannelName(dbcTremoluxChannel1); }, "Channel 1"},
      {"direct output", [] { return lumetra::GetBaseChannelName(dbcVyxDirectOutput3); }, "Direct Analog 3"},
      {"expansion port", [] { return lumetra::GetBaseChannelName(dbcTremoluxExpansionPort); }, "Expansion Port"},
      {"Kelthorn", [] { return lumetra::GetBaseChannelName(dbcKelthornDirect); }, "Unknown"},
      {"position", [] { return lumetra::GetModulePositionName(dmpPosition7); }, "Position 7"},
      {"no position", [] { return lumetra::GetModulePositionName(dmpUnknown); }, "Unknown"},
      {"P2 alias", [] { return lumetra::GetBaseAddressName(dbaP2AddressD); }, "P2 Address 6"},
      {"P3", [] { return lumetra::GetBaseAddressName(dbaP3Address0); }, "P3 Address 0"},
      {"local", [] { return lumetra::GetBaseAddressName(dbaTrxAddress0); }, "Tremolux Local"},
      {"no address", [] { return lumetra::GetBaseAddressName(dbaKthDigitalOutput); }, "Unknown"},
  };
  // EXPECT_EQ doesn't stop the loop, so one run reports every wrong text. The conversion to
  // std::string makes the comparison go by content and prints both texts readably.
  for (const NameCase& c : cases) EXPECT_EQ(c.name().toStdString(), c.text) << c.what;
}

}  // namespace
