/*
 * Describes the channel settings as tables of fields, where each row ties a label and its choices
 * to one getter and setter pair of a COM interface. FieldTablePage turns a table into controls and
 * moves the values both ways, so most pages here are just a table and a factory call. The Tqm14
 * and Tqm18 pages derive from it because their settings need a further step towards the unit once
 * the properties are written. The factories return pages without a channel; the caller has to set
 * it before the page is shown.
 */
#include "sheets/module_channel_pages.h"

#include <QLabel>
#include <QPushButton>

#include <array>

#include "com/model_call.h"
#include "quendo/channels.h"
#include "quendo/modules_tqm.h"
#include "sheets/tqm14_update.h"
#include "model_calls.h"
#include "ui/display_com_error.h"
#include "unit_call.h"

namespace explorer::sheets {

namespace {

constexpr const char* kNotes = "For more information regarding this interface press the Help Button.";
constexpr const char* kTqm14Help = "/Reference/Objects/Specific_Channels/Tqm_Channels/Tqm14Channels.htm";
constexpr const char* kTqm16Help = "/Reference/Objects/Specific_Channels/Tqm_Channels/Tqm16Channels.htm";
constexpr const char* kOptionHelp =
    "/Reference/Objects/Specific_Channels/Direct_Channels/TremoOption/TremoOptionChannel.htm";

// The getter and setter are template arguments, so Read and Write are plain function pointers and
// rows of different interfaces have the same Field type. The lists below all leave marks at true.
template <class I, auto Get, auto Put>
constexpr Field List(const char* label, std::span<const FieldEntry> entries, bool marks = true) {
  return {.kind = FieldKind::kList, .label = label, .entries = entries, .read = Property<I, Get, Put>::Read,
          .write = Property<I, Get, Put>::Write, .changeMarksModified = marks};
}
template <class I, auto Get, auto Put>
constexpr Field Radios(const char* label, std::span<const FieldEntry> entries) {
  return {.kind = FieldKind::kRadios, .label = label, .entries = entries, .read = Property<I, Get, Put>::Read,
          .write = Property<I, Get, Put>::Write};
}
// Goes through the same LONG reader and writer as a list, but needs no entries.
template <class I, auto Get, auto Put>
constexpr Field Check(const char* label) {
  return {.kind = FieldKind::kCheck, .label = label, .read = Property<I, Get, Put>::Read,
          .write = Property<I, Get, Put>::Write};
}
// Uses the float reader and writer instead of the LONG ones. A row that names no range leaves both
// bounds at 0; the trigger level, for one, passes 0 and 1000.
template <class I, auto Get, auto Put>
constexpr Field Number(const char* label, float minimum = 0, float maximum = 0) {
  return {.kind = FieldKind::kNumber, .label = label, .readNumber = NumberProperty<I, Get, Put>::Read,
          .writeNumber = NumberProperty<I, Get, Put>::Write, .minimum = minimum, .maximum = maximum};
}

// ---- Tqm14 ----

using T14 = ITqm14Channel;
// Entries stand in the order shown to the user, and the number beside each is the value read and
// written. Picking the third entry, "OFF", therefore writes 0, not 2.
constexpr FieldEntry kTqm14Sources[] = {{"2mA", 1}, {"4mA", 2}, {"OFF", 0}};
constexpr FieldEntry kTqm14HighPass[] = {{"100mHz", 1}, {"10Hz", 0}};
constexpr FieldEntry kTqm14LowPassModes[] = {{"Bypass", 2}, {"External", 3}, {"On", 1}};
const Field kTqm14Settings[] = {
    Number<T14, &T14::get_FilterLPCutoff, &T14::put_FilterLPCutoff>("LPF Cutoff:"),
    List<T14, &T14::get_FilterHPCutoff, &T14::put_FilterHPCutoff>("HPF", kTqm14HighPass),
    InGroup(List<T14, &T14::get_FilterLP, &T14::put_FilterLP>("LPF Mode", kTqm14LowPassModes), "Low Pass Filter"),
    List<T14, &T14::get_SourceLevel, &T14::put_SourceLevel>("Excitation Current:", kTqm14Sources),
};

// The settings go to the unit with the module's Update.
class Tqm14SettingsPageImpl final : public FieldTablePage {
 public:
  Tqm14SettingsPageImpl() : FieldTablePage("Settings", kNotes, kTqm14Settings, kTqm14Help) {}

 protected:
  // The page holds a channel, but the update belongs to the module, so this climbs from the
  // channel to its parent and asks that for ITqm14. It has to follow the property writes, or the
  // update would go out without the new values. A failure here is raised after those properties
  // have been set.
  void AfterWrites() override {
    CComPtr<IVyxBase> module;
    MODEL_CALL(com::Query<ITqm14Channel>(Object()), get_Parent(&module));
    LockAndUpdate(com::Query<ITqm14>(module));
  }
};

// ---- Tqm16 ----

using T16 = ITqm16Channel;
constexpr FieldEntry kBridgeTypes[] = {
    {"Full Bridge Configuration", 0}, {"Half Bridge Configuration", 1}, {"Quater Bridge Configuration", 2}};
constexpr FieldEntry kCouplings[] = {{"AC Coupling", 1}, {"DC Coupling", 0}};
constexpr FieldEntry kFilterModes[] = {{"10 KHz Mode", 1}, {"1 KHz Mode", 2}, {"Bypassed", 0}};
// The numbers are setting codes, not voltages: "10.0 volts" writes 5 and "0.5 volts" writes 1. The
// list does not follow the codes either, since 0.5 comes before 0.0.
constexpr FieldEntry kExcitationVolts[] = {{"0.5 volts", 1}, {"0.0 volts", 0}, {"1.0 volts", 2},
                                           {"2.0 volts", 3}, {"5.0 volts", 4}, {"10.0 volts", 5}};
const Field kTqm16Bridge[] = {
    Radios<T16, &T16::get_BridgeTypeSetting, &T16::put_BridgeTypeSetting>("Bridge Type", kBridgeTypes)};
const Field kTqm16Filtering[] = {
    Radios<T16, &T16::get_CouplingSetting, &T16::put_CouplingSetting>("Coupling", kCouplings),
    Radios<T16, &T16::get_LPFModeSetting, &T16::put_LPFModeSetting>("Filter Mode", kFilterModes),
};
const Field kTqm16Excitation[] = {
    Number<T16, &T16::get_OffsetVoltageSetting, &T16::put_OffsetVoltageSetting>("Offset (Volts)"),
    List<T16, &T16::get_ExcitationVoltageSetting, &T16::put_ExcitationVoltageSetting>("Source", kExcitationVolts),
};

// ---- Tqm17 ----

using T17C = ITqm17ChannelCounter;
using T17V = ITqm17ChannelVoltage;
// Shown alphabetically, so position and value differ: "Encoder" is the second entry but writes 4.
constexpr FieldEntry kModes[] = {{"Counter", 0}, {"Encoder", 4}, {"Period", 1}, {"PulseWidth", 2}, {"Timing", 3}};
constexpr FieldEntry kCounterInputs[] = {{"Mapped Channel", 0}, {"This Channel", 1}};
constexpr FieldEntry kDebounceEdges[] = {{"After Stable", 0}, {"Before Stable", 1}};
// Codes 0 to 7 are the times labelled in nS, 8 to 15 those in uS, and 16 is no debounce. A higher
// code is not always a longer time: 127500nS has code 7, while the shorter 100uS has code 8.
constexpr FieldEntry kDebounceTimes[] = {
    {"None", 16},      {"100uS", 8},      {"300uS", 9},      {"700uS", 10},     {"1500uS", 11},   {"3100uS", 12},
    {"6300uS", 13},    {"12700uS", 14},   {"25500uS", 15},   {"500nS", 0},      {"1500nS", 1},    {"3500nS", 2},
    {"7500nS", 3},     {"15500nS", 4},    {"31500nS", 5},    {"63500nS", 6},    {"127500nS", 7}};
constexpr FieldEntry kEdges[] = {{"Rising Edge", 0}, {"Falling Edge", 1}};
constexpr FieldEntry kEncoderModes[] = {{"x1 Count Mode", 0}, {"x2 Count Mode", 1}, {"x4 Count Mode", 2}};
constexpr FieldEntry kLatchSignals[] = {{"Mapped Channel", 0}, {"Start of Scan", 1}};
// Each code multiplies the tick by ten: code 0 is 20nS, and code 3 is 20 x 1000 = 20000nS.
constexpr FieldEntry kTickSizes[] = {{"20nS", 0}, {"200nS", 1}, {"2000nS", 2}, {"20000nS", 3}};
// The code is the power of ten of the number of periods, so 2 stands for 100.
constexpr FieldEntry kTimingIntervals[] = {{"1 Period", 0}, {"10 Period", 1}, {"100 Period", 2}, {"1000 Period", 3}};
// Labels count from one and values from zero, with the detect inputs following the eight channels:
// "Channel 3" is 2 and "Detect 3" is 8 + 2 = 10.
constexpr FieldEntry kMappedChannels[] = {
    {"Channel 1", 0}, {"Channel 2", 1}, {"Channel 3", 2},  {"Channel 4", 3},  {"Channel 5", 4},  {"Channel 6", 5},
    {"Channel 7", 6}, {"Channel 8", 7}, {"Detect 1", 8},   {"Detect 2", 9},   {"Detect 3", 10},  {"Detect 4", 11},
    {"Detect 5", 12}, {"Detect 6", 13}, {"Detect 7", 14},  {"Detect 8", 15}};
const Field kTqm17Counter[] = {
    List<T17C, &T17C::get_ChannelMode, &T17C::put_ChannelMode>("Mode Control", kModes),
    List<T17C, &T17C::get_CounterInput, &T17C::put_CounterInput>("Counter Input", kCounterInputs),
    List<T17C, &T17C::get_DebounceEdgeDetection, &T17C::put_DebounceEdgeDetection>("Debounce Edge Detection",
                                                                                    kDebounceEdges),
    List<T17C, &T17C::get_DebounceTime, &T17C::put_DebounceTime>("Debounce Time", kDebounceTimes),
    List<T17C, &T17C::get_EdgeDetection, &T17C::put_EdgeDetection>("Edge Detection", kEdges),
    List<T17C, &T17C::get_EncoderMode, &T17C::put_EncoderMode>("Encoder Mode", kEncoderModes),
    List<T17C, &T17C::get_LatchSignal, &T17C::put_LatchSignal>("Latch Signal", kLatchSignals),
    List<T17C, &T17C::get_TickSize, &T17C::put_TickSize>("Tick Size", kTickSizes),
    List<T17C, &T17C::get_TimingInterval, &T17C::put_TimingInterval>("Timing Interval", kTimingIntervals),
    List<T17C, &T17C::get_MappedChannel, &T17C::put_MappedChannel>("Map Channel", kMappedChannels),
    Number<T17C, &T17C::get_Level, &T17C::put_Level>("Trigger Level:", 0, 1000),
    Check<T17C, &T17C::get_ClearOnRead, &T17C::put_ClearOnRead>("Clear On Read"),
    Check<T17C, &T17C::get_ClearOnZ, &T17C::put_ClearOnZ>("Clear On Z Input"),
    Check<T17C, &T17C::get_MappedChannelDecrementOn, &T17C::put_MappedChannelDecrementOn>(
        "Map Channel Decrement On"),
    Check<T17C, &T17C::get_MappedChannelGatingEnabled, &T17C::put_MappedChannelGatingEnabled>(
        "Map Channel Gating Enabled"),
};
// Apart from 0 for bypass, the codes run against the frequencies: 100KHz is 1 and 30Hz is 3.
constexpr FieldEntry kFilterTypes[] = {{"Bypass", 0}, {"30Hz", 3}, {"20KHz", 2}, {"100KHz", 1}};
constexpr FieldEntry kCouplingModes[] = {{"DC Coupling", 2}, {"AC Coupling", 1}, {"OFF", 0}};
// These rows use ITqm17ChannelVoltage and the counter table uses ITqm17ChannelCounter, so each
// page needs a channel that offers the matching interface.
const Field kTqm17Voltage[] = {
    List<T17V, &T17V::get_FilterType, &T17V::put_FilterType>("Filter", kFilterTypes),
    // Every change is kept and offered to Apply (the coupling too).
    List<T17V, &T17V::get_CouplingMode, &T17V::put_CouplingMode>("Coupling", kCouplingModes),
};

// ---- Tqm18 ----

using T18 = ITqm18Channel;
// The values must stay equal to the positions, OFF at 0 and ON at 1, because AfterWrites passes
// the chosen position, not the value, to the ICP source.
constexpr FieldEntry kIcpCurrents[] = {{"OFF", 0}, {"ON", 1}};
constexpr FieldEntry kTqm18HighPass[] = {{"DC Coupling", 2}, {"100 mHz", 1}, {"10 Hz", 0}};
constexpr FieldEntry kTqm18LowPassModes[] = {{"ByPassed", 0}, {"2 Pole", 1}, {"8 Pole", 2}};
constexpr FieldEntry kTqm18Cutoffs[] = {{"10 Hz", 0},    {"20 Hz", 1},     {"50 Hz", 2},     {"100 Hz", 3},
                                        {"200 Hz", 4},   {"500 Hz", 5},    {"1000 Hz", 6},   {"2000 Hz", 7},
                                        {"5000 Hz", 8},  {"10000 Hz", 9},  {"20000 Hz", 10}, {"50000 Hz", 11}};
// Zero-based index of the "Excitation Current:" row in kTqm18Channel. Inserting or moving rows
// ahead of it means changing this number, or AfterWrites would take the position of another list.
constexpr std::size_t kIcpField = 3;
const Field kTqm18Channel[] = {
    List<T18, &T18::get_FilterHPCutoff, &T18::put_FilterHPCutoff>("HPF", kTqm18HighPass),
    List<T18, &T18::get_FilterLPCutoff, &T18::put_FilterLPCutoff>("LPF Cutoff:", kTqm18Cutoffs),
    List<T18, &T18::get_FilterLP, &T18::put_FilterLP>("LPF Mode", kTqm18LowPassModes),
    List<T18, &T18::get_SourceLevel, &T18::put_SourceLevel>("Excitation Current:", kIcpCurrents),
    Check<T18, &T18::get_OverRangeEnable, &T18::put_OverRangeEnable>("Enable Over-Range Detection"),
};

// The channel's alarms, read from the unit on "Check Status".
struct StatusRow {
  const char* label;
  // A pointer to the getter, so that CheckStatus can read all the alarms in one loop.
  HRESULT (ITqm18Channel::*read)(LONG*);
};
// The order is shared: entry i here belongs to statuses_[i] on the page and to element i of the
// values CheckStatus reads. A new alarm needs only a new row, as both arrays take their size from
// this table.
constexpr StatusRow kStatusRows[] = {
    {"Positive Over-Range Status", &ITqm18Channel::get_PositiveOverRangeStatus},
    {"Negative Over-Range Status", &ITqm18Channel::get_NegativeOverRangeStatus},
    {"Open Sensor Status", &ITqm18Channel::get_OpenSensorStatus},
};

class Tqm18ChannelOptionsPageImpl final : public FieldTablePage {
 public:
  // The base constructor has laid out the table's fields by the time the body runs, so NextRow
  // gives the first free row beneath them. Each status line moves y down by one pitch, which
  // leaves it at the row for the button when the loop ends.
  Tqm18ChannelOptionsPageImpl() : FieldTablePage("Options", "", kTqm18Channel, nullptr, 4) {
    int y = NextRow();
    for (std::size_t i = 0; i < std::size(kStatusRows); ++i, y += RowPitch()) {
      Place(new QLabel(QString::fromUtf8(kStatusRows[i].label)), QRect(12, y, 120, 9));
      // This text stands until the first completed check, which replaces it with "Good" or
      // "Alert!".
      statuses_[i] = Place(new QLabel(QStringLiteral("OK")), QRect(140, y, 60, 9));
      statuses_[i]->setObjectName(QString::fromUtf8(kStatusRows[i].label));
    }
    auto* check = Place(new QPushButton(QStringLiteral("Check Status")), QRect(140, y, 60, 13));
    // CheckStatus can raise on a failed model call, and an exception must not travel back through
    // Qt's signal delivery, hence the guard.
    QObject::connect(check, &QPushButton::clicked, this, [this] { ui::GuardSlot([this] { CheckStatus(); }); });
  }

 protected:
  // The ICP source takes the position of the Excitation Current entry.
  // A locked unit takes it at once: a late one takes seconds.
  void AfterWrites() override {
    const int position = ChosenPosition(kIcpField);
    // A negative position means no entry is chosen, and the ICP source is then left as it is.
    if (position < 0) return;
    const CComPtr<ITqm18Channel> channel = com::Query<ITqm18Channel>(Object());
    const std::string name = NameOf(channel);
    // Captures the locals by reference, so it may run only while this method is still active.
    const auto write = [&] { MODEL_CALL(channel, put_ICPcurrentSource(position)); };
    CallUnit("Applying the options of " + name, {{"Setting the ICP current of " + name + "...", write}});
  }

 private:
  // Reads the alarms into a local array first and touches the labels only when CallUnit reports
  // success. A read that did not complete leaves all the labels with their previous texts, never a
  // mix of old and new.
  void CheckStatus() {
    const CComPtr<ITqm18Channel> channel = com::Query<ITqm18Channel>(Object());
    const std::string name = NameOf(channel);
    std::array<LONG, std::size(kStatusRows)> statuses{};
    const auto read = [&] {
      for (std::size_t i = 0; i < statuses.size(); ++i) {
        // The first getter that fails raises and ends the loop, so the remaining alarms are not
        // read.
        com::ThrowIfFailed((com::Use(channel)->*kStatusRows[i].read)(&statuses[i]), channel);
      }
    };
    if (!CallUnit("Checking the status of " + name, {{"Reading the alarms of " + name + "...", read}})) return;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      // Any non-zero value counts as an alarm: 0, 1, 0 shows "Good", "Alert!", "Good".
      statuses_[i]->setText(QString::fromUtf8(statuses[i] != 0 ? "Alert!" : "Good"));
    }
  }

  std::array<QLabel*, std::size(kStatusRows)> statuses_{};
};

// ---- the option card's filter ----

using TOC = ITremoOptionChannel;
constexpr FieldEntry kOptionFilterTypes[] = {{"Elliptic", 0}, {"Linear", 1}};
// The cutoff is the only bounded row here, from 400 to 1000000.
const Field kOptionFilter[] = {
    List<TOC, &TOC::get_PortFilterType, &TOC::put_PortFilterType>("Fiter Type", kOptionFilterTypes),
    Check<TOC, &TOC::get_FilterEnabled, &TOC::put_FilterEnabled>("Filter Enabled"),
    Check<TOC, &TOC::get_PreFilterEnabled, &TOC::put_PreFilterEnabled>("Prefilter Enabled"),
    Number<TOC, &TOC::get_PortFilterCutoff, &TOC::put_PortFilterCutoff>("Filter Cuttoff Frequency:", 400, 1000000),
};

}  // namespace

std::unique_ptr<FieldTablePage> Tqm14SettingsPage() { return std::make_unique<Tqm14SettingsPageImpl>(); }

// Writing the fields is all these settings need, so the plain FieldTablePage serves without a
// subclass. The table has static storage, so it outlives any page that refers to it.
std::unique_ptr<FieldTablePage> Tqm16BridgeTypePage() {
  return std::make_unique<FieldTablePage>("Bridge Type", kNotes, kTqm16Bridge, kTqm16Help);
}
std::unique_ptr<FieldTablePage> Tqm16FilteringPage() {
  return std::make_unique<FieldTablePage>("Filtering", kNotes, kTqm16Filtering, kTqm16Help);
}
std::unique_ptr<FieldTablePage> Tqm16ExcitationPage() {
  return std::make_unique<FieldTablePage>("Excitation", kNotes, kTqm16Excitation, kTqm16Help);
}

// Passes empty notes and no help topic, unlike the Tqm16 pages.
std::unique_ptr<FieldTablePage> Tqm17CounterOptionsPage() {
  return std::make_unique<FieldTablePage>("Options", "", kTqm17Counter);
}
std::unique_ptr<FieldTablePage> Tqm17VoltageOptionsPage() {
  return std::make_unique<FieldTablePage>("Options", "", kTqm17Voltage);
}

std::unique_ptr<FieldTablePage> Tqm18ChannelOptionsPage() { return std::make_unique<Tqm18ChannelOptionsPageImpl>(); }

std::unique_ptr<FieldTablePage> OptionFilterPage() {
  return std::make_unique<FieldTablePage>("Options", kNotes, kOptionFilter, kOptionHelp);
}

}  // namespace explorer::sheets
