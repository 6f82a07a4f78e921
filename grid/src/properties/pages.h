// Every page of the properties dialog, and the choice of a page for an
// object: by its kind and its parent's type (with the device's type for a
// direct input channel).
#pragma once

#include "page.h"

namespace lumetra::properties {

// The page that shows `objects`; none for a kind or type without a page.
const Page* PageFor(const PageObjects& objects);

extern const Page kConfigPage;
extern const Page kDirectAIPage;
extern const Page kTrxDirectAIPage;
extern const Page kDirectAOPage;
extern const Page kPxm2Page;
extern const Page kPxm5Page;
extern const Page kPxm4Page;
extern const Page kPxm7Page;
extern const Page kPxm8Page;
extern const Page kPxm15Page;
extern const Page kPxm16Page;
extern const Page kPxm43Page;
extern const Page kPxm17Page;
extern const Page kPxm18Page;
extern const Page kPxm45Page;
extern const Page kPxm50Page;
extern const Page kPxm51Page;
extern const Page kPxm53Page;
extern const Page kTqm10Page;
extern const Page kTqm10APage;
extern const Page kTqm10HPage;
extern const Page kTqm15Page;
extern const Page kTqm16Page;
extern const Page kTqm14Page;
extern const Page kTqm18Page;
extern const Page kTqm17CounterPage;
extern const Page kTqm17VoltagePage;
extern const Page kTqm17DigitalOutPage;
extern const Page kTqm17DetectionBytePage;
extern const Page kCounterPage;
extern const Page kTimerPage;

// Cards whose channels have no settings of their own, by card type.
const Page* PlainCardPage(LONG analogInputType);
// Port pages by the parent's digital I/O type.
const Page* PortPage(LONG digitalIOType);

}  // namespace lumetra::properties
