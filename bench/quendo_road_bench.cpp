// The whole road at the simulated board's best: an acquisition built from the
// model's objects (system, acquisition, the Ostrane/2000 PCI board, its
// analog inputs in the scan list, a scan-count stop and an immediate start),
// armed and run through libvorq, the OSTRNE2K driver and the simulated board
// with the board's (hardware) time running kTimeScale times faster than real
// time (or as QUENDO_ROAD_TIME_SCALE says): the board scans at that multiple
// of its top rate and its interrupts wake the driver, while the driver, the
// library and the model poll and wait in real time, as beside a real board.
// A board that owes more than the road carries waits for the driver between
// its interrupts, so the road then sets the pace.
//
// Cases: 8 channels (eight direct inputs), 64 and 256 channels (four and
// sixteen Pxm80 cards of 16 channels on the board's inputs) and 60
// thermocouple channels (four Pxm19 cards on the board's last four inputs,
// each with its cold-junction sensor and fourteen type J inputs listed, zero
// compensation on: 72 hardware readings a scan, every group converted by the
// library), each with the
// scans fetched into memory as they arrive (FetchData) and with the data
// store writing its data file.
//
// Besides scans/s, samples/s and the process's CPU time per sample, every
// case reports the simulated board's own CPU time per sample, measured on
// its own (a lone board scanning the same number of channels into a ring),
// and what is left of the process's CPU time without it: the product's
// cost. With it the process's context switches per million samples: the
// host's scheduling of the road's threads, whose price per hand-off on this
// machine the hand-off case gives. Then the machine's plain int16-to-float
// loop (one core, a big buffer, scale and offset) and, timed in turns with
// it on a block of the same size through the case's expansions: each
// expansion converting its own columns ("columns"), the device's one-pass
// conversion of a steady run's pass ("convert": its plan read again
// whenever it is old, as the transfer thread does) and that straight into a
// device data buffer ("step"), each as a rate and as a share of the plain
// loop; "pass_us" is what reading the channels' scaling for a plan costs.
//
// Every case first makes one run that is not measured: it sizes the
// buffers and the allocator's kept blocks, as the runs of a steady
// acquisition find them.
//
// A last case runs in real time at the board's top rate and reports how
// long a scan takes from the board making it (its pacer tick, on the
// board's own clock) to the client's FetchData returning it.
//
// The sustained cases run for QUENDO_ROAD_SUSTAINED_SECONDS (60) with the
// board at its top rate and its time QUENDO_ROAD_SUSTAINED_SCALE (the
// kTimeScale of the other cases) times real time, every buffer bounded
// (the device's to kRunSamples, the library's cycling transfer buffer to
// what the model asks for it), overruns not ignored when fetching: such a
// run completes only when the road keeps up with the board all along. A
// data file that would not fit in the machine's folder is refused.
// What bounds the scale: the driver's ring holds 131,072 samples and its
// step gives up when the scans of two steps exceed it. With the 10-ms step
// alone the board may make at most 6.55 M samples/s, 32.8 times its top
// rate of 200,000; the ring's interrupt at every eighth wakes the step
// after 16,384 samples, so a run holds while each step comes within
// 114,688 samples of the one before (5.7 ms at x100 and 8 channels, 0.57 ms
// at x1000). The simulated board waits for the driver while its interrupt
// is masked, so here the road's own pace is the bound: beyond it the
// library's or the device's buffer fills and the run ends with the full
// buffer as the device's error. The device's buffer holds at most 5 M
// floats, 0.25 s of the board at x100: a client that fetches into memory
// and stalls longer than that (a loaded machine) loses the run the same way.
//
// "o3" says whether the build was an -O3 one (QUENDO_O3), the flags the
// figures are meant for; the road and the plain loop share the build's flags.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "com/safe_array.h"
#include "data/device_data_buffer.h"
#include "devices/run/block_conversion.h"
#include "kernel/clock.h"
#include "kernel/service.h"
#include "module/server.h"
#include "road_machine.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/errors.h"
#include "quendo/expansions.h"
#include "quendo/system.h"
#include "registry/database.h"
#include "road_simulator_alone.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "vorq/vorq.h"

namespace {

using road_bench::Apartment;
using road_bench::ErrorText;
using road_bench::ProcessCpuNs;
using road_bench::ProcessSwitches;
using road_bench::SimulatedMachine;

// The board's time per real time: it owes 200 M samples/s, more than the
// road carries, so the road sets the pace (the board's interrupts wait for
// the driver); QUENDO_ROAD_TIME_SCALE 50 runs it at 10 M samples/s instead.
constexpr double kTimeScale = 1000.0;
// The transfer thread's pass: at the top rates 2 ms keeps each pass's
// blocks within the caches.
constexpr LONG kIdleIntervalMs = 2;
constexpr std::int64_t kRunSamples = 1 << 22;  // one acquisition: 4 M samples, within the largest device buffer
// The conversion measurements: 1 M samples, one transfer-thread pass of
// 10 ms at 100 M samples/s.
constexpr std::size_t kBlockSamples = 1 << 20;
constexpr auto kRunBound = std::chrono::seconds(120);  // besides the sustained cases' own length
// The latency case: half a second of scans at the top rate, in real time.
constexpr double kLatencySeconds = 0.5;
constexpr LONG kLatencyChannels = 8;
constexpr double kSustainedSeconds = 60;

// The knobs, to see what sets the pace (the data store's blocks: QUENDO_ROAD_EVENT_BLOCK,
// 0 its default): kTimeScale, or what QUENDO_ROAD_TIME_SCALE says.
double TimeScaleSetting() {
  const char* text = std::getenv("QUENDO_ROAD_TIME_SCALE");
  const double scale = text ? std::atof(text) : 0.0;
  return scale > 0 ? scale : kTimeScale;
}

// kIdleIntervalMs, or what QUENDO_ROAD_IDLE_MS says.
LONG IdleIntervalSetting() {
  const char* text = std::getenv("QUENDO_ROAD_IDLE_MS");
  const int ms = text ? std::atoi(text) : -1;
  return ms >= 0 ? static_cast<LONG>(ms) : kIdleIntervalMs;
}

// The sustained cases' board time per real time and their length in real seconds.
double SustainedScaleSetting() {
  const char* text = std::getenv("QUENDO_ROAD_SUSTAINED_SCALE");
  const double scale = text ? std::atof(text) : 0.0;
  return scale > 0 ? scale : kTimeScale;
}
double SustainedSecondsSetting() {
  const char* text = std::getenv("QUENDO_ROAD_SUSTAINED_SECONDS");
  const double seconds = text ? std::atof(text) : 0.0;
  return seconds > 0 ? seconds : kSustainedSeconds;
}

// The data store's block size in scans: its default, or what QUENDO_ROAD_EVENT_BLOCK says.
LONG EventBlockSetting() {
  const char* text = std::getenv("QUENDO_ROAD_EVENT_BLOCK");
  const int scans = text ? std::atoi(text) : 0;
  return scans > 0 ? static_cast<LONG>(scans) : 0;
}

// Raw samples as a board gives them: a slow ramp over the code range.
std::vector<std::int16_t> RawBlock(std::size_t samples) {
  std::vector<std::int16_t> raw(samples);
  for (std::size_t i = 0; i < samples; ++i) raw[i] = static_cast<std::int16_t>((i * 7) & 0xFFFF);
  return raw;
}

// Speeds up the simulated hardware's time alone; restores real time however
// the benchmark ends.
class TimeScale {
 public:
  explicit TimeScale(double scale) { kernel::SetHardwareTimeFactor(scale); }
  ~TimeScale() { kernel::SetHardwareTimeFactor(1.0); }
  TimeScale(const TimeScale&) = delete;
  TimeScale& operator=(const TimeScale&) = delete;
};

// The thermocouple case's cards: four Pxm19s on base channels 12 to 15.
constexpr LONG kThermocoupleCards = 4;
constexpr LONG kThermocoupleChannels = 15;  // the sensor and inputs 2 to 15
constexpr LONG kFirstThermocoupleBase = 12;

struct RoadCase {
  LONG channels;            // 8, 64, 256 or the thermocouple cards' 60
  bool toFile;              // the data store writes the data file; else FetchData as the scans arrive
  bool thermocouples = false;  // Pxm19 cards instead of direct inputs or Pxm80 cards
  LONG scans = 0;           // 0: kRunSamples' worth
  bool latency = false;     // time each scan from its making to FetchData returning it
  double seconds = 0;       // a sustained run's expected length: added to kRunBound
};

// The simulated board's cards: none on its inputs (the default machine's
// would stand on the Pxm80 cases' base channels and read their own values),
// or the thermocouple case's Pxm19s with the junction at 25 degC and the
// inputs spread over 0 .. 390 degC.
std::string FitSimulatedCards(bool thermocouples) {
  if (sim::Ostrane2000Board* board = road_bench::RunningOstrane2000()) {
    for (unsigned base = 0; base < 16; ++base) board->removeCard(base);
    if (!thermocouples) return "";
    for (LONG card = 0; card < kThermocoupleCards; ++card) {
      std::vector<sim::CardInputDescription> inputs;
      for (unsigned channel = 2; channel < 16; ++channel)
        inputs.push_back({channel, {{"celsius", std::to_string(30 * (channel - 2))}}});
      board->fitCard({"Pxm19", static_cast<unsigned>(kFirstThermocoupleBase + card), {{"coldJunction", "25"}}, inputs});
    }
    return "";
  }
  return "no Ostrane/2000 board in the machine";
}

// One acquisition on the board, built through the model's interfaces.
class Road {
 public:
  Road(const RoadCase& c, const std::filesystem::path& folder) : case_(c), file_(folder / "road.bin") {
    error_ = Build();
  }
  ~Road() {
    if (acq_) acq_->Abort();
    if (device_) device_->put_ManualLock(VARIANT_FALSE);
    inputs_.clear();
    device_.Release();
    config_.Release();
    store_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    SetErrorInfo(0, nullptr);
  }
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;

  const std::string& error() const { return error_; }
  LONG scansPerRun() const { return scans_; }
  FLOAT scanRate() const { return rate_; }
  // Seconds from the board making a scan to FetchData returning it: the
  // mean and the largest over the last run's fetches (the newest scan of each).
  double meanLatency() const { return latencies_ == 0 ? 0 : latencySum_ / latencies_; }
  double largestLatency() const { return latencyMax_; }

  // Arms, runs to the scan count and takes every scan; "" or what failed.
  std::string Run() {
    std::error_code ignored;
    std::filesystem::remove(Descriptor(), ignored);  // the last run's: a new one marks the end
    // The last run's device lets go of the board just after the run ends.
    const auto deadline = std::chrono::steady_clock::now() + RunBound();
    HRESULT armed = acq_->Arm();
    while (armed == VYX_E_ARMED && std::chrono::steady_clock::now() < deadline) {
      SetErrorInfo(0, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      armed = acq_->Arm();
    }
    if (armed != S_OK) return ErrorText("Arm failed");
    latencySum_ = 0;
    latencyMax_ = 0;
    latencies_ = 0;
    const std::string taken = case_.toFile ? AwaitFile() : FetchAsTheyArrive();
    if (!taken.empty()) return taken;
    AcqCompletionStatus status = acsPending;
    acq_->get_CompletionStatus(&status);
    return status == acsComplete ? "" : "the run ended with completion status " + std::to_string(status);
  }

  // The device's expansions in scan-list order, for the conversion measurements.
  std::vector<CComPtr<IExpansion>> Expansions() const {
    std::vector<CComPtr<IExpansion>> all;
    for (const CComPtr<IAnalogInput>& input : inputs_) all.push_back(input.As<IExpansion>());
    return all;
  }

 private:
  std::string Build() {
    if (quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)) != S_OK) return "no system";
    if (system_->Add(&acq_) != S_OK) return ErrorText("no acquisition");
    CComPtr<IDevices> devices;
    if (acq_->get_Devices(&devices) != S_OK) return "no devices";
    if (devices->Add(dtOstrane2000, com::MissingArgument(), &device_) != S_OK) return ErrorText("no board");
    CComPtr<IAnalogInputs> inputs;
    if (device_->get_AnalogInputs(&inputs) != S_OK) return "no analog inputs";
    if (std::string problem = FitSimulatedCards(case_.thermocouples); !problem.empty()) return problem;
    if (case_.thermocouples) {
      const std::string problem = BuildThermocouples(inputs);
      return problem.empty() ? BuildRun() : problem;
    }
    // Direct inputs, or 16-channel Pxm80 cards on the board's first inputs.
    const bool cards = case_.channels > 16;
    const LONG expansions = cards ? case_.channels / 16 : case_.channels;
    for (LONG i = 0; i < expansions; ++i) {
      CComPtr<IAnalogInput> input;
      const auto base = static_cast<DeviceBaseChannel>(dbcVyxChannel0 + i);
      if (inputs->Add(cards ? aitPxm80 : aitDirect, base, com::MissingArgument(), &input) != S_OK) {
        return ErrorText("an input was refused");
      }
      CComPtr<IExpansion> expansion = input.As<IExpansion>();
      if (!expansion || expansion->AddToScanList() != S_OK) return ErrorText("AddToScanList failed");
      inputs_.push_back(input);
    }
    return BuildRun();
  }

  std::string BuildThermocouples(IAnalogInputs* inputs) {
    for (LONG i = 0; i < kThermocoupleCards; ++i) {
      CComPtr<IAnalogInput> input;
      const auto base = static_cast<DeviceBaseChannel>(kFirstThermocoupleBase + i);
      if (inputs->Add(aitPxm19, base, com::MissingArgument(), &input) != S_OK) return ErrorText("a card was refused");
      CComPtr<IExpansion> expansion = input.As<IExpansion>();
      if (!expansion || expansion->AddToScanList() != S_OK) return ErrorText("AddToScanList failed");
      inputs_.push_back(input);
    }
    return "";
  }

  // The run's rate, counts, start and stop, buffer and data file.
  std::string BuildRun() {
    if (acq_->get_Config(&config_) != S_OK || acq_->get_DataStore(&store_) != S_OK) return "no config or store";
    FLOAT top = 0;
    if (config_->get_MaxScanRate(&top) != S_OK || config_->put_ScanRate(top) != S_OK) return ErrorText("scan rate");
    if (config_->get_ScanRate(&rate_) != S_OK) return ErrorText("scan rate");
    scans_ = case_.scans > 0 ? case_.scans : static_cast<LONG>(kRunSamples / case_.channels);
    if (config_->put_ScanCount(scans_) != S_OK) return ErrorText("scan count");
    CComPtr<IStarts> starts;
    CComPtr<IStart> start;
    CComPtr<IStops> stops;
    CComPtr<IStop> stop;
    if (acq_->get_Starts(&starts) != S_OK || starts->get_ItemByType(sttImmediate, &start) != S_OK ||
        start->UseAsAcqStart() != S_OK || acq_->get_Stops(&stops) != S_OK ||
        stops->get_ItemByType(sptScanCount, &stop) != S_OK || stop->UseAsAcqStop() != S_OK) {
      return ErrorText("start or stop");
    }
    if (device_->put_IdleInterval(IdleIntervalSetting()) != S_OK) return ErrorText("idle interval");
    if (EventBlockSetting() > 0 && store_->put_DataEventBlockSize(EventBlockSetting()) != S_OK) {
      return ErrorText("event block size");
    }
    // Opened now and held (loading the board's FPGA takes a while); the runs
    // then only arm it.
    if (device_->put_ManualLock(VARIANT_TRUE) != S_OK) return ErrorText("the board did not open");
    // Room in the device's buffer for the whole run: the sizes the model
    // picks follow the scan rate, which the board's time makes kTimeScale
    // times higher.
    if (device_->put_BufferSize(static_cast<LONG>(kRunSamples)) != S_OK) return ErrorText("buffer size");
    // Nobody reads the scans of a run to file: the newest win for that reader.
    if (case_.toFile &&
        (store_->put_WriteDataToFile(VARIANT_TRUE) != S_OK || store_->put_IgnoreBufferOverruns(VARIANT_TRUE) != S_OK ||
         store_->put_DataFileName(CComBSTR::FromUtf8(file_.string())) != S_OK)) {
      return ErrorText("data file");
    }
    return "";
  }

  std::chrono::steady_clock::duration RunBound() const {
    return kRunBound + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(case_.seconds));
  }

  std::filesystem::path Descriptor() const {
    std::filesystem::path descriptor = file_;
    return descriptor.replace_extension(".dsc");
  }

  // How the run ended, for a failed case.
  std::string EndText() {
    AcqCompletionStatus status = acsPending;
    acq_->get_CompletionStatus(&status);
    HRESULT error = S_OK;
    if (CComPtr<_IIntDevice> inner = device_.As<_IIntDevice>()) inner->get_InternalError(&error);
    char text[80];
    std::snprintf(text, sizeof text, " (completion %d, device error 0x%08X)", static_cast<int>(status),
                  static_cast<unsigned>(error));
    return text;
  }

  // Finished and idle again: ready for the next arm.
  bool Ended() {
    AcqCompletionStatus status = acsPending;
    AcqState state = asTransferring;
    BOOL active = TRUE;
    return acq_->get_CompletionStatus(&status) == S_OK && status != acsPending && acq_->get_AcqState(&state) == S_OK &&
           state == asIdle && acq_->get_Active(&active) == S_OK && !active;
  }

  std::string FetchAsTheyArrive() {
    const auto deadline = std::chrono::steady_clock::now() + RunBound();
    LONG taken = 0;
    double sum = 0;
    while (taken < scans_) {
      if (std::chrono::steady_clock::now() > deadline) return "the run did not end in time";
      DOUBLE available = 0;
      store_->get_AvailableScans(&available);
      if (available < 1) {
        if (Ended() && taken < scans_) {
          store_->get_AvailableScans(&available);
          if (available < 1) return "the run ended after " + std::to_string(taken) + " scans" + EndText();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(case_.latency ? 100 : 500));
        continue;
      }
      com::SafeArray data;
      LONG returned = 0;
      if (store_->FetchData(&data, CComVariant(LONG{0}), &returned) != S_OK) return ErrorText("FetchData failed");
      const auto values = data.Access<float>();
      if (values.size() != static_cast<std::size_t>(returned) * static_cast<std::size_t>(case_.channels)) {
        return "FetchData returned a short array";
      }
      sum += values[0];
      taken += returned;
      if (case_.latency) {
        // The newest scan returned, dated by the board's own clock; read
        // after the fetch on the same clock, so never in the future.
        const std::int64_t now = kernel::HardwareTimeTicks();
        const std::optional<std::int64_t> made = board_ ? board_->scanMadeAt(static_cast<std::uint64_t>(taken))
                                                        : std::nullopt;
        if (!made) return "the board has no time for scan " + std::to_string(taken);
        const double latency =
            std::chrono::duration<double>(kernel::HardwareToRealDuration(now - *made)).count();
        latencySum_ += latency;
        latencyMax_ = std::max(latencyMax_, latency);
        ++latencies_;
      }
    }
    benchmark::DoNotOptimize(sum);
    if (taken != scans_) return "more scans than the scan count";
    while (!Ended()) {
      if (std::chrono::steady_clock::now() > deadline) return "the run did not end in time";
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return "";
  }

  std::string AwaitFile() {
    const auto deadline = std::chrono::steady_clock::now() + RunBound();
    const auto bytes = static_cast<std::uintmax_t>(scans_) * static_cast<std::uintmax_t>(case_.channels) * 4;
    const std::filesystem::path descriptor = Descriptor();
    // The descriptor follows the last block once the run has ended.
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code ignored;
      if (Ended() && std::filesystem::exists(descriptor, ignored)) {
        const std::uintmax_t size = std::filesystem::file_size(file_, ignored);
        return size == bytes ? "" : "the data file holds " + std::to_string(size) + " bytes" + EndText();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "the data file was not finished in time";
  }

  RoadCase case_;
  std::filesystem::path file_;
  std::string error_;
  LONG scans_ = 0;
  FLOAT rate_ = 0;
  // The board whose clock dates the scans (the immediate start makes the
  // run's scans the board's from its start).
  sim::Ostrane2000Board* board_ = road_bench::RunningOstrane2000();
  double latencySum_ = 0;
  double latencyMax_ = 0;
  std::int64_t latencies_ = 0;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevice> device_;
  CComPtr<IConfig> config_;
  CComPtr<IDataStore> store_;
  std::vector<CComPtr<IAnalogInput>> inputs_;
};

struct ConversionRates {
  double plain = 0;    // samples/s of the plain loop, measured alongside
  double columns = 0;  // each expansion converting its own columns (ConvertScans), as the device did before
  double convert = 0;  // the device's one-pass conversion from the expansions' tables
  double step = 0;     // the same straight into a device data buffer, as the device does it
  double passUs = 0;   // what planning costs whatever the block's size: reading the channels' scaling
};

// The plain loop over one block: raw x scale + offset.
void PlainConvert(const std::vector<std::int16_t>& raw, std::vector<float>& out) {
  float scale = 10.0f / 32767;
  float offset = 0.25f;
  benchmark::DoNotOptimize(scale);
  benchmark::DoNotOptimize(offset);
  const std::int16_t* in = raw.data();
  float* to = out.data();
  for (std::size_t i = 0; i < raw.size(); ++i) to[i] = static_cast<float>(in[i]) * scale + offset;
  benchmark::DoNotOptimize(to);
  benchmark::ClobberMemory();
}

// Raw scans as the thermocouple cards' entries read them: the sensors at
// 25 degC, the shorted inputs at 0, the thermocouples over +-1000 counts
// (+-1.5 mV at type J's gain).
std::vector<std::int16_t> ThermocoupleBlock(const std::vector<CComPtr<IExpansion>>& expansions, LONG scans,
                                            LONG* rawStride) {
  std::vector<DWORD> channels, gains, flags;
  for (const CComPtr<IExpansion>& expansion : expansions)
    if (auto entries = expansion.As<quendo::_IIntExpansionScans>())
      entries->BuildScanArrays(-1, false, channels, gains, flags);
  *rawStride = static_cast<LONG>(channels.size());
  std::vector<std::int16_t> raw(static_cast<std::size_t>(scans) * channels.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::size_t c = i % channels.size();
    const bool sensorGain = (flags[c] & 0xFFF) == 0x502;
    if (sensorGain) {
      raw[i] = channels[c] % 16 == 1 ? 0 : static_cast<std::int16_t>(49151);
    } else {
      raw[i] = static_cast<std::int16_t>(static_cast<long>((i * 7) % 2000) - 1000);
    }
  }
  return raw;
}

// The model's conversion of one block of kBlockSamples through the armed
// device's expansions, the code the transfer thread runs on every pass,
// timed in turns with the plain loop over the same block so that both see
// the same machine.
ConversionRates MeasureConversion(const std::vector<CComPtr<IExpansion>>& expansions, LONG channels,
                                  bool thermocouples) {
  const auto scans = static_cast<LONG>(kBlockSamples / static_cast<std::size_t>(channels));
  const std::size_t samples = static_cast<std::size_t>(scans) * static_cast<std::size_t>(channels);
  LONG rawStride = channels;
  // The plain loop takes one raw sample per value; the thermocouple cards'
  // block holds their sensor and zero readings besides.
  const std::vector<std::int16_t> plainRaw = RawBlock(samples);
  const std::vector<std::int16_t> raw =
      thermocouples ? ThermocoupleBlock(expansions, scans, &rawStride) : plainRaw;
  std::vector<float> out(samples);
  quendo::ExpansionConversion conversion;
  const quendo::ConversionBlock block{out.data(), raw.data(), channels, rawStride, scans};
  std::vector<IExpansion*> list;
  for (const CComPtr<IExpansion>& expansion : expansions) list.push_back(expansion.Get());
  // A device buffer of one block: every pass writes the same memory again, as the plain loop does.
  quendo::DeviceDataBuffer buffer;
  buffer.Reset(samples, static_cast<std::size_t>(channels));
  const auto plain = [&] { PlainConvert(plainRaw, out); };
  const auto columns = [&] {
    LONG rawColumn = 0;
    LONG column = 0;
    for (IExpansion* expansion : list) {
      CComPtr<quendo::_IIntExpansionScans> scans;
      expansion->QueryInterface(quendo::_IIntExpansionScans::iid, reinterpret_cast<void**>(&scans));
      if (scans) scans->ConvertScans(block, &rawColumn, &column);
    }
    benchmark::DoNotOptimize(out.data());
  };
  // A pass as the device's transfer thread makes it: the run's plan reused
  // while it is young, read again when it is old.
  const auto convert = [&] {
    conversion.PrepareSteady(list, false, raw.data(), rawStride, channels, scans, std::chrono::steady_clock::now());
    conversion.Produce(0, std::span<float>(out.data(), conversion.Size()));
    benchmark::DoNotOptimize(out.data());
  };
  const auto step = [&] {
    conversion.PrepareSteady(list, false, raw.data(), rawStride, channels, scans, std::chrono::steady_clock::now());
    buffer.WriteInPlace(conversion.Size(), false,
                        [&](std::size_t first, std::span<float> to) { conversion.Produce(first, to); });
    buffer.Skip(quendo::DeviceDataBuffer::Reader::User, samples);
    buffer.Skip(quendo::DeviceDataBuffer::Reader::DataEvent, samples);
  };
  const std::function<void()> works[] = {plain, columns, convert, step};
  double best[4] = {1e30, 1e30, 1e30, 1e30};
  // Each round starts with the next work in turn: the one that runs first
  // after the last round's writes finds the caches kindest, and each gets
  // that place as often as the others.
  constexpr int kWorks = std::size(works);
  for (int round = 0; round < 200; ++round) {
    for (int k = 0; k < kWorks; ++k) {
      const int which = (round + k) % kWorks;
      const auto begin = std::chrono::steady_clock::now();
      works[which]();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      if (round > 0) best[which] = std::min(best[which], seconds);  // the first round warms up
    }
  }
  // A block of one scan, planned anew: reading the channels' scaling alone.
  const quendo::ConversionBlock oneScan{out.data(), raw.data(), channels, rawStride, 1};
  double pass = 1e30;
  for (int round = 0; round < 200; ++round) {
    const auto begin = std::chrono::steady_clock::now();
    conversion.Convert(list, false, oneScan);
    pass = std::min(pass, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  SetErrorInfo(0, nullptr);
  const auto n = static_cast<double>(samples);
  return {n / best[0], n / best[1], n / best[2], n / best[3], pass * 1e6};
}

// The lone board's CPU time per sample, once per scan length.
const road_bench::SimulatorCost& SimulatorAlone(LONG channels) {
  static std::map<LONG, road_bench::SimulatorCost> measured;
  auto found = measured.find(channels);
  if (found == measured.end()) {
    found = measured.emplace(channels, road_bench::MeasureSimulatorAlone(static_cast<unsigned>(channels), kRunSamples))
                .first;
  }
  return found->second;
}

void BM_Road(benchmark::State& state, RoadCase c) {
  SimulatedMachine machine;
  if (!machine.error().empty()) {
    state.SkipWithError(machine.error().c_str());
    return;
  }
  Apartment apartment;
  if (!apartment.ok()) {
    state.SkipWithError("no apartment");
    return;
  }
  ConversionRates conversion;
  std::int64_t cpuNs = 0;
  std::int64_t switches = 0;
  double seconds = 0;
  std::int64_t scans = 0;
  {
    Road road(c, machine.folder());
    if (!road.error().empty()) {
      state.SkipWithError(road.error().c_str());
      return;
    }
    TimeScale scale(TimeScaleSetting());
    // A first run, not measured: it sizes the buffers and the allocator's
    // kept blocks, which the measured runs then reuse, as the runs of a
    // steady acquisition do.
    if (const std::string problem = road.Run(); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
    for (auto _ : state) {
      const std::int64_t cpuBefore = ProcessCpuNs();
      const std::int64_t switchesBefore = ProcessSwitches();
      const auto begin = std::chrono::steady_clock::now();
      const std::string problem = road.Run();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      cpuNs += ProcessCpuNs() - cpuBefore;
      switches += ProcessSwitches() - switchesBefore;
      if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
      }
      scans += road.scansPerRun();
    }
    conversion = MeasureConversion(road.Expansions(), c.channels, c.thermocouples);
  }
  const road_bench::SimulatorCost& simulator = SimulatorAlone(c.channels);
  if (!simulator.error.empty()) {
    state.SkipWithError(simulator.error.c_str());
    return;
  }
  const double samples = static_cast<double>(scans) * c.channels;
  const double cpuPerSample = static_cast<double>(cpuNs) / samples;
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["scans/s"] = benchmark::Counter(static_cast<double>(scans) / seconds);
  state.counters["samples/s"] = benchmark::Counter(samples / seconds);
  state.counters["cpu_ns/sample"] = benchmark::Counter(cpuPerSample);
  state.counters["sim_ns/sample"] = benchmark::Counter(simulator.cpuNsPerSample);
  state.counters["product_ns/sample"] = benchmark::Counter(cpuPerSample - simulator.cpuNsPerSample);
  state.counters["switches/Msample"] = benchmark::Counter(static_cast<double>(switches) / samples * 1e6);
  state.counters["o3"] = benchmark::Counter(QUENDO_BENCH_O3);
  state.counters["time_scale"] = benchmark::Counter(TimeScaleSetting());
  state.counters["idle_ms"] = benchmark::Counter(IdleIntervalSetting());
  state.counters["event_block"] = benchmark::Counter(EventBlockSetting());
  state.counters["plain/s"] = benchmark::Counter(conversion.plain);
  state.counters["columns/s"] = benchmark::Counter(conversion.columns);
  state.counters["columns/plain"] = benchmark::Counter(conversion.columns / conversion.plain);
  state.counters["convert/s"] = benchmark::Counter(conversion.convert);
  state.counters["convert/plain"] = benchmark::Counter(conversion.convert / conversion.plain);
  state.counters["step/s"] = benchmark::Counter(conversion.step);
  state.counters["step/plain"] = benchmark::Counter(conversion.step / conversion.plain);
  state.counters["pass_us"] = benchmark::Counter(conversion.passUs);
}

// The machine's single-core plain conversion on its own.
void BM_PlainConversion(benchmark::State& state) {
  const std::vector<std::int16_t> raw = RawBlock(kBlockSamples);
  std::vector<float> out(kBlockSamples);
  for (auto _ : state) PlainConvert(raw, out);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBlockSamples));
}

// What one hand-off between two threads costs this machine: each wakes the
// other through a condition variable and waits for its turn, the way the
// road's threads pass a block on (interrupt, deferred call, the driver's
// thread, the transfer thread). The CPU time and context switches per
// hand-off, to weigh a case's switches/Msample by.
void BM_ThreadHandOff(benchmark::State& state) {
  constexpr int kHandOffs = 20'000;
  std::mutex lock;
  std::condition_variable turned;
  int turn = 0;  // even: the benchmark's thread, odd: the partner's
  std::int64_t cpuNs = 0;
  std::int64_t switches = 0;
  std::int64_t handOffs = 0;
  for (auto _ : state) {
    turn = 0;
    std::thread partner([&] {
      std::unique_lock hold(lock);
      for (int n = 1; n < kHandOffs; n += 2) {
        turned.wait(hold, [&] { return turn == n; });
        ++turn;
        turned.notify_one();
      }
    });
    const std::int64_t cpuBefore = ProcessCpuNs();
    const std::int64_t switchesBefore = ProcessSwitches();
    {
      std::unique_lock hold(lock);
      for (int n = 0; n < kHandOffs; n += 2) {
        turned.wait(hold, [&] { return turn == n; });
        ++turn;
        turned.notify_one();
      }
    }
    partner.join();
    cpuNs += ProcessCpuNs() - cpuBefore;
    switches += ProcessSwitches() - switchesBefore;
    handOffs += kHandOffs;
  }
  const auto n = static_cast<double>(handOffs);
  state.counters["cpu_ns/handoff"] = benchmark::Counter(static_cast<double>(cpuNs) / n);
  state.counters["switches/handoff"] = benchmark::Counter(static_cast<double>(switches) / n);
}

// Real time, the board's top rate: from a scan's making to FetchData.
void BM_Latency(benchmark::State& state) {
  SimulatedMachine machine;
  if (!machine.error().empty()) {
    state.SkipWithError(machine.error().c_str());
    return;
  }
  Apartment apartment;
  if (!apartment.ok()) {
    state.SkipWithError("no apartment");
    return;
  }
  double mean = 0;
  double largest = 0;
  int runs = 0;
  {
    // The scan count is set from the top rate once the road knows it: a first road learns it.
    RoadCase c{kLatencyChannels, false, false, 1, true};
    FLOAT top = 0;
    {
      Road probe(c, machine.folder());
      if (!probe.error().empty()) {
        state.SkipWithError(probe.error().c_str());
        return;
      }
      top = probe.scanRate();
    }
    c.scans = static_cast<LONG>(top * kLatencySeconds);
    Road road(c, machine.folder());
    if (!road.error().empty()) {
      state.SkipWithError(road.error().c_str());
      return;
    }
    for (auto _ : state) {
      const std::string problem = road.Run();
      if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
      }
      mean += road.meanLatency();
      largest = std::max(largest, road.largestLatency());
      ++runs;
    }
    state.counters["scans/s"] = benchmark::Counter(top);
  }
  state.counters["latency_mean_ms"] = benchmark::Counter(runs == 0 ? 0 : mean / runs * 1e3);
  state.counters["latency_max_ms"] = benchmark::Counter(largest * 1e3);
  state.counters["idle_ms"] = benchmark::Counter(IdleIntervalSetting());
}

// A long run at the board's top rate with bounded buffers: it completes
// only when the road keeps up all along.
void BM_Sustained(benchmark::State& state, RoadCase c) {
  SimulatedMachine machine;
  if (!machine.error().empty()) {
    state.SkipWithError(machine.error().c_str());
    return;
  }
  Apartment apartment;
  if (!apartment.ok()) {
    state.SkipWithError("no apartment");
    return;
  }
  const double scale = SustainedScaleSetting();
  c.seconds = SustainedSecondsSetting();
  double seconds = 0;
  double samples = 0;
  std::int64_t cpuNs = 0;
  FLOAT top = 0;
  {
    // The scan count follows from the top rate: a first road learns it.
    {
      Road probe(RoadCase{c.channels, c.toFile, false, 1}, machine.folder());
      if (!probe.error().empty()) {
        state.SkipWithError(probe.error().c_str());
        return;
      }
      top = probe.scanRate();
    }
    const double scans = static_cast<double>(top) * scale * c.seconds;
    if (scans < 1 || scans > 0x7FFFFFFF) {
      state.SkipWithError("the run's scan count does not fit a scan count");
      return;
    }
    c.scans = static_cast<LONG>(scans);
    if (c.toFile) {
      // A minute of the board's top rate is tens of gigabytes: refused
      // unless the folder has room for them and a margin.
      constexpr double kMargin = 4.0 * (1 << 30);
      const double bytes = scans * c.channels * sizeof(float);
      std::error_code ignored;
      const double free = static_cast<double>(std::filesystem::space(machine.folder(), ignored).available);
      if (bytes + kMargin > free) {
        char text[160];
        std::snprintf(text, sizeof text, "the data file would take %.1f GB and %s has %.1f GB free", bytes / (1 << 30),
                      machine.folder().c_str(), free / (1 << 30));
        state.SkipWithError(text);
        return;
      }
    }
    Road road(c, machine.folder());
    if (!road.error().empty()) {
      state.SkipWithError(road.error().c_str());
      return;
    }
    TimeScale timeScale(scale);
    for (auto _ : state) {
      const std::int64_t cpuBefore = ProcessCpuNs();
      const auto begin = std::chrono::steady_clock::now();
      const std::string problem = road.Run();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      cpuNs += ProcessCpuNs() - cpuBefore;
      if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
      }
      samples += static_cast<double>(c.scans) * c.channels;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["samples/s"] = benchmark::Counter(samples / seconds);
  state.counters["cpu_ns/sample"] = benchmark::Counter(static_cast<double>(cpuNs) / samples);
  state.counters["board_samples/s"] = benchmark::Counter(static_cast<double>(top) * scale * c.channels);
  state.counters["time_scale"] = benchmark::Counter(scale);
  state.counters["seconds"] = benchmark::Counter(c.seconds);
  state.counters["o3"] = benchmark::Counter(QUENDO_BENCH_O3);
}

BENCHMARK(BM_PlainConversion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadHandOff)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Road, ch8_memory, RoadCase{8, false})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Road, ch8_file, RoadCase{8, true})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Road, ch64_memory, RoadCase{64, false})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Road, ch64_file, RoadCase{64, true})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Road, ch256_memory, RoadCase{256, false})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Road, ch256_file, RoadCase{256, true})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Latency)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Road, tc60_memory, RoadCase{kThermocoupleCards * kThermocoupleChannels, false, true})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Road, tc60_file, RoadCase{kThermocoupleCards * kThermocoupleChannels, true, true})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sustained, ch8_memory, RoadCase{8, false})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Sustained, ch8_file, RoadCase{8, true})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Sustained, ch64_memory, RoadCase{64, false})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Sustained, ch64_file, RoadCase{64, true})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Sustained, ch256_memory, RoadCase{256, false})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Sustained, ch256_file, RoadCase{256, true})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
