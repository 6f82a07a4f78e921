// Every setter the contract declares for the conditions, the configuration,
// the cards and the digital ports, taken from the headers themselves so that
// none is missed: each end of what the put takes and a value past each end.
// A value the put takes reads back as the put stored it, is saved, is loaded
// by a fresh system object, reads back the same there, and the loaded
// acquisition saves to the same text; a value the put refuses carries the
// model's text and leaves the stored value as it was.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "acquisition_load_check.h"
#include "acquisition_test_support.h"
#include "devices_road_fixture.h"
#include "module/server.h"
#include "quendo/analog_io.h"
#include "quendo/cards_pxm.h"
#include "quendo/channels.h"
#include "quendo/modules_tqm.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/counters_timers.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/direct_inputs.h"
#include "quendo/kelthorn.h"
#include "quendo/digital_io.h"

namespace devices_test {
namespace {

using acquisition_test::SavedAcquisitionText;

using Value = double;
constexpr Value kLongMin = std::numeric_limits<LONG>::min();
constexpr Value kLongMax = std::numeric_limits<LONG>::max();

// What one put does with one value: stores `stored` (S_OK), or is refused
// with `code` and `text` (null: the model's standard text, not empty) and
// leaves the stored value as it was.
struct Outcome {
  Value value;
  std::optional<Value> stored = std::nullopt;  // none: the value itself
  HRESULT code = S_OK;
  const char* text = "";
};
Outcome Takes(Value value) { return {value}; }
Outcome StoresAs(Value value, Value stored) { return {value, stored}; }
Outcome Refuses(Value value, HRESULT code, const char* text = nullptr) { return {value, std::nullopt, code, text}; }

// Where the object of a setter lives: what a new acquisition needs for it,
// and how it is found in that acquisition and in the one loaded from its file.
struct Place {
  std::string what;
  std::function<void(IAcq*)> build;
  std::function<CComPtr<IUnknown>(IAcq*)> find;
};

using PutFn = std::function<HRESULT(IUnknown*, Value)>;
using GetFn = std::function<HRESULT(IUnknown*, Value*)>;

struct SetterRow {
  const char* declaredIn;  // the interface (or shared member block) that declares the put
  const char* setter;
  Place place;
  PutFn put;
  GetFn get;
  bool saved;  // false: the file does not carry it (the values are checked on the object alone)
  std::vector<Outcome> outcomes;
};

template <class T>
T ToArgument(Value value) {
  if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(value);
  else
    return static_cast<T>(static_cast<LONG>(value));
}

template <class I>
CComPtr<I> As(IUnknown* object) {
  CComPtr<I> typed;
  if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&typed));
  return typed;
}

// The put and get of property `Name` (of type T) through interface I.
#define SETTER(I, Name, T)                                                  \
  PutFn([](IUnknown* object, Value value) -> HRESULT {                      \
    const CComPtr<I> typed = As<I>(object);                                 \
    return typed ? typed->put_##Name(ToArgument<T>(value)) : E_NOINTERFACE; \
  }),                                                                       \
      GetFn([](IUnknown* object, Value* value) -> HRESULT {                 \
        const CComPtr<I> typed = As<I>(object);                             \
        if (!typed) return E_NOINTERFACE;                                   \
        T read{};                                                           \
        const HRESULT hr = typed->get_##Name(&read);                        \
        *value = static_cast<Value>(read);                                  \
        return hr;                                                          \
      })

// ---- places ----

CComPtr<IDevice> DeviceOf(IAcq* acq) {
  CComPtr<IDevices> devices;
  CComPtr<IDevice> device;
  if (acq->get_Devices(&devices) == S_OK) devices->get_Item(1, &device);
  return device;
}

void AddBoard(IAcq* acq) {
  CComPtr<IDevices> devices;
  CComPtr<IDevice> device;
  ASSERT_EQ(acq->get_Devices(&devices), S_OK);
  ASSERT_EQ(devices->Add(dtOstrane2000, com::MissingArgument(), &device), S_OK) << TakeErrorText();
}

CComPtr<IAnalogInput> InputOf(IAcq* acq) {
  CComPtr<IAnalogInputs> inputs;
  CComPtr<IAnalogInput> input;
  const CComPtr<IDevice> device = DeviceOf(acq);
  if (device && device->get_AnalogInputs(&inputs) == S_OK) inputs->get_Item(1, &input);
  return input;
}

CComPtr<IInputChannel> ChannelOf(IAcq* acq) {
  CComPtr<IInputChannels> channels;
  CComPtr<IInputChannel> channel;
  const CComPtr<IAnalogInput> input = InputOf(acq);
  if (input && input->get_Channels(&channels) == S_OK) channels->get_Item(1, &channel);
  return channel;
}

// An expansion of `type` on base channel 0 of an Ostrane/2000 board.
std::function<void(IAcq*)> WithInput(AnalogInputType type) {
  return [type](IAcq* acq) {
    AddBoard(acq);
    CComPtr<IAnalogInputs> inputs;
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(DeviceOf(acq)->get_AnalogInputs(&inputs), S_OK);
    ASSERT_EQ(inputs->Add(type, dbcVyxChannel0, com::MissingArgument(), &input), S_OK) << TakeErrorText();
  };
}

Place CardChannel(AnalogInputType type) {
  return {"channel 1 of card " + std::to_string(type), WithInput(type),
          [](IAcq* acq) { return CComPtr<IUnknown>(ChannelOf(acq).Get()); }};
}
Place Card(AnalogInputType type) {
  return {"card " + std::to_string(type), WithInput(type),
          [](IAcq* acq) { return CComPtr<IUnknown>(InputOf(acq).Get()); }};
}

Place Configuration() {
  return {"the configuration", [](IAcq*) {},
          [](IAcq* acq) {
            CComPtr<IConfig> config;
            acq->get_Config(&config);
            return CComPtr<IUnknown>(config.Get());
          }};
}

template <class Collection, class Kind>
CComPtr<IUnknown> KindIn(Collection* collection, Kind kind) {
  if (!collection) return {};
  return CComPtr<IUnknown>(acquisition_test::ItemOfKind(collection, kind).Get());
}

Place AcqStop(StopType kind) {
  return {"acquisition stop " + std::to_string(kind), [](IAcq*) {},
          [kind](IAcq* acq) {
            CComPtr<IStops> stops;
            acq->get_Stops(&stops);
            return KindIn(stops.Get(), kind);
          }};
}
Place AcqStart(StartType kind) {
  return {"acquisition start " + std::to_string(kind), [](IAcq*) {},
          [kind](IAcq* acq) {
            CComPtr<IStarts> starts;
            acq->get_Starts(&starts);
            return KindIn(starts.Get(), kind);
          }};
}
// Parameter `id` of the acquisition's ScanCount stop.
Place ScanCountParameter() {
  return {"the ScanCount stop's parameter", [](IAcq*) {},
          [](IAcq* acq) {
            CComPtr<IStops> stops;
            CComPtr<IParameters> parameters;
            CComPtr<IParameter> parameter;
            acq->get_Stops(&stops);
            const CComPtr<IUnknown> stop = KindIn(stops.Get(), sptScanCount);
            const CComPtr<ICondition> condition = As<ICondition>(stop);
            if (condition && condition->get_Parameters(&parameters) == S_OK) parameters->get_Item(1, &parameter);
            return CComPtr<IUnknown>(parameter.Get());
          }};
}
// Port `number` of a digital card of `type` on the board.
Place PortOf(DigitalIOType type, DeviceBaseAddress address, LONG number) {
  return {"port " + std::to_string(number) + " of digital card " + std::to_string(type),
          [type, address](IAcq* acq) {
            AddBoard(acq);
            CComPtr<IDigitalIOs> cards;
            CComPtr<IDigitalIO> card;
            ASSERT_EQ(DeviceOf(acq)->get_DigitalIOs(&cards), S_OK);
            LONG count = 0;
            ASSERT_EQ(cards->get_Count(&count), S_OK);
            for (LONG i = 1; i <= count; ++i) {
              CComPtr<IDigitalIO> held;
              DigitalIOType found = diotUnknown;
              if (cards->get_Item(i, &held) == S_OK && held->get_DigitalIOType(&found) == S_OK && found == type)
                return;  // the board's own connector
            }
            ASSERT_EQ(cards->Add(type, address, com::MissingArgument(), &card), S_OK) << TakeErrorText();
          },
          [type, number](IAcq* acq) {
            CComPtr<IDigitalIOs> cards;
            CComPtr<IPorts> ports;
            CComPtr<IPort> port;
            const CComPtr<IDevice> device = DeviceOf(acq);
            if (!device || device->get_DigitalIOs(&cards) != S_OK) return CComPtr<IUnknown>();
            LONG count = 0;
            cards->get_Count(&count);
            for (LONG i = 1; i <= count; ++i) {
              CComPtr<IDigitalIO> card;
              DigitalIOType found = diotUnknown;
              if (cards->get_Item(i, &card) != S_OK || card->get_DigitalIOType(&found) != S_OK || found != type)
                continue;
              if (card->get_Ports(&ports) == S_OK) ports->get_Item(number, &port);
              break;
            }
            return CComPtr<IUnknown>(port.Get());
          }};
}

// The acquisition's only device, of `type`.
Place Device(DeviceType type) {
  return {"device " + std::to_string(type),
          [type](IAcq* acq) {
            CComPtr<IDevices> devices;
            CComPtr<IDevice> device;
            ASSERT_EQ(acq->get_Devices(&devices), S_OK);
            ASSERT_EQ(devices->Add(type, com::MissingArgument(), &device), S_OK) << TakeErrorText();
          },
          [](IAcq* acq) { return CComPtr<IUnknown>(DeviceOf(acq).Get()); }};
}

// Channel 1 of the first item of a collection of the board's, added by `add`.
template <class Collection, class Item, class Channels, class Channel>
Place BoardChannel(std::string what, HRESULT (IDevice::*collection)(Collection**),
                   std::function<HRESULT(Collection*)> add) {
  return {std::move(what),
          [collection, add](IAcq* acq) {
            AddBoard(acq);
            CComPtr<Collection> items;
            ASSERT_EQ((DeviceOf(acq).Get()->*collection)(&items), S_OK);
            ASSERT_EQ(add(items), S_OK) << TakeErrorText();
          },
          [collection](IAcq* acq) {
            CComPtr<Collection> items;
            CComPtr<Item> item;
            CComPtr<Channels> channels;
            CComPtr<Channel> channel;
            const CComPtr<IDevice> device = DeviceOf(acq);
            if (device && (device.Get()->*collection)(&items) == S_OK && items->get_Item(1, &item) == S_OK &&
                item->get_Channels(&channels) == S_OK)
              channels->get_Item(1, &channel);
            return CComPtr<IUnknown>(channel.Get());
          }};
}
Place OutputChannel(AnalogOutputType type, DeviceBaseChannel base) {
  return BoardChannel<IAnalogOutputs, IAnalogOutput, IOutputChannels, IOutputChannel>(
      "channel 1 of analog output " + std::to_string(type), &IDevice::get_AnalogOutputs,
      [type, base](IAnalogOutputs* outputs) {
        CComPtr<IAnalogOutput> output;
        return outputs->Add(type, base, com::MissingArgument(), &output);
      });
}
Place CounterChannel() {
  return BoardChannel<ICounters, ICounter, ICounterChannels, ICounterChannel>(
      "channel 1 of counter 0", &IDevice::get_Counters, [](ICounters* counters) {
        CComPtr<ICounter> counter;
        return counters->Add(dctDirect16bit, dcpCounter0, &counter);
      });
}
Place TimerChannel() {
  return BoardChannel<ITimerOutputs, ITimerOutput, ITimerChannels, ITimerChannel>(
      "channel 1 of timer output 0", &IDevice::get_TimerOutputs, [](ITimerOutputs* timers) {
        CComPtr<ITimerOutput> timer;
        return timers->Add(dttTimerOutput, dtpTimerOutput0, &timer);
      });
}

// Direct input 1 of a Tremolux unit that carries a filter card.
Place FilteredUnitChannel() {
  return {"direct channel 1 of a Tremolux unit with a filter card",
          [](IAcq* acq) {
            CComPtr<IDevices> devices;
            CComPtr<IDevice> device;
            ASSERT_EQ(acq->get_Devices(&devices), S_OK);
            ASSERT_EQ(devices->Add(dtTremolux516, com::MissingArgument(), &device), S_OK) << TakeErrorText();
            ASSERT_EQ(As<ITremolux>(device)->put_Option(trxoTqm12), S_OK) << TakeErrorText();
            CComPtr<IAnalogInputs> inputs;
            CComPtr<IAnalogInput> input;
            ASSERT_EQ(device->get_AnalogInputs(&inputs), S_OK);
            ASSERT_EQ(inputs->Add(aitDirect, dbcTremoluxChannel1, com::MissingArgument(), &input), S_OK)
                << TakeErrorText();
          },
          [](IAcq* acq) { return CComPtr<IUnknown>(ChannelOf(acq).Get()); }};
}

// A block of the Kelthorn unit.
Place KelthornBlock(AnalogInputType type) {
  return {"Kelthorn block " + std::to_string(type),
          [type](IAcq* acq) {
            CComPtr<IDevices> devices;
            CComPtr<IDevice> device;
            ASSERT_EQ(acq->get_Devices(&devices), S_OK);
            ASSERT_EQ(devices->Add(dtKelthorn66, com::MissingArgument(), &device), S_OK) << TakeErrorText();
            CComPtr<IAnalogInputs> inputs;
            CComPtr<IAnalogInput> block;
            ASSERT_EQ(device->get_AnalogInputs(&inputs), S_OK);
            ASSERT_EQ(inputs->Add(type, dbcKelthornDirect, com::MissingArgument(), &block), S_OK) << TakeErrorText();
          },
          [](IAcq* acq) { return CComPtr<IUnknown>(InputOf(acq).Get()); }};
}

// A module on the expansion port of a Tremolux unit.
Place UnitModule(AnalogInputType type, DeviceType unit = dtTremolux516) {
  return {"module " + std::to_string(type) + " of Tremolux unit " + std::to_string(unit),
          [type, unit](IAcq* acq) {
            CComPtr<IDevices> devices;
            CComPtr<IDevice> device;
            ASSERT_EQ(acq->get_Devices(&devices), S_OK);
            ASSERT_EQ(devices->Add(unit, com::MissingArgument(), &device), S_OK) << TakeErrorText();
            CComPtr<IAnalogInputs> inputs;
            CComPtr<IAnalogInput> module;
            ASSERT_EQ(device->get_AnalogInputs(&inputs), S_OK);
            ASSERT_EQ(inputs->Add(type, dbcTremoluxExpansionPort, CComVariant(0), &module), S_OK) << TakeErrorText();
          },
          [](IAcq* acq) { return CComPtr<IUnknown>(InputOf(acq).Get()); }};
}

// Channel 1 of a module on the expansion port of a Tremolux unit.
Place ModuleChannel(AnalogInputType type) {
  Place module = UnitModule(type);
  return {"channel 1 of " + module.what, module.build,
          [](IAcq* acq) { return CComPtr<IUnknown>(ChannelOf(acq).Get()); }};
}

// Item `item` of the channels of a Tqm17 module: voltage channel p is item
// 2p - 1, counter channel p item 2p, the digital output item 18.
Place Tqm17Item(LONG item, std::string what) {
  return {std::move(what) + " of a Tqm17 module", UnitModule(aitTqm17).build,
          [item](IAcq* acq) {
            CComPtr<IInputChannels> channels;
            CComPtr<IInputChannel> channel;
            const CComPtr<IAnalogInput> module = InputOf(acq);
            if (module && module->get_Channels(&channels) == S_OK) channels->get_Item(item, &channel);
            return CComPtr<IUnknown>(channel.Get());
          }};
}
Place Tqm17Voltage() { return Tqm17Item(1, "voltage channel 1"); }
Place Tqm17Counter() { return Tqm17Item(2, "counter channel 1"); }
Place Tqm17DigitalOut() { return Tqm17Item(18, "the digital output channel"); }

// The one detection setpoint of counter channel 1 of a Tqm17 module, added
// below the low limit on the low word.
Place Tqm17Setpoint() {
  const Place counter = Tqm17Counter();
  return {"the detection setpoint of " + counter.what,
          [counter](IAcq* acq) {
            counter.build(acq);
            CComPtr<IDetectionSetpoints> setpoints;
            CComPtr<IDetectionSetpoint> setpoint;
            const CComPtr<ITqm17ChannelCounter> channel = As<ITqm17ChannelCounter>(counter.find(acq));
            ASSERT_TRUE(channel);
            ASSERT_EQ(channel->get_DetectionSetpoints(&setpoints), S_OK);
            ASSERT_EQ(setpoints->Add(dtBelowLowLimit, dwLowWord, &setpoint), S_OK) << TakeErrorText();
          },
          [find = counter.find](IAcq* acq) {
            CComPtr<IDetectionSetpoints> setpoints;
            CComPtr<IDetectionSetpoint> setpoint;
            const CComPtr<ITqm17ChannelCounter> channel = As<ITqm17ChannelCounter>(find(acq));
            if (channel && channel->get_DetectionSetpoints(&setpoints) == S_OK) setpoints->get_Item(1, &setpoint);
            return CComPtr<IUnknown>(setpoint.Get());
          }};
}

Place DataStore() {
  return {"the data store", [](IAcq*) {},
          [](IAcq* acq) {
            CComPtr<IDataStore> store;
            acq->get_DataStore(&store);
            return CComPtr<IUnknown>(store.Get());
          }};
}

// A condition of a scannable object: a channel or a port.
Place StopOf(const Place& scannable, StopType kind) {
  return {"stop " + std::to_string(kind) + " of " + scannable.what, scannable.build,
          [find = scannable.find, kind](IAcq* acq) {
            CComPtr<IStops> stops;
            const CComPtr<IScannable> owner = As<IScannable>(find(acq));
            if (owner) owner->get_Stops(&stops);
            return KindIn(stops.Get(), kind);
          }};
}
Place StartOf(const Place& scannable, StartType kind) {
  return {"start " + std::to_string(kind) + " of " + scannable.what, scannable.build,
          [find = scannable.find, kind](IAcq* acq) {
            CComPtr<IStarts> starts;
            const CComPtr<IScannable> owner = As<IScannable>(find(acq));
            if (owner) owner->get_Starts(&starts);
            return KindIn(starts.Get(), kind);
          }};
}

// ---- the values ----

// A 32-bit setting whose put stores as given: the whole of a LONG.
std::vector<Outcome> AnyLong(Value first, Value last) {
  return {Takes(first), Takes(last), Takes(first - 1), Takes(last + 1), Takes(kLongMin), Takes(kLongMax)};
}
// A 16-bit boolean stored as 1 or 0 from the low 16 bits.
const std::vector<Outcome> kFlag = {StoresAs(-1, 1), Takes(0), Takes(1), StoresAs(0x10000, 0), StoresAs(0x10001, 1)};
// A count of scans: 0 up to the largest, with the counts a 32-bit real cannot carry.
const std::vector<Outcome> kScans = {Takes(0),
                                     Takes(100),
                                     Takes(16777217),
                                     Takes(123456789),
                                     Takes(kLongMax),
                                     Refuses(-1, VYX_E_OUT_OF_RANGE, "Numbers of scans must be >= 0."),
                                     Refuses(kLongMin, VYX_E_OUT_OF_RANGE, "Numbers of scans must be >= 0.")};
const std::vector<Outcome> kAnyInteger = {Takes(kLongMin), Takes(0), Takes(255), Takes(123456789), Takes(kLongMax)};
// A level in the channel's units: any finite 32-bit real.
const std::vector<Outcome> kLevel = {Takes(-FLT_MAX),
                                     Takes(0),
                                     Takes(1.5),
                                     Takes(FLT_MAX),
                                     Takes(FLT_MIN),
                                     Refuses(std::numeric_limits<Value>::infinity(), VYX_E_INVALID_VALUE),
                                     Refuses(-std::numeric_limits<Value>::infinity(), VYX_E_INVALID_VALUE),
                                     Refuses(std::numeric_limits<Value>::quiet_NaN(), VYX_E_INVALID_VALUE)};
const char* const kGainText = "Invalid gain setting -- must be X1, X10, X100, X200, X500.";
const std::vector<Outcome> kGain = {Takes(0), Takes(4), Takes(2), Refuses(-1, VYX_E_INVALID_VALUE, kGainText),
                                    Refuses(5, VYX_E_INVALID_VALUE, kGainText)};
const char* const kInputModeText = "Invalid value of InputModeJumper property: must be SingleEnded or Differential.";
const std::vector<Outcome> kInputModeJumper = {Takes(simSingleEnded), Takes(simDifferential),
                                               Refuses(-2, VYX_E_INVALID_VALUE, kInputModeText),
                                               Refuses(2, VYX_E_INVALID_VALUE, kInputModeText)};
// A 16-bit boolean: 0, or any other value stored as `set`.
std::vector<Outcome> Flag(Value set) {
  return {Takes(0), StoresAs(-1, set), StoresAs(1, set), StoresAs(2, set), StoresAs(-32768, set)};
}
const char* const kBufferTooLarge = "Data buffer must be <= 5 million.";
const char* const kPreStartRateText = "PreStartScanRate must be between 0 and 1000Mhz";
const char* const kOptionText = "Invalid value of Option property";
const char* const kClockDividerText = "The clock divider value must be no less than 1 and no more than 65535.";
// A real the put stores only from `low` to `high`.
std::vector<Outcome> Tqm18Span(float low, float high, const char* text) {
  return {Takes(low), Takes(high), Takes(low + 0.1f),
          Refuses(std::nextafter(low, 0.0f), VYX_E_INVALID_VALUE, text),
          Refuses(std::nextafter(high, 2 * high), VYX_E_INVALID_VALUE, text),
          Refuses(std::numeric_limits<Value>::quiet_NaN(), VYX_E_INVALID_VALUE, text)};
}
// A module's option card: each card but the one the module refuses.
std::vector<Outcome> ModuleOption(TremoluxOption first, TremoluxOption refused, const char* text) {
  return {Takes(trxoTqm13), Takes(trxoTqm11), Takes(first), Refuses(refused, VYX_E_NOT_SUPPORTED_BY_DEVICE),
          Refuses(-1, VYX_E_INVALID_VALUE, text), Refuses(trxoTqm13 + 1, VYX_E_INVALID_VALUE, text)};
}
// A real the put clamps into `low` .. `high` (a NaN to `low`).
std::vector<Outcome> Clamped(float low, float high) {
  return {Takes(low), Takes(high), Takes(low + 0.1f), StoresAs(std::nextafter(low, low - 1), low),
          StoresAs(std::nextafter(high, high + 1), high), StoresAs(std::numeric_limits<Value>::quiet_NaN(), low)};
}
// One of the choices 0 .. `last`.
std::vector<Outcome> Choice(LONG last, const char* text) {
  return {Takes(last), Takes(1), Takes(0), Refuses(-1, VYX_E_INVALID_VALUE, text),
          Refuses(last + 1, VYX_E_INVALID_VALUE, text)};
}
const char* const kCompensationText = "Invalid value of Compensation property";
const char* const kDirectionText = "Invalid enumeration value -- must be Input or Output.";

const char* const kTqm17LevelText = "Channel level out of bounds: -12.5 to 12.5 volts.";
const char* const kCounterTypeText = "Invalid counter type: Please select either Expansion16bit or Expansion32bit.";
// Any byte: a byte argument has no value past either end.
const std::vector<Outcome> kAnyByte = {Takes(0), Takes(255), Takes(0xA5)};
// A setpoint's limit: the 16 bits of the counter's word it is compared with.
std::vector<Outcome> SetpointLimit(const char* text) {
  return {Takes(65535), Takes(0), Takes(12345), Refuses(-1, VYX_E_OUT_OF_RANGE, text),
          Refuses(65536, VYX_E_OUT_OF_RANGE, text)};
}

#define CARD_SETTER(I, Name, T, type, saved, outcomes) \
  SetterRow { #I, #Name, CardChannel(type), SETTER(I, Name, T), saved, outcomes }
#define BRIDGE(I, Name, T, type, outcomes) \
  SetterRow { "Bridge", #Name, CardChannel(type), SETTER(I, Name, T), true, outcomes }
#define TQM17_COUNTER(Name, T, outcomes) \
  SetterRow { "ITqm17ChannelCounter", #Name, Tqm17Counter(), SETTER(ITqm17ChannelCounter, Name, T), true, outcomes }

std::vector<SetterRow> Rows() {
  std::vector<SetterRow> rows = {
      // the configuration
      {"IConfig", "ScanCount", Configuration(), SETTER(IConfig, ScanCount, LONG), true, kScans},
      {"IConfig",
       "PreStartScanCount",
       Configuration(),
       SETTER(IConfig, PreStartScanCount, LONG),
       true,
       {Takes(0), Takes(kLongMax), Takes(1),
        Refuses(-1, VYX_E_NEGATIVE_PRESTART, "Pre-trigger scan count must be >= 0.")}},
      {"IConfig",
       "SimulatedMode",
       Configuration(),
       SETTER(IConfig, SimulatedMode, VARIANT_BOOL),
       true,
       {Takes(0), Takes(-1)}},
      // the conditions
      {"Scans", "ScanCount", AcqStop(sptScanCount), SETTER(IStopScans, ScanCount, LONG), true, kScans},
      {"IParameter",
       "Value",
       ScanCountParameter(),
       SETTER(IParameter, Value, FLOAT),
       true,
       {Takes(0), Takes(16777216), Takes(2147483520.0), StoresAs(2.9, 2),
        Refuses(2147483648.0, VYX_E_INVALID_VALUE,
                "The parameter value must be a number within the range of a 32-bit integer."),
        Refuses(-1, VYX_E_OUT_OF_RANGE, "Numbers of scans must be >= 0.")}},
      {"MultipleChannel",
       "ChannelOperator",
       AcqStart(sttMultipleChannel),
       SETTER(IStartMultipleChannel, ChannelOperator, StartChannelOperator),
       false,
       {Takes(scoAnd), Takes(scoOr),
        Refuses(-1, VYX_E_INVALID_VALUE, "Invalid enumeration value -- must be scoAnd or scoOr."),
        Refuses(2, VYX_E_INVALID_VALUE, "Invalid enumeration value -- must be scoAnd or scoOr.")}},
      {"Level", "Level", StopOf(CardChannel(aitDirect), sptLevelAbove), SETTER(IStopLevelAbove, Level, FLOAT), true,
       kLevel},
      {"Level", "Level", StartOf(CardChannel(aitDirect), sttHWLevelBelow), SETTER(IStartHWLevelBelow, Level, FLOAT),
       true, kLevel},
      {"Edge", "Hysteresis", StartOf(CardChannel(aitDirect), sttEdgeRising),
       SETTER(IStartEdgeRising, Hysteresis, FLOAT), true, kLevel},
      {"Edge", "Hysteresis", StartOf(CardChannel(aitDirect), sttHWEdgeFalling),
       SETTER(IStartHWEdgeFalling, Hysteresis, FLOAT), true, kLevel},
      {"Window", "LevelHigh", StopOf(CardChannel(aitDirect), sptWindowInside),
       SETTER(IStopWindowInside, LevelHigh, FLOAT), true, kLevel},
      {"Window", "LevelLow", StartOf(CardChannel(aitDirect), sttWindowOutside),
       SETTER(IStartWindowOutside, LevelLow, FLOAT), true, kLevel},
      // the cards' channels
      CARD_SETTER(IPxm4Channel, CutoffFrequency, Pxm4CutoffFrequency, aitPxm4, true, AnyLong(dcf18000Hz, dcf141Hz)),
      CARD_SETTER(IPxm4Channel, BaselineSetting, Pxm4BaselineSetting, aitPxm4, true, AnyLong(dbsNever, dbsOneShot)),
      CARD_SETTER(IPxm4Channel, CouplingJumper, Pxm4CouplingJumper, aitPxm4, true, AnyLong(dcj10HzHPF, dcjDCCoupling)),
      CARD_SETTER(IPxm4Channel, LPFJumperEnabled, VARIANT_BOOL, aitPxm4, true, kFlag),
      CARD_SETTER(IPxm4Channel, Excitation, VARIANT_BOOL, aitPxm4, true, kFlag),
      CARD_SETTER(IPxm4Channel, CurrentSourceJumperEnabled, VARIANT_BOOL, aitPxm4, true, kFlag),
      CARD_SETTER(IPxm7Channel, RisingEdge, VARIANT_BOOL, aitPxm7, true, kFlag),
      CARD_SETTER(IPxm7Channel, Debounce, DebounceTime, aitPxm7, true, AnyLong(dtNone, dt10ms)),
      CARD_SETTER(IPxm7Channel, MinFreq, FLOAT, aitPxm7, true,
                  (std::vector<Outcome>{Takes(0), Takes(999999), StoresAs(-3, 0), StoresAs(99.9, 99),
                                        Refuses(2e6, VYX_E_OUT_OF_RANGE,
                                                "MinFreq and MaxFreq cannot be equal: the frequency span would be "
                                                "empty.")})),
      CARD_SETTER(IPxm7Channel, MaxFreq, FLOAT, aitPxm7, true,
                  (std::vector<Outcome>{Takes(1000000), Takes(1), StoresAs(99.9, 99), StoresAs(2e6, 1000000),
                                        Refuses(-3, VYX_E_OUT_OF_RANGE,
                                                "MinFreq and MaxFreq cannot be equal: the frequency span would be "
                                                "empty.")})),
      CARD_SETTER(IPxm7Channel, InputCircuitJumper, Pxm7InputCircuit, aitPxm7, false, AnyLong(dicAnalog, dicDigital)),
      CARD_SETTER(IPxm7Channel, LPFCutoffJumper, Pxm7LPFCutoff, aitPxm7, false, AnyLong(dlc30Hz, dlc100kHz)),
      CARD_SETTER(IPxm7Channel, AttenuationJumperEnabled, VARIANT_BOOL, aitPxm7, false,
                  (std::vector<Outcome>{Takes(0), Takes(-1), Takes(1), StoresAs(0x10002, 2)})),
      CARD_SETTER(
          IPxm8Channel, AttenuationJumper, Pxm8AttenuationSetting, aitPxm8, true,
          (std::vector<Outcome>{Takes(das10V), Takes(das100V), Takes(das50V),
                                Refuses(-1, VYX_E_INVALID_VALUE, "Invalid value of AttenuationJumper property."),
                                Refuses(3, VYX_E_INVALID_VALUE, "Invalid value of AttenuationJumper property.")})),
      CARD_SETTER(IPxm15Channel, ResistorALoadType, ResistorALoadType, aitPxm15, true,
                  AnyLong(raltShort, raltResistor)),
      CARD_SETTER(IPxm15Channel, ResistorAOhms, LONG, aitPxm15, true,
                  (std::vector<Outcome>{Takes(0), Takes(kLongMax), Takes(kLongMin), Takes(10)})),
      CARD_SETTER(IPxm15Channel, ResistorBLoadType, ResistorBLoadType, aitPxm15, true,
                  (std::vector<Outcome>{Takes(rbltOpen), Takes(2), Takes(kLongMax), Takes(kLongMin),
                                        Refuses(rbltResistor, VYX_E_OUT_OF_RANGE,
                                                "ResistorBOhms cannot be 0 while resistor B is fitted: the channel's "
                                                "gain would be 0.")})),
      CARD_SETTER(IPxm15Channel, ResistorBOhms, LONG, aitPxm15, true,
                  (std::vector<Outcome>{Takes(0), Takes(kLongMax), Takes(kLongMin), Takes(990)})),
      BRIDGE(IPxm16Channel, CalibrationMode, CalibrationMode, aitPxm16,
             (std::vector<Outcome>{Takes(cmReadBridge), Takes(cmSetInputGain), Takes(-1), Takes(4), Takes(9),
                                   Takes(kLongMin), Takes(kLongMax)})),
      BRIDGE(IPxm43Channel, CalibrationMode, CalibrationMode, aitPxm43, AnyLong(cmReadBridge, cmSetInputGain)),
      BRIDGE(IPxm16Channel, LPFJumperEnabled, VARIANT_BOOL, aitPxm16, kFlag),
      BRIDGE(IPxm43Channel, DCCouplingJumperEnabled, VARIANT_BOOL, aitPxm43, kFlag),
      CARD_SETTER(IPxm17Channel, GainSetting, Pxm17GainSetting, aitPxm17, true, kGain),
      CARD_SETTER(IPxm17Channel, SSHJumperEnabled, VARIANT_BOOL, aitPxm17, true, kFlag),
      CARD_SETTER(IPxm17Channel, InputTerminationSwitch, InputTerminationMode, aitPxm17, true,
                  AnyLong(itmBalanced, itmExternal)),
      CARD_SETTER(IPxm18Channel, GainSetting, Pxm18GainSetting, aitPxm18, true, kGain),
      CARD_SETTER(IPxm18Channel, LPFJumperEnabled, VARIANT_BOOL, aitPxm18, true, kFlag),
      CARD_SETTER(IPxm18Channel, InputTerminationSwitch, InputTerminationMode, aitPxm18, true,
                  AnyLong(itmBalanced, itmExternal)),
      CARD_SETTER(IPxm45Channel, GainSetting, Pxm45GainSetting, aitPxm45, true, kGain),
      CARD_SETTER(IPxm45Channel, SSHJumperEnabled, VARIANT_BOOL, aitPxm45, true, kFlag),
      CARD_SETTER(IPxm45Channel, LPFJumperEnabled, VARIANT_BOOL, aitPxm45, true, kFlag),
      CARD_SETTER(IPxm45Channel, InputTerminationSwitch, InputTerminationMode, aitPxm45, true,
                  AnyLong(itmBalanced, itmExternal)),
      {"LowPassJumper", "LPFJumperEnabled", CardChannel(aitPxm50),
       SETTER(IPxm50Channel, LPFJumperEnabled, VARIANT_BOOL), true, kFlag},
      {"LowPassJumper", "LPFJumperEnabled", CardChannel(aitPxm51),
       SETTER(IPxm51Channel, LPFJumperEnabled, VARIANT_BOOL), true, kFlag},
      CARD_SETTER(IPxm53Channel, InputModeSwitch, SignalInputMode, aitPxm53, true,
                  AnyLong(simSingleEnded, simDifferential)),
      // the cards
      {"IPxm4",
       "CurrentLevelJumper",
       Card(aitPxm4),
       SETTER(IPxm4, CurrentLevelJumper, Pxm4CurrentLevel),
       true,
       {Takes(dcl2mA), Takes(dcl4mA), Takes(2), Takes(-2), Takes(kLongMin), Takes(kLongMax)}},
      {"IPxm9",
       "RTDTypeJumpers",
       Card(aitPxm9),
       SETTER(IPxm9, RTDTypeJumpers, Pxm9RTDType),
       true,
       {Takes(drt100ohms), Takes(drt1000ohms),
        Refuses(-2, VYX_E_INVALID_VALUE, "Invalid RTD type -- must be 100ohmx, 500ohms, or 1000ohms."),
        Refuses(3, VYX_E_INVALID_VALUE, "Invalid RTD type -- must be 100ohmx, 500ohms, or 1000ohms.")}},
      {"InputModeCard", "InputModeJumper", Card(aitPxm12), SETTER(IPxm12, InputModeJumper, SignalInputMode), true,
       kInputModeJumper},
      {"InputModeCard", "InputModeJumper", Card(aitPxm13), SETTER(IPxm13, InputModeJumper, SignalInputMode), true,
       kInputModeJumper},
      {"InputModeCard", "InputModeJumper", Card(aitPxm54), SETTER(IPxm54, InputModeJumper, SignalInputMode), true,
       kInputModeJumper},
      {"CompensatedCard",
       "Compensation",
       Card(aitPxm19),
       SETTER(IPxm19, Compensation, CompensationType),
       true,
       {Takes(ctNone), Takes(ctShortedChannel), Refuses(-2, VYX_E_INVALID_VALUE, kCompensationText),
        Refuses(3, VYX_E_INVALID_VALUE, kCompensationText)}},
      {"CompensatedCard",
       "Compensation",
       Card(aitPxm52),
       SETTER(IPxm52, Compensation, CompensationType),
       true,
       {Takes(ctNone), Takes(ctShortedChannel), Refuses(-2, VYX_E_INVALID_VALUE, kCompensationText),
        Refuses(3, VYX_E_INVALID_VALUE, kCompensationText)}},
      {"IPxm43", "CalNormSwitch", Card(aitPxm43), SETTER(IPxm43, CalNormSwitch, VARIANT_BOOL), true, kFlag},
      // the digital ports
      {"IPort",
       "Configuration",
       PortOf(diotDirectP2, dbaP2Address0, 1),
       SETTER(IPort, Configuration, PortConfiguration),
       true,
       {Takes(pcOutput), Takes(pcInput), Refuses(-1, VYX_E_INVALID_VALUE, kDirectionText),
        Refuses(2, VYX_E_INVALID_VALUE, kDirectionText)}},
      {"IPort",
       "WriteValue",
       PortOf(diotDirectP2, dbaP2Address0, 1),
       SETTER(IPort, WriteValue, LONG),
       true,
       {Takes(0), Takes(255), Refuses(-1, VYX_E_OUT_OF_RANGE), Refuses(256, VYX_E_OUT_OF_RANGE)}},
      {"OutputOnly",
       "WriteValue",
       PortOf(diotPxm24, dbaP2Address1, 1),
       SETTER(IPxm24Port, WriteValue, LONG),
       true,
       {Takes(0), Takes(255), Refuses(-1, VYX_E_OUT_OF_RANGE), Refuses(256, VYX_E_OUT_OF_RANGE)}},
      {"OutputOnly",
       "WriteValue",
       PortOf(diotPxm25, dbaP2Address1, 1),
       SETTER(IPxm25Port, WriteValue, LONG),
       true,
       {Takes(0), Takes(255), Refuses(-1, VYX_E_OUT_OF_RANGE), Refuses(256, VYX_E_OUT_OF_RANGE)}},
      {"IPxm208Port",
       "ConfigurationJumper",
       PortOf(diotPxm208, dbaP2Address1, 1),
       SETTER(IPxm208Port, ConfigurationJumper, PortConfiguration),
       true,
       {Takes(pcInput), Takes(pcOutput), Takes(-1), Takes(2), Takes(7), Takes(32767), Takes(kLongMin),
        Takes(kLongMax)}},
      {"IPxm208Port",
       "WriteValue",
       PortOf(diotPxm208, dbaP2Address1, 2),
       SETTER(IPxm208Port, WriteValue, LONG),
       true,
       {Takes(0), Takes(255), Refuses(-1, VYX_E_OUT_OF_RANGE), Refuses(256, VYX_E_OUT_OF_RANGE)}},
      // the devices
      {"IDeviceNoExpansion",
       "ClockSource",
       Device(dtOstrane2000),
       SETTER(IDevice, ClockSource, DeviceClockSource),
       true,
       {Takes(dcsExternal), Takes(dcsMaster), Takes(dcsInternal),
        Refuses(dcsSlave, VYX_E_NOT_SUPPORTED_BY_DEVICE, "This device does not support this mode."),
        Refuses(-1, VYX_E_INVALID_VALUE, "Invalid value of ClockSource property."),
        Refuses(4, VYX_E_INVALID_VALUE, "Invalid value of ClockSource property.")}},
      {"IDeviceNoExpansion", "ManualLock", Device(dtOstrane2000), SETTER(IDevice, ManualLock, VARIANT_BOOL), false,
       Flag(1)},
      {"IDeviceNoExpansion", "AutoSizeBuffers", Device(dtOstrane2000), SETTER(IDevice, AutoSizeBuffers, VARIANT_BOOL),
       true, Flag(1)},
      {"IDeviceNoExpansion",
       "BufferSize",
       Device(dtOstrane2000),
       SETTER(IDevice, BufferSize, LONG),
       true,
       {Takes(1), Takes(5000000), Takes(1000), Refuses(0, VYX_E_OUT_OF_RANGE), Refuses(kLongMin, VYX_E_OUT_OF_RANGE),
        Refuses(5000001, VYX_E_OUT_OF_RANGE, kBufferTooLarge), Refuses(kLongMax, VYX_E_OUT_OF_RANGE, kBufferTooLarge)}},
      {"IDeviceNoExpansion",
       "DriverBufferSize",
       Device(dtOstrane2000),
       SETTER(IDevice, DriverBufferSize, LONG),
       false,
       {Takes(1), Takes(5000000), Refuses(0, VYX_E_OUT_OF_RANGE, "Data buffer must be >= 0."),
        Refuses(kLongMin, VYX_E_OUT_OF_RANGE, "Data buffer must be >= 0."),
        Refuses(5000001, VYX_E_OUT_OF_RANGE, kBufferTooLarge)}},
      {"IDeviceNoExpansion",
       "IdleInterval",
       Device(dtOstrane2000),
       SETTER(IDevice, IdleInterval, LONG),
       false,
       {Takes(0), Takes(300000), Refuses(-1, VYX_E_OUT_OF_RANGE, "Idle Interval must be greater than zero."),
        Refuses(300001, VYX_E_OUT_OF_RANGE, "Idle Interval must be less than 300000 ms.")}},
      {"DifferentialMode", "DifferentialMode", Device(dtOstrane200),
       SETTER(IOstrane200, DifferentialMode, VARIANT_BOOL), false, Flag(1)},
      {"BipolarJumperSetting", "BipolarJumperSetting", Device(dtPelmora100),
       SETTER(IPelmora100, BipolarJumperSetting, VARIANT_BOOL), true, Flag(1)},
      {"ExternalClockDivisor",
       "ExternalClockDivisor",
       Device(dtPelmora2000),
       SETTER(IPelmora2000, ExternalClockDivisor, LONG),
       true,
       {Takes(1), Takes(65535), Takes(7), Refuses(0, VYX_E_OUT_OF_RANGE, kClockDividerText),
        Refuses(65536, VYX_E_OUT_OF_RANGE, kClockDividerText)}},
      {"ExternalClockDivisor",
       "ExternalClockDivisor",
       Device(dtTremolux516),
       SETTER(ITremolux516, ExternalClockDivisor, LONG),
       true,
       {Takes(1), Takes(255), Takes(7), Refuses(0, VYX_E_OUT_OF_RANGE), Refuses(256, VYX_E_OUT_OF_RANGE)}},
      {"ITremolux", "EnablePreStartScanRate", Device(dtTremolux516),
       SETTER(ITremolux, EnablePreStartScanRate, VARIANT_BOOL), false, Flag(1)},
      {"ITremolux",
       "PreStartScanRate",
       Device(dtTremolux516),
       SETTER(ITremolux, PreStartScanRate, FLOAT),
       true,
       {Takes(1e9), Takes(FLT_MIN), Takes(0.1f), Takes(123456.789f), Takes(16777217.0f),
        Refuses(0, VYX_E_RATE_OUT_OF_RANGE, kPreStartRateText),
        Refuses(1.00000006e9f, VYX_E_RATE_OUT_OF_RANGE, kPreStartRateText),
        Refuses(std::numeric_limits<Value>::quiet_NaN(), VYX_E_RATE_OUT_OF_RANGE, kPreStartRateText)}},
      {"ITremolux",
       "Option",
       Device(dtTremolux516),
       SETTER(ITremolux, Option, TremoluxOption),
       true,
       {Takes(trxoTqm13), Takes(trxoTqm11), Takes(trxoPGA),
        Refuses(trxoNone, VYX_E_NOT_SUPPORTED_BY_DEVICE, "The specified option setting is not valid for this device or expansion."),
        Refuses(-1, VYX_E_INVALID_VALUE, kOptionText), Refuses(5, VYX_E_INVALID_VALUE, kOptionText)}},
      // the analog outputs
      {"IOutputChannel",
       "OutputValue",
       OutputChannel(aotPxm5, dbcVyxChannel9),
       SETTER(IOutputChannel, OutputValue, FLOAT),
       true,
       {Takes(4), Takes(20), Takes(12.5),
        Refuses(std::nextafter(4.0f, 0.0f), VYX_E_OUT_OF_RANGE, "Output value must be between 4.0 mA and 20.0 mA."),
        Refuses(std::nextafter(20.0f, 21.0f), VYX_E_OUT_OF_RANGE, "Output value must be between 4.0 mA and 20.0 mA."),
        Refuses(std::numeric_limits<Value>::quiet_NaN(), VYX_E_OUT_OF_RANGE,
                "Output value must be between 4.0 mA and 20.0 mA.")}},
      {"IOutputChannel",
       "OutputValue",
       OutputChannel(aotDirect, dbcVyxDirectOutput0),
       SETTER(IOutputChannel, OutputValue, FLOAT),
       true,
       {Takes(-10), Takes(10), Takes(0.1f),
        Refuses(std::nextafter(-10.0f, -11.0f), VYX_E_OUT_OF_RANGE, "Output value must be between -10.0 V and 10.0 V."),
        Refuses(std::nextafter(10.0f, 11.0f), VYX_E_OUT_OF_RANGE, "Output value must be between -10.0 V and 10.0 V.")}},
      {"IPxm2Channel",
       "OutputRangeJumper",
       OutputChannel(aotPxm2, dbcVyxChannel0),
       SETTER(IPxm2Channel, OutputRangeJumper, OutputRangeJumper),
       true,
       {Takes(orjBipolar5), Takes(orjBipolar10),
        Refuses(-1, VYX_E_INVALID_VALUE, "Invalid Pxm2 OutputRangeJumper -- must be orjBipolar5 or orjBipolar10."),
        Refuses(2, VYX_E_INVALID_VALUE, "Invalid Pxm2 OutputRangeJumper -- must be orjBipolar5 or orjBipolar10.")}},
      // the counters and timers
      {"ICounterChannel",
       "Mode",
       CounterChannel(),
       SETTER(ICounterChannel, Mode, CounterMode),
       true,
       {Takes(cmPulseRate), Takes(cmPulseCount), Takes(cmTotalize),
        Refuses(-1, VYX_E_INVALID_VALUE, "Invalid counter mode -- must be Totalize, PulseCount, or PulseRate."),
        Refuses(3, VYX_E_INVALID_VALUE, "Invalid counter mode -- must be Totalize, PulseCount, or PulseRate.")}},
      {"ICounterChannel", "RisingEdge", CounterChannel(), SETTER(ICounterChannel, RisingEdge, VARIANT_BOOL), true,
       Flag(-1)},
      {"ITimerChannel",
       "Frequency",
       TimerChannel(),
       SETTER(ITimerChannel, Frequency, FLOAT),
       true,
       {Takes(1000000), Takes(1000), StoresAs(15.259f, static_cast<float>(1e6 / 65535)),
        StoresAs(3000, static_cast<float>(1e6 / 333)),
        Refuses(std::nextafter(15.259f, 0.0f), VYX_E_OUT_OF_RANGE,
                "TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz: below 15.259 Hz the timer's "
                "clock divisor would not fit in its 16 bits."),
        Refuses(std::nextafter(15.0f, 0.0f), VYX_E_OUT_OF_RANGE,
                "TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz."),
        Refuses(std::nextafter(1e6f, 2e6f), VYX_E_OUT_OF_RANGE,
                "TimerChannel frequency must be between 15.259 Hz and 1,000,000 Hz.")}},
      // the channels
      {"IScannable",
       "SamplingInterval",
       CardChannel(aitDirect),
       SETTER(IScannable, SamplingInterval, ChannelSamplingInterval),
       true,
       {Takes(csi10us), Takes(csi5us), Refuses(csi1us, VYX_E_NOT_SUPPORTED_BY_DEVICE),
        Refuses(-1, VYX_E_INVALID_VALUE, "Invalid value of SamplingInterval property."),
        Refuses(csi1ms, VYX_E_INVALID_VALUE, "Invalid value of SamplingInterval property.")}},
      {"IScannable", "EnableUserScaling", CardChannel(aitDirect), SETTER(IScannable, EnableUserScaling, VARIANT_BOOL),
       true, Flag(-1)},
      {"IScannable",
       "UserM",
       CardChannel(aitDirect),
       SETTER(IScannable, UserM, FLOAT),
       true,
       {Takes(-FLT_MAX), Takes(FLT_MAX), Takes(FLT_MIN), Takes(-1.5), Takes(0.1f),
        Refuses(0, VYX_E_OUT_OF_RANGE, "M cannot be zero -- disable UserScaling if this is desired."),
        Refuses(std::numeric_limits<Value>::infinity(), VYX_E_OUT_OF_RANGE, "M must be a finite number."),
        Refuses(std::numeric_limits<Value>::quiet_NaN(), VYX_E_OUT_OF_RANGE, "M must be a finite number.")}},
      {"IScannable",
       "UserB",
       CardChannel(aitDirect),
       SETTER(IScannable, UserB, FLOAT),
       true,
       {Takes(-FLT_MAX), Takes(FLT_MAX), Takes(0), Takes(0.1f), Refuses(std::numeric_limits<Value>::infinity(), VYX_E_OUT_OF_RANGE),
        Refuses(-std::numeric_limits<Value>::infinity(), VYX_E_OUT_OF_RANGE),
        Refuses(std::numeric_limits<Value>::quiet_NaN(), VYX_E_OUT_OF_RANGE)}},
      {"IScannable",
       "EngrUnits",
       CardChannel(aitDirect),
       SETTER(IScannable, EngrUnits, UnitType),
       true,
       {Takes(utRawData), Takes(utVolts), Refuses(utPattern, VYX_E_INVALID_VALUE, "Those units are not valid for this channel or mode."),
        Refuses(-1, VYX_E_INVALID_VALUE)}},
      {"ITremoOptionChannel",
       "PortFilterCutoff",
       FilteredUnitChannel(),
       SETTER(ITremoOptionChannel, PortFilterCutoff, FLOAT),
       true,
       {Takes(400), Takes(100000), Takes(1234.5), StoresAs(std::nextafter(400.0f, 0.0f), 400),
        StoresAs(std::nextafter(100000.0f, 1e6f), 100000), StoresAs(std::numeric_limits<Value>::quiet_NaN(), 400)}},
      {"ITremoOptionChannel",
       "PortFilterType",
       FilteredUnitChannel(),
       SETTER(ITremoOptionChannel, PortFilterType, OptionFilterType),
       true,
       {Takes(oftLinear), Takes(oftElliptic), Refuses(-1, VYX_E_INVALID_VALUE, "Invalid value of FilterType property."),
        Refuses(2, VYX_E_INVALID_VALUE, "Invalid value of FilterType property.")}},
      {"ITremoOptionChannel", "FilterEnabled", FilteredUnitChannel(),
       SETTER(ITremoOptionChannel, FilterEnabled, VARIANT_BOOL), true, Flag(1)},
      {"ITremoOptionChannel", "PreFilterEnabled", FilteredUnitChannel(),
       SETTER(ITremoOptionChannel, PreFilterEnabled, VARIANT_BOOL), true, Flag(1)},
      {"IDirectAIChannel", "DifferentialMode", CardChannel(aitDirect),
       SETTER(IDirectAIChannel, DifferentialMode, VARIANT_BOOL), true, Flag(1)},
      {"IDirectAIChannel",
       "DifferentialMode",
       FilteredUnitChannel(),
       SETTER(IDirectAIChannel, DifferentialMode, VARIANT_BOOL),
       true,
       {Refuses(0, VYX_E_NOT_SUPPORTED_BY_DEVICE, "Tremoluxs only support differential mode."),
        Refuses(-1, VYX_E_NOT_SUPPORTED_BY_DEVICE, "Tremoluxs only support differential mode.")}},
      {"AnalogBlock",
       "Compensation",
       KelthornBlock(aitKthAnalogDE),
       SETTER(IKthAnalog, Compensation, CompensationType),
       true,
       {Takes(ctShortedChannel), Takes(ctNone), Refuses(ctCalFile, E_NOTIMPL, ""),
        Refuses(-1, VYX_E_INVALID_VALUE, kCompensationText), Refuses(3, VYX_E_INVALID_VALUE, kCompensationText)}},
      // The single-ended block keeps its compensation while it lives: its file carries none.
      {"AnalogBlock",
       "Compensation",
       KelthornBlock(aitKthAnalogSE),
       SETTER(IKthAnalog, Compensation, CompensationType),
       false,
       {Takes(ctShortedChannel), Takes(ctNone), Refuses(ctCalFile, E_NOTIMPL, ""),
        Refuses(-1, VYX_E_INVALID_VALUE, kCompensationText), Refuses(3, VYX_E_INVALID_VALUE, kCompensationText)}},
      // the Tremolux modules (their own settings)
      {"ITqm14",
       "ExcitationWaveform",
       UnitModule(aitTqm14),
       SETTER(ITqm14, ExcitationWaveform, Tqm14ExcitationWaveform),
       true,
       {Takes(wewSine), Takes(wewRandom), Refuses(-1, VYX_E_INVALID_VALUE, "Invalid value of ExcitationWaveform property."),
        Refuses(2, VYX_E_INVALID_VALUE, "Invalid value of ExcitationWaveform property.")}},
      // Clamped into their spans by the put.
      {"ITqm14",
       "ExcitationFreq",
       UnitModule(aitTqm14),
       SETTER(ITqm14, ExcitationFreq, FLOAT),
       true,
       {Takes(20), Takes(100000), Takes(0.1f + 1000), StoresAs(std::nextafter(20.0f, 0.0f), 20),
        StoresAs(std::nextafter(100000.0f, 1e6f), 100000), StoresAs(std::numeric_limits<Value>::quiet_NaN(), 20)}},
      {"ITqm14",
       "ExcitationAmplitude",
       UnitModule(aitTqm14),
       SETTER(ITqm14, ExcitationAmplitude, FLOAT),
       true,
       {Takes(0), Takes(1.7f), Takes(0.1f), StoresAs(std::nextafter(0.0f, -1.0f), 0),
        StoresAs(std::nextafter(1.7f, 2.0f), 1.7f), StoresAs(std::numeric_limits<Value>::quiet_NaN(), 0)}},
      {"ITqm14",
       "ExcitationOffset",
       UnitModule(aitTqm14),
       SETTER(ITqm14, ExcitationOffset, FLOAT),
       true,
       {Takes(-5), Takes(5), Takes(0.1f), StoresAs(std::nextafter(-5.0f, -6.0f), -5),
        StoresAs(std::nextafter(5.0f, 6.0f), 5), StoresAs(std::numeric_limits<Value>::quiet_NaN(), -5)}},
      {"ITqm18",
       "ExcitationMode",
       UnitModule(aitTqm18),
       SETTER(ITqm18, ExcitationMode, Tqm18ExcitationMode),
       true,
       {Takes(1), Takes(0), Refuses(-1, VYX_E_INVALID_VALUE, "Invalid value of ExcitationWaveform property."),
        Refuses(2, VYX_E_INVALID_VALUE, "Invalid value of ExcitationWaveform property.")}},
      {"ITqm18",
       "ExcitationAmplitude",
       UnitModule(aitTqm18),
       SETTER(ITqm18, ExcitationAmplitude, Tqm18Amplitude),
       true,
       {Takes(0), Takes(7), Takes(3), Refuses(-1, VYX_E_INVALID_VALUE, "Invalid value of Excitation Amplitude property"),
        Refuses(8, VYX_E_INVALID_VALUE, "Invalid value of Excitation Amplitude property")}},
      {"ITqm18", "ExcitationFreq", UnitModule(aitTqm18), SETTER(ITqm18, ExcitationFreq, FLOAT), true,
       Tqm18Span(1, 5000, "Invalid value of Excitation Frequency property")},
      {"ITqm18", "ExcitationEndFreq", UnitModule(aitTqm18), SETTER(ITqm18, ExcitationEndFreq, FLOAT), true,
       Tqm18Span(1, 5000, "Invalid value of Excitation Frequency property")},
      {"ITqm18", "ExcitationSweepTime", UnitModule(aitTqm18), SETTER(ITqm18, ExcitationSweepTime, FLOAT), true,
       Tqm18Span(1, 5000, "Invalid value of Excitation Frequency property")},
      {"ITqm18", "OverRangeLevel", UnitModule(aitTqm18), SETTER(ITqm18, OverRangeLevel, FLOAT), true,
       Tqm18Span(1, 100, "Invalid Over-Range level property")},
      {"ITqm18",
       "ExcitationBufferSize",
       UnitModule(aitTqm18),
       SETTER(ITqm18, ExcitationBufferSize, LONG),
       true,
       {Takes(1), Takes(1280), Refuses(0, VYX_E_INVALID_VALUE, "Invalid value of Excitation Frequency property"),
        Refuses(1281, VYX_E_INVALID_VALUE, "Invalid value of Excitation Frequency property")}},
      {"ITremoOption", "Option", UnitModule(aitTqm10H), SETTER(ITremoOption, Option, TremoluxOption), true,
       ModuleOption(trxoNone, trxoPGA, "Invalid value of Option property")},
      {"ITqm10", "Option", UnitModule(aitTqm10, dtTremolux512), SETTER(ITqm10, Option, TremoluxOption), true,
       ModuleOption(trxoNone, trxoPGA, "Invalid value of Option property")},
      {"ITqm10H", "Option", UnitModule(aitTqm10H), SETTER(ITqm10H, Option, TremoluxOption), true,
       ModuleOption(trxoNone, trxoPGA, "Invalid value of Option property")},
      {"ITqm10A", "Option", UnitModule(aitTqm10A), SETTER(ITqm10A, Option, TremoluxOption), true,
       ModuleOption(trxoPGA, trxoNone, "Invalid value of Option property.")},
      // Loading the option sets the filter flag again: the file carries none.
      {"ITqm10A", "PGAFilterEnabled", UnitModule(aitTqm10A), SETTER(ITqm10A, PGAFilterEnabled, VARIANT_BOOL), false,
       Flag(1)},
      // the Tremolux modules' channels
      {"Tqm14Filter",
       "FilterLP",
       ModuleChannel(aitTqm14),
       SETTER(ITqm14Channel, FilterLP, Tqm14FilterMode),
       true,
       {Takes(wfmExternal), Takes(wfmBypass), Takes(wfmOn),
        Refuses(wfmOn - 1, VYX_E_INVALID_VALUE, "Invalid value of FilterLP property"),
        Refuses(wfmExternal + 1, VYX_E_INVALID_VALUE, "Invalid value of FilterLP property")}},
      {"Tqm14Filter", "FilterLPCutoff", ModuleChannel(aitTqm14), SETTER(ITqm14Channel, FilterLPCutoff, FLOAT), true,
       Clamped(30, 100000)},
      {"Tqm14Filter",
       "FilterHPCutoff",
       ModuleChannel(aitTqm14),
       SETTER(ITqm14Channel, FilterHPCutoff, Tqm14FilterCutoff),
       true,
       {Takes(wfc100mHz), Takes(wfc10Hz), Refuses(-1, VYX_E_INVALID_VALUE, "Invalid value of FilterHPCutoff property."),
        Refuses(wfc100mHz + 1, VYX_E_INVALID_VALUE, "Invalid value of FilterHPCutoff property.")}},
      {"Tqm14Filter",
       "SourceLevel",
       ModuleChannel(aitTqm14),
       SETTER(ITqm14Channel, SourceLevel, Tqm14SourceLevel),
       true,
       {Takes(wsl4mA), Takes(wsl2mA), Takes(wslOff), Refuses(-1, VYX_E_INVALID_VALUE, "Invalid value of SourceLevel property."),
        Refuses(wsl4mA + 1, VYX_E_INVALID_VALUE, "Invalid value of SourceLevel property.")}},
      {"ITqm16Channel", "BridgeTypeSetting", ModuleChannel(aitTqm16),
       SETTER(ITqm16Channel, BridgeTypeSetting, Tqm16BridgeType), true,
       Choice(wbtQuarterBridge, "Invalid BridgeTypeSetting: please select FullBridge, HalfBridge, or QuarterBridge.")},
      {"ITqm16Channel", "CouplingSetting", ModuleChannel(aitTqm16), SETTER(ITqm16Channel, CouplingSetting, Tqm16Coupling),
       true, Choice(wcAC, "Invalid CouplingSetting: please select either AC or DC.")},
      {"ITqm16Channel", "ExcitationVoltageSetting", ModuleChannel(aitTqm16),
       SETTER(ITqm16Channel, ExcitationVoltageSetting, Tqm16ExcitationVoltage), true,
       Choice(wev10V, "Invalid setting of ExcitationVoltage in Tqm16Channel.")},
      {"ITqm16Channel", "LPFModeSetting", ModuleChannel(aitTqm16), SETTER(ITqm16Channel, LPFModeSetting, Tqm16LPFMode),
       true, Choice(wlm1Khz, "Invalid setting of LPFMode: please select either Bypassed, 10Hz, or 1khz..")},
      {"ITqm16Channel", "InverterEnabledSetting", ModuleChannel(aitTqm16),
       SETTER(ITqm16Channel, InverterEnabledSetting, VARIANT_BOOL), true, Flag(1)},
      {"ITqm16Channel", "SSHEnabledSetting", ModuleChannel(aitTqm16),
       SETTER(ITqm16Channel, SSHEnabledSetting, VARIANT_BOOL), true, Flag(1)},
      {"ITqm16Channel", "OffsetVoltageSetting", ModuleChannel(aitTqm16),
       SETTER(ITqm16Channel, OffsetVoltageSetting, FLOAT), true, Clamped(-3, 3)},
      {"ITqm18Channel", "FilterLP", ModuleChannel(aitTqm18), SETTER(ITqm18Channel, FilterLP, Tqm18LPFfilterMode), true,
       Choice(tqm18fm8Pole, "Invalid value of FilterLP property")},
      {"ITqm18Channel", "FilterLPCutoff", ModuleChannel(aitTqm18),
       SETTER(ITqm18Channel, FilterLPCutoff, Tqm18LPFfilterCutoff), true,
       Choice(11, "Invalid value of FilterLPCutoff property.")},
      {"ITqm18Channel", "FilterHPCutoff", ModuleChannel(aitTqm18),
       SETTER(ITqm18Channel, FilterHPCutoff, Tqm18HPFfilterCutoff), true,
       Choice(tqm18fcDC, "Invalid value of FilterHPCutoff property.")},
      {"ITqm18Channel", "SourceLevel", ModuleChannel(aitTqm18), SETTER(ITqm18Channel, SourceLevel, Tqm18ICPCurrent),
       true, Choice(tqm18ICP4mA, "Invalid value of SourceLevel property.")},
      {"ITqm18Channel", "OverRangeEnable", ModuleChannel(aitTqm18),
       SETTER(ITqm18Channel, OverRangeEnable, Tqm18OverRangeEnable), true,
       Choice(tqm18OverRangeOn, "Invalid Over-Range property")},
      // the Tqm17 module's channels and detection setpoints
      {"ITqm17ChannelVoltage", "CouplingMode", Tqm17Voltage(),
       SETTER(ITqm17ChannelVoltage, CouplingMode, Tqm17CouplingMode), true,
       Choice(wcmDC, "Invalid coupling mode: Please select either AC, DC, or Off.")},
      {"ITqm17ChannelVoltage", "FilterType", Tqm17Voltage(), SETTER(ITqm17ChannelVoltage, FilterType, Tqm17FilterType),
       true, Choice(wft30Hz, "Invalid filter type: Please select either 30Hz, 20kHz, 100kHz, or Bypassed.")},
      {"ITqm17ChannelCounter",
       "Level",
       Tqm17Counter(),
       SETTER(ITqm17ChannelCounter, Level, FLOAT),
       true,
       {Takes(-12.5), Takes(12.5), Takes(0.1f),
        Refuses(std::nextafter(-12.5f, -13.0f), VYX_E_OUT_OF_RANGE, kTqm17LevelText),
        Refuses(std::nextafter(12.5f, 13.0f), VYX_E_OUT_OF_RANGE, kTqm17LevelText),
        Refuses(std::numeric_limits<Value>::quiet_NaN(), VYX_E_OUT_OF_RANGE, kTqm17LevelText)}},
      TQM17_COUNTER(DebounceTime, Tqm17DebounceTime, Choice(wdtNone, "Invalid debounce time setting.")),
      TQM17_COUNTER(DebounceEdgeDetection, DebounceEdgeDetection,
                    Choice(dedBeforeStable,
                           "Invalid debounce edge detection: Please select either before or after stable.")),
      TQM17_COUNTER(EdgeDetection, Tqm17EdgeDetection,
                    Choice(wedFallingEdge,
                           "Invalid Tqm17 edge detection: Please select either rising or falling edge.")),
      // "Unknown" is taken too (the options refuse it when sent).
      TQM17_COUNTER(CounterType, DeviceCounterType,
                    (std::vector<Outcome>{Takes(dctExpansion16bit), Takes(dctExpansion32bit), Takes(dctUnknown),
                                          Refuses(dctExpansion16bit - 1, VYX_E_INVALID_VALUE, kCounterTypeText),
                                          Refuses(dctExpansion32bit + 1, VYX_E_INVALID_VALUE, kCounterTypeText),
                                          Refuses(dctUnknown - 1, VYX_E_INVALID_VALUE, kCounterTypeText)})),
      TQM17_COUNTER(MappedChannel, Tqm17MappedChannel, Choice(15, "Invalid selection of mapped channel.")),
      TQM17_COUNTER(ChannelMode, Tqm17ChannelMode,
                    Choice(wcmEncoder, "Invalid channel mode: Please select from the enumeration Tqm17ChannelMode.")),
      TQM17_COUNTER(MappedChannelGatingEnabled, VARIANT_BOOL, Flag(1)),
      TQM17_COUNTER(TickSize, Tqm17TickSize, Choice(wts20000ns, "Invalid setting on tick size.")),
      TQM17_COUNTER(ClearOnRead, VARIANT_BOOL, Flag(1)),
      TQM17_COUNTER(LatchSignal, CounterLatchSignal,
                    Choice(clsStartofScan, "Invalid latch signal: please select either MappedChannel or StartofScan.")),
      TQM17_COUNTER(MappedChannelDecrementOn, VARIANT_BOOL, Flag(1)),
      TQM17_COUNTER(CounterInput, Tqm17CounterInput,
                    Choice(wciThisChannel,
                           "Invalid counter input: please select either MappedChannel or ThisChannel.")),
      TQM17_COUNTER(TimingInterval, Tqm17TimingInterval, Choice(wti1000Periods, "Invalid timing interval.")),
      TQM17_COUNTER(EncoderMode, Tqm17EncoderMode,
                    Choice(wemX4, "Invalid encoder mode: Please select either X1, X2, or X4.")),
      TQM17_COUNTER(ClearOnZ, VARIANT_BOOL, Flag(1)),
      TQM17_COUNTER(Rollover, VARIANT_BOOL, Flag(1)),
      // A byte put: its argument carries no value past either end.
      {"ITqm17ChannelDigitalOut", "WriteValue", Tqm17DigitalOut(), SETTER(ITqm17ChannelDigitalOut, WriteValue, BYTE),
       true, kAnyByte},
      {"IDetectionSetpoint", "DetectionType", Tqm17Setpoint(), SETTER(IDetectionSetpoint, DetectionType, DetectionType),
       true, Choice(dtDigitalEQ, "Invalid detection setpoint type.")},
      {"IDetectionSetpoint", "LowLimit", Tqm17Setpoint(), SETTER(IDetectionSetpoint, LowLimit, LONG), true,
       SetpointLimit("The setpoint's low limit is out of range (0 to 65535).")},
      {"IDetectionSetpoint", "HighLimit", Tqm17Setpoint(), SETTER(IDetectionSetpoint, HighLimit, LONG), true,
       SetpointLimit("The setpoint's high limit is out of range (0 to 65535).")},
      {"IDetectionSetpoint", "DetectionWord", Tqm17Setpoint(), SETTER(IDetectionSetpoint, DetectionWord, DetectionWord),
       true, Choice(dwHighWord, "A setpoint's detection word must be set to either low or high.")},
      {"IDetectionSetpoint", "UpdateDigitalOnDetections", Tqm17Setpoint(),
       SETTER(IDetectionSetpoint, UpdateDigitalOnDetections, VARIANT_BOOL), true, Flag(1)},
      {"IDetectionSetpoint", "DigitalMask", Tqm17Setpoint(), SETTER(IDetectionSetpoint, DigitalMask, BYTE), true,
       kAnyByte},
      {"IDetectionSetpoint", "DigitalOutput", Tqm17Setpoint(), SETTER(IDetectionSetpoint, DigitalOutput, BYTE), true,
       kAnyByte},
      {"IDetectionSetpoint", "DigitalComparator", Tqm17Setpoint(),
       SETTER(IDetectionSetpoint, DigitalComparator, BYTE), true, kAnyByte},
      // The file carries the channel's SourceLevel, which loads into this too.
      {"ITqm18Channel", "ICPcurrentSource", ModuleChannel(aitTqm18), SETTER(ITqm18Channel, ICPcurrentSource, LONG),
       false, kAnyInteger},
      // the data store
      {"IDataStore",
       "BufferMode",
       DataStore(),
       SETTER(IDataStore, BufferMode, DataBufferMode),
       true,
       {Takes(dbmDriver), Takes(dbmDevice), Takes(dbmDataStore),
        Refuses(-1, VYX_E_INVALID_VALUE, "The buffer mode specified is invalid."),
        Refuses(3, VYX_E_INVALID_VALUE, "The buffer mode specified is invalid.")}},
      {"IDataStore", "WriteDataToFile", DataStore(), SETTER(IDataStore, WriteDataToFile, VARIANT_BOOL), true, Flag(-1)},
      {"IDataStore", "PeekNewest", DataStore(), SETTER(IDataStore, PeekNewest, VARIANT_BOOL), true, Flag(-1)},
      {"IDataStore", "IgnoreBufferOverruns", DataStore(), SETTER(IDataStore, IgnoreBufferOverruns, VARIANT_BOOL),
       true, Flag(-1)},
      {"IDataStore", "SendDataWithEvent", DataStore(), SETTER(IDataStore, SendDataWithEvent, VARIANT_BOOL), false,
       Flag(-1)},
      {"IDataStore",
       "DataEventBlockSize",
       DataStore(),
       SETTER(IDataStore, DataEventBlockSize, LONG),
       false,
       {Takes(1), Takes(kLongMax), Refuses(0, VYX_E_OUT_OF_RANGE, "DataEventBlockSize must be > 0."),
        Refuses(kLongMin, VYX_E_OUT_OF_RANGE, "DataEventBlockSize must be > 0.")}},
      {"IDataStore",
       "DataOrientation",
       DataStore(),
       SETTER(IDataStore, DataOrientation, DataOrientation),
       false,
       {Takes(doByChannel), Takes(doByScan),
        Refuses(-1, VYX_E_INVALID_VALUE, "The specified DataOrientation is invalid: must be doByScan or doByChannel."),
        Refuses(2, VYX_E_INVALID_VALUE, "The specified DataOrientation is invalid: must be doByScan or doByChannel.")}},
  };
  // Every digital-pattern condition, start and stop.
  const auto pattern = [&](Place place, PutFn putPattern, GetFn getPattern, PutFn putMask, GetFn getMask) {
    rows.push_back({"Pattern", "Pattern", place, std::move(putPattern), std::move(getPattern), true, kAnyInteger});
    rows.push_back({"Pattern", "Mask", place, std::move(putMask), std::move(getMask), true, kAnyInteger});
  };
#define PATTERN(I, place) pattern(place, SETTER(I, Pattern, LONG), SETTER(I, Mask, LONG))
  PATTERN(IStartDigitalPatternEQ, StartOf(PortOf(diotDirectP2, dbaP2Address0, 1), sttDigitalPatternEQ));
  PATTERN(IStartDigitalPatternNE, StartOf(PortOf(diotDirectP2, dbaP2Address0, 1), sttDigitalPatternNE));
  PATTERN(IStartDigitalPatternGT, StartOf(PortOf(diotDirectP2, dbaP2Address0, 1), sttDigitalPatternGT));
  PATTERN(IStartDigitalPatternLT, StartOf(PortOf(diotDirectP2, dbaP2Address0, 1), sttDigitalPatternLT));
  PATTERN(IStopDigitalPatternEQ, StopOf(PortOf(diotDirectP2, dbaP2Address0, 1), sptDigitalPatternEQ));
  PATTERN(IStopDigitalPatternNE, StopOf(PortOf(diotDirectP2, dbaP2Address0, 1), sptDigitalPatternNE));
  PATTERN(IStopDigitalPatternGT, StopOf(PortOf(diotDirectP2, dbaP2Address0, 1), sptDigitalPatternGT));
  PATTERN(IStopDigitalPatternLT, StopOf(PortOf(diotDirectP2, dbaP2Address0, 1), sptDigitalPatternLT));
#undef PATTERN
  return rows;
}
#undef CARD_SETTER
#undef BRIDGE
#undef TQM17_COUNTER

// The setters whose values are no number of their own, each with where its
// saving is tested: the table above cannot give them ends.
struct OtherSetter {
  const char* declaredIn;
  const char* setter;
  const char* why;
};
const OtherSetter kOtherSetters[] = {
    {"IConfig", "SelectedStart", "a reference: saved as the owner's indices (the acquisition round-trip tests)"},
    {"IConfig", "SelectedStop", "a reference: saved as the owner's indices (the acquisition round-trip tests)"},
    {"IConfig", "ScanRate", "its bounds come from the devices of the scan list (the configuration tests)"},
    {"IConfig", "SimulatedDataType", "not saved; checked by the configuration tests"},
    {"IConfig", "SimulatedDataRange", "not saved; checked by the configuration tests"},
    {"IConfig", "SimulatedDataFreq", "not saved; checked by the configuration tests"},
    {"IDigitalIOVirtual", "BaseAddress", "a place the device offers (the place tests)"},
    {"IDigitalIOVirtual", "ModulePosition", "a place the device offers (the place tests)"},
    {"IAnalogInputVirtual", "BaseChannel", "a place the device offers (the place tests)"},
    {"IAnalogInputVirtual", "ModulePosition", "a place the device offers (the place tests)"},
    {"IAnalogOutputVirtual", "BaseChannel", "a place the device offers (the place tests)"},
    {"IAnalogOutputVirtual", "ModulePosition", "a place the device offers (the place tests)"},
    {"ITimerOutput", "TimerPosition", "a place the device offers (the place tests)"},
    {"IScannable", "UnitsLabel", "a text: saved with the channel (the acquisition round-trip tests)"},
    {"IInputChannel", "SelectedRange", "a reference to one of the channel's ranges: saved as its index (the range tests)"},
    {"IVyxBase", "Name", "a text: every object's name, saved with it (the naming and round-trip tests)"},
    {"IAvailableBaseChannels", "AnalogIOType", "a filter of what the catalogue lists: in no file (the place tests)"},
    {"IAvailableBaseAddresses", "DigitalIOType", "a filter of what the catalogue lists: in no file (the place tests)"},
    {"IAvailableCounterPositions", "CounterType", "a filter of what the catalogue lists: in no file (the place tests)"},
    {"IRanges", "AutoRange", "picks one of the channel's ranges from four arguments (the range tests)"},
    {"IDataStore", "DataFileName", "a text: the data file's name (the acquisition round-trip tests)"},
    {"IVyxSystem", "HighSecurityEnabled", "the system object's own: in no acquisition's file (the system tests)"},
    {"ITqm18", "ICPsourceControl",
     "sent to the unit at once: its sending, saving and loading are the Tremolux module tests'"},
};

// ---- the setters the headers declare ----

struct Declared {
  std::string in;
  std::string setter;
  bool operator<(const Declared& other) const { return std::tie(in, setter) < std::tie(other.in, other.setter); }
};

// Every put_ of the contract's headers, by the struct that declares it; the
// model's internal interfaces (named with a leading underscore) aside.
std::set<Declared> DeclaredSetters() {
  std::set<Declared> found;
  const std::regex structLine(R"(^\s*struct\s+(\w+)\s*:)");
  const std::regex putLine(R"(virtual\s+HRESULT\s+put_(\w+)\s*\()");
  for (const auto& entry : std::filesystem::directory_iterator(QUENDO_CONTRACT_DIR)) {
    const std::filesystem::path& header = entry.path();
    if (header.extension() != ".h") continue;
    std::ifstream in(header);
    EXPECT_TRUE(in) << header;
    std::string line, current;
    std::smatch match;
    while (std::getline(in, line)) {
      if (std::regex_search(line, match, structLine))
        current = match[1];
      else if (std::regex_search(line, match, putLine) && !current.empty() && current.front() != '_')
        found.insert({current, match[1]});
    }
  }
  return found;
}

class SetterRoundTripTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&fresh_)), S_OK);
  }
  void TearDown() override {
    if (fresh_) fresh_->Close();
    fresh_.Release();
    RoadAcquisitionTest::TearDown();
  }

  // Saves acquisition `index` of the system, loads it into the fresh system
  // object, and checks the loaded value and the loaded file's text.
  void CheckRoundTrip(const SetterRow& row, LONG index, Value expected) {
    const std::filesystem::path file = folder_ / "setter.xml";
    const std::filesystem::path again = folder_ / "again.xml";
    ASSERT_EQ(system_->SaveAcq(index, CComBSTR::FromUtf8(file.string())), S_OK) << TakeErrorText();
    CComPtr<IAcq> loaded;
    ASSERT_EQ(fresh_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), S_OK) << TakeErrorText();
    ++loads_;
    const CComPtr<IUnknown> object = row.place.find(loaded);
    ASSERT_TRUE(object) << "found again";
    Value read = -12345;
    ASSERT_EQ(row.get(object, &read), S_OK) << TakeErrorText();
    EXPECT_EQ(read, expected) << "loaded";
    LONG count = 0;
    ASSERT_EQ(fresh_->get_Count(&count), S_OK);
    ASSERT_EQ(fresh_->SaveAcq(count, CComBSTR::FromUtf8(again.string())), S_OK) << TakeErrorText();
    EXPECT_EQ(SavedAcquisitionText(again), SavedAcquisitionText(file)) << "saved again";
    ASSERT_EQ(fresh_->RemoveByIndex(count), S_OK);
  }

  CComPtr<IVyxSystem> fresh_;
  int loads_ = 0;
};

// The table holds every setter the headers declare, and nothing they do not.
TEST_F(SetterRoundTripTest, TheTableHoldsEverySetterTheContractDeclares) {
  const std::set<Declared> declared = DeclaredSetters();
  std::set<Declared> listed;
  for (const SetterRow& row : Rows()) listed.insert({row.declaredIn, row.setter});
  for (const OtherSetter& other : kOtherSetters) listed.insert({other.declaredIn, other.setter});
  for (const Declared& d : declared)
    EXPECT_TRUE(listed.contains(d)) << d.in << "::put_" << d.setter << " is not in the table";
  for (const Declared& d : listed)
    EXPECT_TRUE(declared.contains(d)) << d.in << "::put_" << d.setter << " is declared nowhere";
  EXPECT_GE(declared.size(), 170u);
  std::cout << "[ figures  ] " << listed.size() << " setters listed, of " << declared.size() << " declared\n";
}

TEST_F(SetterRoundTripTest, EveryValueASetterTakesSavesAndLoadsBackAndWhatItRefusesCarriesItsText) {
  int values = 0, refusals = 0;
  for (const SetterRow& row : Rows()) {
    SCOPED_TRACE(std::string(row.declaredIn) + "::put_" + row.setter + " of " + row.place.what);
    CComPtr<IAcq> acq;
    ASSERT_EQ(system_->Add(&acq), S_OK);
    LONG index = 0;
    ASSERT_EQ(system_->get_Count(&index), S_OK);
    row.place.build(acq);
    const CComPtr<IUnknown> object = row.place.find(acq);
    ASSERT_TRUE(object) << "the object is there";
    for (const Outcome& outcome : row.outcomes) {
      SCOPED_TRACE("value " + std::to_string(outcome.value));
      Value before = 0;
      ASSERT_EQ(row.get(object, &before), S_OK);
      SetErrorInfo(0, nullptr);
      const HRESULT hr = row.put(object, outcome.value);
      ASSERT_EQ(hr, outcome.code) << acquisition_test::TakeErrorText();
      Value stored = -12345;
      ASSERT_EQ(row.get(object, &stored), S_OK);
      if (outcome.code != S_OK) {
        const std::string text = acquisition_test::TakeErrorText();
        if (outcome.text)
          EXPECT_EQ(text, outcome.text);
        else
          EXPECT_FALSE(text.empty()) << "the refusal carries a text";
        EXPECT_EQ(stored, before) << "a refusal changes nothing";
        ++refusals;
        continue;
      }
      const Value expected = outcome.stored.value_or(outcome.value);
      EXPECT_EQ(stored, expected) << "stored";
      ++values;
      if (row.saved) CheckRoundTrip(row, index, expected);
    }
    ASSERT_EQ(system_->RemoveByIndex(index), S_OK);
  }
  std::cout << "[ figures  ] " << Rows().size() << " rows, " << values << " values taken (" << loads_
            << " saved and loaded back in a fresh system object), " << refusals << " refusals with their text\n";
}

// A condition parameter's name is its condition's: a client cannot change
// it through IVyxBase, and the file still names the parameter as the
// condition does, so it loads.
TEST_F(SetterRoundTripTest, AParametersNameIsReadOnlyAndTheFileLoads) {
  const Place place = ScanCountParameter();
  const CComPtr<IUnknown> parameter = place.find(acq_);
  ASSERT_TRUE(parameter);
  const CComPtr<IVyxBase> base = As<IVyxBase>(parameter);
  ASSERT_TRUE(base);
  EXPECT_EQ(base->put_Name(CComBSTR::FromUtf8("Renamed")), VYX_E_NOT_SUPPORTED);
  EXPECT_EQ(acquisition_test::TakeErrorText(), "A parameter's Name is read-only: it names its condition's property.");
  EXPECT_EQ(acquisition_test::NameOf(base), "ScanCount");
  const std::filesystem::path file = folder_ / "named.xml";
  ASSERT_EQ(system_->SaveAcq(1, CComBSTR::FromUtf8(file.string())), S_OK) << TakeErrorText();
  CComPtr<IAcq> loaded;
  ASSERT_EQ(fresh_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), S_OK) << TakeErrorText();
}

// An earlier version wrote every parameter value as a 32-bit real: such a
// count loads as the real it reads as, and the highest count, which read as
// one above it, loads as the highest count.
TEST_F(SetterRoundTripTest, AParameterValueAnEarlierVersionWroteAsARealLoads) {
  const std::filesystem::path file = folder_ / "earlier.xml";
  ASSERT_EQ(system_->SaveAcq(1, CComBSTR::FromUtf8(file.string())), S_OK) << TakeErrorText();
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  const std::string written = "<Parameter Name=\"ScanCount\" Value=\"100\"";
  const std::size_t at = text.find(written);
  ASSERT_NE(at, std::string::npos);
  const struct {
    const char* value;
    LONG loaded;
  } cases[] = {{"2.1474836E+09", std::numeric_limits<LONG>::max()},
               {"1.2345679E+08", 123456792},
               {"100.0", 100},
               {"2147483647", std::numeric_limits<LONG>::max()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string earlier = text;
    earlier.replace(at, written.size(), std::string("<Parameter Name=\"ScanCount\" Value=\"") + c.value + "\"");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << earlier;
    CComPtr<IAcq> loaded;
    ASSERT_EQ(fresh_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), S_OK) << TakeErrorText();
    CComPtr<IConfig> config;
    ASSERT_EQ(loaded->get_Config(&config), S_OK);
    LONG scans = 0;
    ASSERT_EQ(config->get_ScanCount(&scans), S_OK);
    EXPECT_EQ(scans, c.loaded);
    LONG count = 0;
    ASSERT_EQ(fresh_->get_Count(&count), S_OK);
    ASSERT_EQ(fresh_->RemoveByIndex(count), S_OK);
  }
  // A fraction, or a count beyond 32 bits, is none this system wrote.
  for (const char* never : {"2.5", "4294967296", "-2147483649"}) {
    SCOPED_TRACE(never);
    std::string wrong = text;
    wrong.replace(at, written.size(), std::string("<Parameter Name=\"ScanCount\" Value=\"") + never + "\"");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << wrong;
    CComPtr<IAcq> loaded;
    EXPECT_NE(fresh_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded), S_OK);
    EXPECT_NE(acquisition_test::TakeErrorText().find("Value=\""), std::string::npos);
  }
}

}  // namespace
}  // namespace devices_test
