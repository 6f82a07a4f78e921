// The channel pages of the Tremolux unit's Tqm17 counter and encoder module,
// one per kind of channel: a counter shows every counter setting whatever
// its mode, a voltage channel its filter and coupling, the digital output
// the value it drives, and the detection byte nothing of its own. Each
// load and apply goes on past a failing step; the reloaded page shows what
// the model kept. The digital output is driven only with the value the user
// sees in its cell, and a value beyond a byte is refused, not wrapped.
#include "model_access.h"
#include "page_run.h"
#include "pages.h"
#include "quendo/modules_tqm.h"

namespace lumetra::properties {

namespace {

// ---- counter ----

using Counter = ITqm17ChannelCounter;
constexpr Choice kChannelModes[] = {{"Counter", wcmCounter},
                                    {"Encoder", wcmEncoder},
                                    {"Period", wcmPeriod},
                                    {"Pulse Width", wcmPulseWidth},
                                    {"Timing", wcmTiming}};
constexpr Choice kCounterInputs[] = {{"Mapped Channel", wciMappedChannel}, {"This Channel", wciThisChannel}};
constexpr Choice kDebounceEdges[] = {{"After Stable", dedAfterStable}, {"Before Stable", dedBeforeStable}};
constexpr Choice kDebounceTimes[] = {
    {"None", wdtNone},         {"0.5uS", wdt500ns},     {"1.5uS", wdt1500ns},     {"3.5uS", wdt3500ns},
    {"7.5uS", wdt7500ns},      {"15.5uS", wdt15500ns},  {"31.5uS", wdt31500ns},   {"63.5uS", wdt63500ns},
    {"100uS", wdt100us},       {"127.5uS", wdt127500ns}, {"300uS", wdt300us},     {"700uS", wdt700us},
    {"1.5mS", wdt1500us},      {"3.1mS", wdt3100us},    {"6.3mS", wdt6300us},     {"12.7mS", wdt12700us},
    {"25.5mS", wdt25500us}};
constexpr Choice kEdges[] = {{"Rising Edge", wedRisingEdge}, {"Falling Edge", wedFallingEdge}};
constexpr Choice kEncoderModes[] = {{"x1 Count", wemX1}, {"x2 Count", wemX2}, {"x4 Count", wemX4}};
constexpr Choice kLatchSignals[] = {{"Mapped channel", clsMappedChannel}, {"Start of Scan", clsStartofScan}};
constexpr Choice kTickSizes[] = {{"20nS", wts20ns}, {"200nS", wts200ns}, {"2000nS", wts2000ns}, {"20000nS", wts20000ns}};
constexpr Choice kTimingIntervals[] = {
    {"1 Period", wti1Period}, {"10 Periods", wti10Periods}, {"100 Periods", wti100Periods},
    {"1000 Periods", wti1000Periods}};
constexpr Choice kMappedChannels[] = {
    {"Channel 1", wmcChannel1}, {"Channel 2", wmcChannel2}, {"Channel 3", wmcChannel3}, {"Channel 4", wmcChannel4},
    {"Channel 5", wmcChannel5}, {"Channel 6", wmcChannel6}, {"Channel 7", wmcChannel7}, {"Channel 8", wmcChannel8},
    {"Detect 1", wmcDetect1},   {"Detect 2", wmcDetect2},   {"Detect 3", wmcDetect3},   {"Detect 4", wmcDetect4},
    {"Detect 5", wmcDetect5},   {"Detect 6", wmcDetect6},   {"Detect 7", wmcDetect7},   {"Detect 8", wmcDetect8}};

template <auto Get, auto Put>
constexpr Access kCounter = Property<Counter, Get, Put>();

// The mode first: it decides what the other settings mean.
constexpr Row kCounterRows[] = {
    {.label = "Channel Mode", .cell = Cell::List,
     .access = kCounter<&Counter::get_ChannelMode, &Counter::put_ChannelMode>, .choices = kChannelModes},
    {.row = 2, .label = "Counter Input", .cell = Cell::List,
     .access = kCounter<&Counter::get_CounterInput, &Counter::put_CounterInput>, .choices = kCounterInputs},
    {.row = 3, .label = "Debounce", .cell = Cell::List,
     .access = kCounter<&Counter::get_DebounceEdgeDetection, &Counter::put_DebounceEdgeDetection>,
     .choices = kDebounceEdges},
    {.row = 4, .label = "Debounce Time", .cell = Cell::List,
     .access = kCounter<&Counter::get_DebounceTime, &Counter::put_DebounceTime>, .choices = kDebounceTimes},
    {.row = 5, .label = "Edge Detection", .cell = Cell::List,
     .access = kCounter<&Counter::get_EdgeDetection, &Counter::put_EdgeDetection>, .choices = kEdges},
    {.row = 6, .label = "Trigger Level", .cell = Cell::Float,
     .access = kCounter<&Counter::get_Level, &Counter::put_Level>},
    {.row = 7, .label = "Encoder Mode", .cell = Cell::List,
     .access = kCounter<&Counter::get_EncoderMode, &Counter::put_EncoderMode>, .choices = kEncoderModes},
    {.row = 8, .label = "Latch Signal", .cell = Cell::List,
     .access = kCounter<&Counter::get_LatchSignal, &Counter::put_LatchSignal>, .choices = kLatchSignals},
    {.row = 9, .label = "Tick Size", .cell = Cell::List,
     .access = kCounter<&Counter::get_TickSize, &Counter::put_TickSize>, .choices = kTickSizes},
    {.row = 10, .label = "Timing Interval", .cell = Cell::List,
     .access = kCounter<&Counter::get_TimingInterval, &Counter::put_TimingInterval>, .choices = kTimingIntervals},
    {.row = 11, .label = "Mapped Channel", .cell = Cell::List,
     .access = kCounter<&Counter::get_MappedChannel, &Counter::put_MappedChannel>, .choices = kMappedChannels},
    // Two check boxes on each of the last two rows, one in each column.
    {.row = 12, .label = nullptr, .column = 1, .cell = Cell::Check,
     .access = kCounter<&Counter::get_ClearOnRead, &Counter::put_ClearOnRead>, .caption = "Clear On Read",
     .grey = true},
    {.row = 12, .label = nullptr, .cell = Cell::Check,
     .access = kCounter<&Counter::get_ClearOnZ, &Counter::put_ClearOnZ>, .caption = "Clear On Z", .grey = true},
    {.row = 13, .label = nullptr, .column = 1, .cell = Cell::Check,
     .access = kCounter<&Counter::get_MappedChannelDecrementOn, &Counter::put_MappedChannelDecrementOn>,
     .caption = "Decrement On", .grey = true},
    {.row = 13, .label = nullptr, .cell = Cell::Check,
     .access = kCounter<&Counter::get_MappedChannelGatingEnabled, &Counter::put_MappedChannelGatingEnabled>,
     .caption = "Gating On", .grey = true},
};

// ---- voltage ----

using Voltage = ITqm17ChannelVoltage;
constexpr Choice kFilterTypes[] = {
    {"30Hz", wft30Hz}, {"20KHz", wft20kHz}, {"100KHz", wft100kHz}, {"Bypassed", wftBypass}};
constexpr Choice kCouplings[] = {{"AC", wcmAC}, {"DC", wcmDC}, {"OFF", wcmOff}};

constexpr Row kVoltageRows[] = {
    {.label = "Filter Type", .cell = Cell::List,
     .access = Property<Voltage, &Voltage::get_FilterType, &Voltage::put_FilterType>(), .choices = kFilterTypes},
    {.row = 2, .label = "Coupling", .cell = Cell::List,
     .access = Property<Voltage, &Voltage::get_CouplingMode, &Voltage::put_CouplingMode>(), .choices = kCouplings},
};

// ---- digital output ----

using DigitalOut = ITqm17ChannelDigitalOut;

// Stores the typed value and drives it; a value the port cannot hold is
// refused before anything is stored or driven.
void DriveValue(IUnknown* channel, double value) {
  WriteNumber<DigitalOut, &DigitalOut::put_WriteValue, BYTE>(channel, value);
  Call<DigitalOut, &DigitalOut::Update>(channel);
}

constexpr Row kDigitalOutRows[] = {
    {.label = "Port Value", .cell = Cell::Integer,
     .access = Access{&ReadNumber<DigitalOut, &DigitalOut::get_WriteValue>, &DriveValue},
     .failure = Failure::RaiseGoOn},
};

constexpr IdentRows kModuleIdent{.kind = Ident::TremoluxModule, .help = false};

constexpr Page Tqm17Page(const char* name, std::span<const Row> rows, int clearChannelFrom) {
  return Page{.name = name,
              .ident = kModuleIdent,
              .rows = rows,
              .clearChannelFrom = clearChannelFrom,
              .clearExpansionFrom = 4,
              .clearsHelp = false,
              .load = Failure::Skip,
              .apply = Failure::Skip};
}

}  // namespace

const Page kTqm17CounterPage = Tqm17Page("Tqm17CounterChannel", kCounterRows, 14);
const Page kTqm17VoltagePage = Tqm17Page("Tqm17VoltageChannel", kVoltageRows, 3);
const Page kTqm17DigitalOutPage = Tqm17Page("Tqm17DigitalOutChannel", kDigitalOutRows, 2);
const Page kTqm17DetectionBytePage{
    .name = "Tqm17DetectionByteChannel",
    .tabs = {TabRule::NotSelectable, TabRule::Leave, TabRule::Leave},
    .ident = kModuleIdent,
    .clearChannelFrom = 1,
    .clearExpansionFrom = 4,
    .clearsHelp = false,
    .load = Failure::Skip,
    .apply = Failure::Skip,
};

}  // namespace lumetra::properties
