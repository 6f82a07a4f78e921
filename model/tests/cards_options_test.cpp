// What the cards tell the library at arm time, over the recording hardware
// fake: the bank of a bank card (named by the card's first channel), the
// channel options of the Pxm4 and Pxm7 channels in their order, and the
// texts of a stored value the options refuse and of a library that refuses
// an option or the bank.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analog_inputs_test_support.h"

namespace analog_inputs_test {
namespace {

// Runs a table of cards through the two arming steps and compares what the recording hardware saw.
// For each row a card is added to a new device, its second channel is settled and listed, and the
// recorder is emptied. BuildScanArrays then sends the channel options, and SetVqxConfig the bank
// if the first step succeeded. The result, the error text and the ordered list of calls must all
// match the row.
constexpr LONG kHandle = 7;

// A setting of the listed channel through its card's channel interface.
template <class Channel, class Value>
std::function<void(IInputChannel*)> Put(HRESULT (Channel::*put)(Value), Value value) {
  // The setter and value are captured by copy, so the stored function stays valid in the table. It
  // returns void because ASSERT_EQ needs that; a failure leaves only this function, and the
  // calling test goes on.
  return [put, value](IInputChannel* channel) {
    ASSERT_EQ((CComPtr<IInputChannel>(channel).As<Channel>().Get()->*put)(value), S_OK);
  };
}
// Rows using this show what a channel sends by default, for example a cutoff of 0 on the Pxm4 and
// a maximum frequency of 1e+06 on the Pxm7.
const std::function<void(IInputChannel*)> kAsCreated = [](IInputChannel*) {};

// One row: how the channel is set, which library call fails, and what must come out of arming.
struct ArmCase {
  const char* name;
  AnalogInputType type;
  std::function<void(IInputChannel*)> settle;  // the listed channel's settings
  // Empty when nothing is refused. "option 2" picks the option by its number, not by its place in
  // the sequence.
  std::string failCall;                        // the library call that is refused
  HRESULT result;                              // of the scan entries, then of the bank
  std::string text;
  // In order, including the refused call itself, which is recorded last because nothing follows a
  // failure.
  std::vector<std::string> calls;
};

// An option call starts with the channel and ends with option number and value: "option 17 0 3
// 2500" sets option 3 of channel 17 to 2500. A bank call names the card's first channel, so "bank
// 16 4" picks bank 4. Stored values are checked one at a time just before sending, so a bad
// baseline still leaves the cutoff call on record, while a bad cutoff leaves none. The Pxm7 sends
// option 1 ahead of option 0, and that order is part of the expectation.
const ArmCase kCases[] = {
    {"Pxm4 sends its four options and takes bank 4", aitPxm4,
     Put(&IPxm4Channel::put_CutoffFrequency, dcf141Hz), "", S_OK, "",
     {"option 17 0 0 7", "option 17 0 1 0", "option 17 0 2 1", "option 17 0 3 1", "bank 16 4"}},
    {"Pxm4 takes every cutoff from 0 to 7", aitPxm4,
     Put(&IPxm4Channel::put_CutoffFrequency, dcf18000Hz), "", S_OK, "",
     {"option 17 0 0 0", "option 17 0 1 0", "option 17 0 2 1", "option 17 0 3 1", "bank 16 4"}},
    {"Pxm4 refuses a cutoff outside 0 to 7 before sending anything", aitPxm4,
     Put(&IPxm4Channel::put_CutoffFrequency, static_cast<Pxm4CutoffFrequency>(9)),
     "", VYX_E_INVALID_VALUE, "Invalid value of CutoffFrequency property", {}},
    {"Pxm4 refuses a cutoff below 0 before sending anything", aitPxm4,
     Put(&IPxm4Channel::put_CutoffFrequency, static_cast<Pxm4CutoffFrequency>(-1)),
     "", VYX_E_INVALID_VALUE, "Invalid value of CutoffFrequency property", {}},
    {"Pxm4 takes a one-shot baseline", aitPxm4,
     Put(&IPxm4Channel::put_BaselineSetting, dbsOneShot), "", S_OK, "",
     {"option 17 0 0 0", "option 17 0 1 1", "option 17 0 2 1", "option 17 0 3 1", "bank 16 4"}},
    {"Pxm4 refuses a baseline outside 0 to 1 after the cutoff", aitPxm4,
     Put(&IPxm4Channel::put_BaselineSetting, static_cast<Pxm4BaselineSetting>(2)),
     "", VYX_E_INVALID_VALUE, "Invalid value of BaselineSetting property", {"option 17 0 0 0"}},
    {"Pxm4 reports a refused excitation", aitPxm4, kAsCreated, "option 2", VYX_E_SETUP_FAILED,
     "Failed to set Excitation", {"option 17 0 0 0", "option 17 0 1 0", "option 17 0 2 1"}},
    {"Pxm4 reports a refused bank", aitPxm4, kAsCreated, "bank", VYX_E_SETUP_FAILED,
     "Failed to set bank of of Pxm4.",
     {"option 17 0 0 0", "option 17 0 1 0", "option 17 0 2 1", "option 17 0 3 1", "bank 16 4"}},
    {"Pxm7 sends debounce, edge and its span and takes bank 5", aitPxm7,
     Put(&IPxm7Channel::put_MaxFreq, 2500.0f),
     "", S_OK, "", {"option 17 0 1 0", "option 17 0 0 1", "option 17 0 2 0", "option 17 0 3 2500", "bank 16 5"}},
    {"Pxm7 takes the longest debounce", aitPxm7,
     Put(&IPxm7Channel::put_Debounce, dt10ms), "", S_OK, "",
     {"option 17 0 1 3", "option 17 0 0 1", "option 17 0 2 0", "option 17 0 3 1e+06", "bank 16 5"}},
    {"Pxm7 refuses a debounce outside 0 to 3", aitPxm7,
     Put(&IPxm7Channel::put_Debounce, static_cast<DebounceTime>(4)),
     "", VYX_E_INVALID_VALUE, "Invalid value of Debounce property", {}},
    {"Pxm7 refuses a debounce below 0", aitPxm7,
     Put(&IPxm7Channel::put_Debounce, static_cast<DebounceTime>(-1)),
     "", VYX_E_INVALID_VALUE, "Invalid value of Debounce property", {}},
    {"Pxm7 reports a refused maximum frequency", aitPxm7, kAsCreated, "option 3", VYX_E_SETUP_FAILED,
     "Failed to set maximum frequency",
     {"option 17 0 1 0", "option 17 0 0 1", "option 17 0 2 0", "option 17 0 3 1e+06"}},
    {"Pxm50 sends no option and takes bank 1", aitPxm50, kAsCreated, "", S_OK, "", {"bank 16 1"}},
    {"Pxm51 reports a refused bank", aitPxm51, kAsCreated, "bank", VYX_E_SETUP_FAILED,
     "Failed to set bank of Pxm51.", {"bank 16 1"}},
    {"Pxm13 sends nothing", aitPxm13, kAsCreated, "", S_OK, "", {}},
};

using CardOptionsTest = AnalogInputsFixture;

TEST_F(CardOptionsTest, ArmingSendsTheBankAndOptionsOfTheListedChannel) {
  for (const ArmCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new device per row keeps cards of earlier rows out of the way on the same base channel.
    CComPtr<IAnalogInput> card;
    ASSERT_EQ(InputsOf(AddDevice(dtOstrane2000))->Add(c.type, dbcVyxChannel0, Missing(), &card), S_OK)
        << TakeErrorText();
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(card->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    // Items count from 1, so item 2 is the second channel: 16 + 1 = 17 in the recorded option
    // calls.
    ASSERT_EQ(channels->get_Item(2, &channel), S_OK);
    c.settle(channel);
    ASSERT_EQ(card.As<_IIntExpansion>()->AddToVector(0, 0, channel.As<IScannable>()), S_OK);

    // Anything left by the setup is dropped here, so the text compared below can only come from
    // arming.
    SetErrorInfo(0, nullptr);
    hardware_.calls.clear();
    // Set only now, after the card exists, so that the refusal hits the arming calls and not the
    // setup.
    hardware_.failCall = c.failCall;
    std::vector<DWORD> entries, gains, flags;
    HRESULT hr = card.As<quendo::_IIntExpansionScans>()->BuildScanArrays(kHandle, true, entries, gains, flags);
    // A refused option or value skips the bank, which is why those rows list no bank call.
    if (SUCCEEDED(hr)) hr = card.As<_IIntExpansion>()->SetVqxConfig(kHandle);
    EXPECT_EQ(hr, c.result);
    // Rows that succeed expect an empty text, so a stray message fails them too.
    EXPECT_EQ(TakeErrorText(), c.text);
    EXPECT_EQ(hardware_.calls, c.calls);
  }
}

}  // namespace
}  // namespace analog_inputs_test
