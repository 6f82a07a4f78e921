// The counter channel page (mode and edge; the counter's type and position)
// and the timer output page (frequency and whether the output runs). The
// timer's Enable row shows whether the output runs, and an apply starts or
// stops it only when the user changed that row, or restarts a running
// output whose frequency the user changed: Apply never switches a timer the
// user did not touch.
#include "display_names.h"
#include "grid_rows.h"
#include "model_access.h"
#include "page_run.h"
#include "pages.h"
#include "quendo/counters_timers.h"
#include "quendo/timer_run_state.h"

namespace lumetra::properties {

namespace {

// ---- counter ----

using Counter = ICounterChannel;
constexpr Choice kModes[] = {{"Totalize", cmTotalize}, {"Pulse Count", cmPulseCount}, {"Pulse Rate", cmPulseRate}};
constexpr Choice kYesNo[] = {{"YES", 1}, {"NO", 0}};

// The type belongs to the counter itself, which is the parent of the channel object the page
// edits, so it is read from objects.parent. ReadNumber's result is cast to LONG for the name
// lookup.
QString CounterType(const PageObjects& objects) {
  return CounterTypeName(static_cast<LONG>(ReadNumber<ICounter, &ICounter::get_CounterType>(objects.parent.Get())));
}

QString CounterPosition(const PageObjects& objects) {
  return NumberText(ReadNumber<ICounter, &ICounter::get_CounterPosition>(objects.parent.Get()));
}

// Mode and Rising Edge have an access and can be written; Type and Counter have only a text
// function, so they are display only.
constexpr Row kCounterRows[] = {
    {.label = "Mode", .cell = Cell::List, .access = Property<Counter, &Counter::get_Mode, &Counter::put_Mode>(),
     .choices = kModes},
    {.row = 2, .label = "Rising Edge", .cell = Cell::List,
     .access = Property<Counter, &Counter::get_RisingEdge, &Counter::put_RisingEdge>(), .choices = kYesNo,
     .unmatched = 1, .noItem = 0},
    {.tab = kExpansionTab, .label = "Type", .text = &CounterType},
    {.tab = kExpansionTab, .row = 2, .label = "Counter", .text = &CounterPosition},
};

// ---- timer ----

constexpr int kFrequencyRow = 1;
// LoadEnable and ApplyEnable find the cell by this row number, so they and kTimerRows must agree
// on it.
constexpr int kEnableRow = 2;

// Walks from the output to its channel collection and takes item 1. Each caller fetches the
// channel anew and holds it only through the returned smart pointer.
CComPtr<ITimerChannel> FirstChannel(IUnknown* output) {
  CComPtr<ITimerChannels> channels;
  MODEL_CALL(com::Require<ITimerOutput>(output), get_Channels(&channels));
  CComPtr<ITimerChannel> channel;
  MODEL_CALL(channels, get_Item(1, &channel));
  return channel;
}

// The temporary smart pointer lives to the end of the full expression, so the raw pointer from Get
// stays valid during the read.
double ReadFrequency(IUnknown* output) {
  return ReadNumber<ITimerChannel, &ITimerChannel::get_Frequency>(FirstChannel(output).Get());
}

void WriteFrequency(IUnknown* output, double hertz) {
  WriteNumber<ITimerChannel, &ITimerChannel::put_Frequency, FLOAT>(FirstChannel(output).Get(), hertz);
}

// Any nonzero value counts as running, which also covers a COM true of -1.
bool Running(IUnknown* output) {
  return ReadNumber<ITimerRunState, &ITimerRunState::get_Running>(FirstChannel(output).Get()) != 0;
}

// Enable carries no access here: LoadEnable builds its list and ApplyEnable acts on it.
constexpr Row kTimerRows[] = {
    {.row = kFrequencyRow, .label = "Frequency", .cell = Cell::Float,
     .access = Access{&ReadFrequency, &WriteFrequency, true}, .help = "Enter timer frequency"},
    {.row = kEnableRow, .label = "Enable", .help = "Enable timer output?"},
};

// Index 0 is YES and 1 is NO. The selection is remembered so that ApplyEnable can tell a user's
// change from the loaded state.
void LoadEnable(PageRun& run) {
  const int selected = Running(run.Objects().object.Get()) ? 0 : 1;
  SetList(run.Grid(kChannelTab), kEnableRow, {QStringLiteral("YES"), QStringLiteral("NO")}, selected);
  run.Loaded().Remember(kChannelTab, kEnableRow, LoadedCell{.selected = selected, .matched = true, .text = {}});
}

// Loaded as NO with only the frequency edited, neither branch runs and the output stays stopped.
// Loaded as YES with 100 edited to 200, Start runs again.
void ApplyEnable(PageRun& run) {
  Spreadsheet& grid = run.Grid(kChannelTab);
  const LoadedCell* enable = run.Loaded().Find(kChannelTab, kEnableRow);
  const LoadedCell* frequency = run.Loaded().Find(kChannelTab, kFrequencyRow);
  const int selected = Selected(grid, kEnableRow);
  // A cell that was never remembered counts as changed.
  const bool enableChanged = !enable || enable->selected != selected;
  // The comparison is of text, so 100 retyped as 100.0 counts as a change.
  const bool frequencyChanged = !frequency || frequency->text != ValueText(grid, kFrequencyRow);
  const CComPtr<ITimerChannel> channel = FirstChannel(run.Objects().object.Get());
  if (selected == 0 && (enableChanged || frequencyChanged)) {
    MODEL_CALL(channel, Start());  // programs the divisor for the frequency
  } else if (selected != 0 && enableChanged) {
    MODEL_CALL(channel, Stop());
  }
}

}  // namespace

// Both tabs fill rows 1 and 2, so clearing starts at 3; a new row must move that limit.
const Page kCounterPage{
    .name = "CounterChannel",
    .title = Title::Fixed,
    .titleText = "Counter Properties",
    .rows = kCounterRows,
    .clearChannelFrom = 3,
    .clearExpansionFrom = 3,
    .clearsHelp = false,
    .apply = Failure::Propagate,
};

// ApplyEnable starts the timer from the frequency the model holds, so the Frequency row has to be
// written before the hook runs.
const Page kTimerPage{
    .name = "TimerChannel",
    .title = Title::Fixed,
    .titleText = "Timer Properties",
    .tabs = {TabRule::Leave, TabRule::NotSelectable, TabRule::Leave},
    .rows = kTimerRows,
    .loadHook = &LoadEnable,
    .applyHook = &ApplyEnable,
};

}  // namespace lumetra::properties
