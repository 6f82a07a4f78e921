// The output channel pages: a direct analog output channel and the channels
// of the Pxm2 (voltage, with its range jumper) and Pxm5 (current) cards. A
// typed output value is held to the channel's limits as they stand when it
// is written, then sent to the hardware.
#include "model_access.h"
#include "pages.h"
#include "quendo/analog_io.h"

namespace lumetra::properties {

namespace {

using Out = IOutputChannel;

double WithinLimits(IUnknown* channel, double value) {
  const double maximum = ReadNumber<Out, &Out::get_Maximum>(channel);
  if (value > maximum) value = maximum;
  const double minimum = ReadNumber<Out, &Out::get_Minimum>(channel);
  if (value < minimum) value = minimum;
  return value;
}

constexpr Row kMaximumRow{.label = "Maximum Value", .access = Property<Out, &Out::get_Maximum>(),
                          .help = "Maximum output value"};
constexpr Row kMinimumRow{.row = 2, .label = "Minimum Value", .access = Property<Out, &Out::get_Minimum>(),
                          .help = "Minimum output value"};
constexpr Row kUpdateStep{.row = 3, .cell = Cell::Step, .step = &Call<Out, &Out::Update>};

constexpr Row OutputValueRow(const char* help) {
  return Row{.row = 3, .label = "Output Value", .cell = Cell::Float,
             .access = Property<Out, &Out::get_OutputValue, &Out::put_OutputValue>(), .help = help,
             .limit = &WithinLimits};
}

constexpr Choice kJumpers[] = {{"5 volt", orjBipolar5}, {"10 volt", orjBipolar10}};

// The jumper first: the value is held to the limits of the jumper just written.
constexpr Row kPxm2Rows[] = {
    {.row = 4, .label = "Output Jumper", .cell = Cell::List,
     .access = Property<IPxm2Channel, &IPxm2Channel::get_OutputRangeJumper, &IPxm2Channel::put_OutputRangeJumper>(),
     .choices = kJumpers, .help = "Must match jumper hardware jumper setting"},
    kMaximumRow, kMinimumRow, OutputValueRow("Enter output value"), kUpdateStep,
};

constexpr Row kPxm5Rows[] = {kMaximumRow, kMinimumRow, OutputValueRow("Enter the output value"), kUpdateStep};

}  // namespace

const Page kDirectAOPage{
    .name = "DirectAOChannel",
    .title = Title::Fixed,
    .titleText = "Channel Properties",
    .ident = {.kind = Ident::AnalogOutput},
    .rows = kPxm5Rows,  // the same rows: limits, the value held to them, the update
    .clearChannelFrom = 4,
    .clearExpansionFrom = 4,
};

const Page kPxm2Page{
    .name = "Pxm2Channel",
    .ident = {.kind = Ident::AnalogOutput},
    .rows = kPxm2Rows,
    .applyAllNoun = " channels",
    .stepping = true,
    .clearChannelFrom = 5,
    .clearExpansionFrom = 4,
};

const Page kPxm5Page{
    .name = "Pxm5Channel",
    .ident = {.kind = Ident::AnalogOutput},
    .rows = kPxm5Rows,
    .applyAllNoun = " channels",
    .stepping = true,
    .clearChannelFrom = 4,
    .clearExpansionFrom = 4,
};

}  // namespace lumetra::properties
