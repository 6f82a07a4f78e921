// Which page shows an object: by its kind, then by its parent's type.
#include <algorithm>

#include "model_access.h"
#include "pages.h"
#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/modules_tqm.h"

namespace lumetra::properties {

namespace {

// Only the page's address is held, so the tables do not depend on whether the page objects of
// other source files are initialised yet.
struct TypedPage {
  LONG type;
  const Page* page;
};

// A type that is not listed is no error: InputPage passes it on to PlainCardPage. aitDirect and
// aitTqm17 are left out because InputPage handles them before the lookup.
const TypedPage kInputPages[] = {
    {aitPxm4, &kPxm4Page},
    {aitPxm7, &kPxm7Page},
    {aitPxm8, &kPxm8Page},   {aitPxm15, &kPxm15Page}, {aitPxm16, &kPxm16Page},
    {aitPxm43, &kPxm43Page}, {aitPxm17, &kPxm17Page}, {aitPxm18, &kPxm18Page},
    {aitPxm45, &kPxm45Page}, {aitPxm50, &kPxm50Page}, {aitPxm51, &kPxm51Page},
    {aitPxm53, &kPxm53Page}, {aitTqm10, &kTqm10Page}, {aitTqm10A, &kTqm10APage},
    {aitTqm10H, &kTqm10HPage}, {aitTqm15, &kTqm15Page},
    {aitTqm16, &kTqm16Page}, {aitTqm14, &kTqm14Page}, {aitTqm18, &kTqm18Page},
};

// A Tqm17 module's channels have a page for each kind.
const TypedPage kTqm17Pages[] = {
    {wctVoltage, &kTqm17VoltagePage},
    {wctCounter, &kTqm17CounterPage},
    {wctDetectionByte, &kTqm17DetectionBytePage},
    {wctDigitalOut, &kTqm17DigitalOutPage},
};

const TypedPage kOutputPages[] = {
    {aotDirect, &kDirectAOPage},
    {aotPxm2, &kPxm2Page},
    {aotPxm5, &kPxm5Page},
};

// The first entry with the type wins; the result is null when there is none.
const Page* Find(std::span<const TypedPage> pages, LONG type) {
  const auto found = std::ranges::find(pages, type, &TypedPage::type);
  return found == pages.end() ? nullptr : found->page;
}

// Each kind of parent gives its type through a different interface, so the caller passes the
// reader that fits.
LONG ParentType(const PageObjects& objects, double (*read)(IUnknown*)) {
  return static_cast<LONG>(read(objects.parent.Get()));
}

constexpr LONG kTremoluxUnits[] = {dtTremolux512, dtTremolux512H, dtTremolux516, dtTremolux512A, dtTremolux516A};

// The direct channels of these units carry the filter settings of their option card.
bool OnTremolux(const PageObjects& objects) {
  const LONG type = static_cast<LONG>(
      ReadNumber<IDeviceNoExpansion, &IDeviceNoExpansion::get_DeviceType>(objects.device.Get()));
  return std::ranges::find(kTremoluxUnits, type) != std::end(kTremoluxUnits);
}

const Page* InputPage(const PageObjects& objects) {
  const LONG type = ParentType(objects, &ReadNumber<IAnalogInputVirtual, &IAnalogInputVirtual::get_AnalogInputType>);
  // The parent's type is the same on every unit here, so the device's type settles which of the
  // two pages is shown.
  if (type == aitDirect) return OnTremolux(objects) ? &kTrxDirectAIPage : &kDirectAIPage;
  // The channel's own kind picks the page here; a kind not in the table gives null and does not
  // fall through to PlainCardPage.
  if (type == aitTqm17) {
    return Find(kTqm17Pages, static_cast<LONG>(
                                 ReadNumber<ITqm17Channel, &ITqm17Channel::get_ChannelType>(objects.object.Get())));
  }
  if (const Page* page = Find(kInputPages, type)) return page;
  return PlainCardPage(type);
}

}  // namespace

// Null means that no page fits the object. The kind starts as otUnknown, which ends in the default
// case.
const Page* PageFor(const PageObjects& objects) {
  ObjectType kind = otUnknown;
  MODEL_CALL(objects.object, get_ObjectType(&kind));
  switch (kind) {
    case otInputChannel: return InputPage(objects);
    case otOutputChannel:
      return Find(kOutputPages,
                  ParentType(objects, &ReadNumber<IAnalogOutputVirtual, &IAnalogOutputVirtual::get_AnalogOutputType>));
    case otPort:
      return PortPage(ParentType(objects, &ReadNumber<IDigitalIOVirtual, &IDigitalIOVirtual::get_DigitalIOType>));
    case otCounterChannel: {
      const LONG type = ParentType(objects, &ReadNumber<ICounter, &ICounter::get_CounterType>);
      // A counter channel has a page only under the two direct counter types; under another type
      // the result is null.
      return type == dctDirect16bit || type == dctDirect32bit ? &kCounterPage : nullptr;
    }
    case otConfig: return &kConfigPage;
    case otTimerOutput: return &kTimerPage;
    default: return nullptr;
  }
}

}  // namespace lumetra::properties
