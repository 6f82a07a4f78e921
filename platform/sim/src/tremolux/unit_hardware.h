// Everything behind the Tremolux unit's link: the register file the link
// reaches (unit_registers.cpp), the processor's memories and ports
// (memory_map.cpp), the resident monitor, the sample FIFO, the main EEPROM
// and the two flashes. Not locked: the unit holds its lock around it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/tremolux.h"
#include "tremolux/adc_flash.h"
#include "tremolux/boot_flash.h"
#include "tremolux/dsp_core.h"
#include "tremolux/expansion_bus.h"
#include "tremolux/front_end.h"
#include "tremolux/monitor.h"
#include "tremolux/option_serial.h"
#include "tremolux/sample_fifo.h"
#include "tremolux/sample_pacer.h"
#include "tremolux/start_trigger.h"
#include "tremolux/trigger_dac.h"
#include "two_wire_eeprom.h"
#include "unit_register_file.h"

namespace sim::tremolux {

// Data-memory port addresses.
namespace port {
inline constexpr std::uint16_t kBootFlashControl = 0x2100, kAdcFlashCommand = 0x2300, kFrontEnd = 0x3000,
                               kFifo = 0x3100, kOutputA = 0x3200, kOutputB = 0x3300, kDigital = 0x3400,
                               kDigitalLast = 0x341F, kAdcFlashAddress = 0x3500, kTriggerDac = 0x3700;
}

class UnitHardware final : public UnitRegisterFile, public DspBus {
 public:
  static constexpr std::uint64_t kRoutineStepLimit = 50'000'000;
  static constexpr std::uint64_t kSlicesPerLook = 1;
  static constexpr std::uint8_t kIdTrigger = 0x01;  // register 5's trigger event

  explicit UnitHardware(const TremoluxConfig& config);

  // UnitRegisterFile
  void writeByte(unsigned index, std::uint8_t value) override;
  std::uint8_t readByte(unsigned index) override;
  std::uint8_t peekByte(unsigned index) override;
  std::optional<std::uint16_t> peekSample() override;
  std::optional<std::uint16_t> takeSample() override;

  // DspBus
  std::uint32_t readPm(std::uint16_t address) override;
  void writePm(std::uint16_t address, std::uint32_t value) override;
  std::uint16_t readDm(std::uint16_t address) override;
  void writeDm(std::uint16_t address, std::uint16_t value) override;
  void transmit(std::uint16_t value) override { monitor.answer(static_cast<std::uint8_t>(value)); }

  // Unit register 5: the events since it was last read (0x80 the unit went
  // idle, 0x02 the FIFO filled); reading takes them.
  std::uint8_t interruptId() const { return pendingIds_; }
  std::uint8_t takeInterruptId();
  // Latches the events whose conditions arose since the last look.
  void noteEvents();
  void runRoutine(std::uint16_t address);
  void restartProcessor();
  // Serves the sample interrupts the running sample clock owes, one slice
  // of at most SamplePacer::kCatchUpLimit; within a look, only one slice.
  void serveInterrupts();
  // A look of the host's network requests or stream at the unit, inside
  // one hold of the unit's lock: it catches up by one slice at most, so a
  // unit fallen far behind its clock (a long descheduling, a loaded host)
  // releases its lock between slices and commands and frames keep flowing.
  void beginLook() {
    inLook_ = true;
    slicesThisLook_ = 0;
  }
  void endLook() {
    inLook_ = false;
    mostSlicesInOneLook = std::max(mostSlicesInOneLook, slicesThisLook_);
  }

  const TremoluxConfig config;
  std::array<std::uint8_t, 128> registers{};
  std::array<std::uint32_t, 0x4000> pm{};
  std::array<std::uint16_t, 0x4000> dm{};
  DspCore core{*this};
  Monitor monitor;
  SampleFifo fifo;
  SamplePacer pacer;
  FrontEnd frontEnd;
  TriggerDac triggerDac;
  StartTrigger startTrigger;
  bool forceAcquisition = false;  // register 7's force bit: register 5 = 0 starts the clock
  bool autoRearm = false;         // register 7's re-arm bit: the program's halt re-arms the trigger
  bool enterAtProgramEntry = false;  // the next sample interrupt starts at PM word 16
  TwoWireEeprom eeprom;
  BootFlash bootFlash;
  AdcFlash adcFlash;
  ExpansionBus expansion;
  OptionSerialLines optionLines;
  // The first kPortWritesKept words written to each recorded port: a long
  // run writes the front end at every sample, and the history must not grow with it.
  static constexpr std::size_t kPortWritesKept = 1u << 16;
  std::map<std::uint16_t, std::vector<std::uint16_t>> portHistory;
  // The first kRegisterWritesKept bytes the host wrote to each unit
  // register, and how often it read each.
  static constexpr std::size_t kRegisterWritesKept = 4096;
  std::array<std::vector<std::uint8_t>, 128> registerHistory;
  std::array<std::uint64_t, 128> registerReads{};
  std::array<std::optional<std::uint16_t>, 32> portInput{};
  // The most recent bytes the host put on the expansion bus (at least
  // kExpansionBytesKept): every open of the unit writes some.
  static constexpr std::size_t kExpansionBytesKept = 1u << 16;
  std::vector<std::uint8_t> expansionBytes;
  std::optional<std::string> lastFault;
  std::uint64_t interruptCpuNs = 0;  // thread CPU time spent in serveInterrupts
  std::uint64_t mostSlicesInOneLook = 0;  // catch-up slices served within one look, at most
  // Unit time since the sample clock started (the moment of the next sample
  // interrupt), and what each store of a scan's sample adds to it.
  std::int64_t unitNs = 0;
  std::int64_t storeExtraNs() const { return preTrigger_ ? preStoreExtraNs_ : postStoreExtraNs_; }
  // The unit time of each sample the processor stored since the clock started (the first kStoreTimesKept).
  static constexpr std::size_t kStoreTimesKept = 1u << 16;
  std::vector<std::int64_t> storeTimes;
  // Every sample the processor stored since the clock started.
  std::uint64_t samplesStored = 0;

 private:
  bool inLook_ = false;
  std::uint64_t slicesThisLook_ = 0;
  // The unit comes up idle.
  std::uint8_t pendingIds_ = 0x80;
  bool wasRunning_ = false;
  bool wasOverflowed_ = false;
  std::uint16_t triggerInput_ = 0;  // channel 1's input as the trigger hardware last saw it
  // Before the trigger of a run that scans while it waits for it, the last
  // interval of each scan takes the pre sample clock (register 1); else the
  // post sample clock (register 2).
  bool preTrigger_ = false;
  bool preCountPending_ = false;  // a mode-3 run's PreCount scans have not ended
  std::int64_t preStoreExtraNs_ = 0, postStoreExtraNs_ = 0;
  unsigned runStrobes_ = 0;  // strobes of port 0x3300 since the clock was last halted or entered
  // The trigger hardware re-armed itself after a post-trigger block: the
  // unit waits for its next trigger, it is not idle.
  bool rearmed_ = false;

  void runStrobe();
  // The trigger hardware's registers: the /512's mode, the /516's events.
  void triggerRegister(unsigned index, std::uint8_t value);
  // The sample clock's source as registers 17 and 18 choose it.
  void selectSampleClock();
  static DacLines dacLines(TremoluxModel model);
  std::uint16_t dacPort() const;
  void watchTrigger();
  void awaitTrigger();
  void rearmTrigger(std::int64_t haltNs);
  void runBeforeTrigger();
  void lookAtInterrupt();
  void latchTrigger();
  void haltTrigger();
  TriggerInputs triggerInputs() const;
  TriggerSettings triggerSettings() const;
  void startClock();
  bool converterAtFlashPort() const;

  void preload();
  void startUnitTime();
  void control(std::uint8_t value);
  std::uint8_t status() const;
  std::uint8_t twoWire() const;
};

}  // namespace sim::tremolux
