// The acquisition calls: settings gathered per handle, sent by vyxArm as the
// family's configuration record, then the arm and the transfer commands.
#include <cmath>

#include "driver_call.h"
#include "family.h"
#include "session_call.h"
#include "tremolux_trigger.h"
#include "transfer.h"

namespace vorq::api {
namespace {

using driver_contract::Command;

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::uint64_t kMicrosecond = 1'000;
constexpr std::uint64_t kLongestPeriodNs = 68'719'476ull * 1'000'000;  // what a record's milliseconds word allows
constexpr LONG kRateKind = 1;
constexpr LONG kDivisorKind = 2;

bool knownMode(LONG mode) { return mode == 0 || mode == 2 || mode == 3; }

// A rate as a whole number of microseconds per scan, as the drivers count.
std::uint64_t periodOf(double rate) {
  const double ns = static_cast<double>(kNanosecondsPerSecond) / rate;
  if (ns >= static_cast<double>(kLongestPeriodNs)) return kLongestPeriodNs;
  return std::max<std::uint64_t>(kMicrosecond, static_cast<std::uint64_t>(std::llround(ns / kMicrosecond)) * kMicrosecond);
}

// The drivers that answer ADC_CONFIG with the period their pacer was set
// to, which their pacer's steps may round away from the one asked.
bool answersPeriod(const FamilyTraits* family) {
  return family == &kPelmoraFamily || family == &kKelthornFamily || family == &kOstraneIsaFamily ||
         family == &kPcCardFamily;
}

LONG simpleCommand(Session& session, Command command) {
  CommandRecord record;
  return sendCommand(session.host, command, record);
}

}  // namespace
}  // namespace vorq::api

using namespace vorq::api;

extern "C" {

LONG vyxSetAcquisitionMode(LONG handle, LONG mode, DWORD preScans, DWORD postScans) {
  return withSession("vyxSetAcquisitionMode", handle, [&](Session& session) {
    if (!knownMode(mode)) return VYX_ERROR_BAD_ARGUMENT;
    session.setup.mode = mode;
    session.setup.preScans = preScans;
    session.setup.postScans = postScans;
    return VYX_ERROR_NONE;
  });
}

LONG vyxSetClockSource(LONG handle, DWORD clock) {
  return withSession("vyxSetClockSource", handle, [&](Session& session) {
    session.setup.clock = clock;
    return VYX_ERROR_NONE;
  });
}

LONG vyxSetScanList(LONG handle, const DWORD* channels, const DWORD* gains, const DWORD* flags, DWORD count) {
  return withSession("vyxSetScanList", handle, [&](Session& session) {
    if (channels == nullptr || gains == nullptr || flags == nullptr || count == 0 ||
        count > session.family->maxScanEntries) {
      return VYX_ERROR_BAD_ARGUMENT;
    }
    std::vector<ScanEntry> list(count);
    for (DWORD i = 0; i < count; ++i) list[i] = {channels[i], gains[i], flags[i]};
    session.setup.scanList = std::move(list);
    return VYX_ERROR_NONE;
  });
}

LONG vyxSetTriggerEvent(LONG handle, LONG source, LONG sense, LONG channel, LONG gain, LONG flags, LONG channelType,
                        float level, float variance, LONG startOrStop) {
  return withSession("vyxSetTriggerEvent", handle, [&](Session& session) {
    if (startOrStop != 0 && startOrStop != 1) return VYX_ERROR_BAD_ARGUMENT;
    const TriggerEvent event{source, sense, channel, gain, flags, channelType, level, variance};
    const bool stop = startOrStop == 1;
    if (const LONG error = session.family->checkTrigger(session.setup, event, stop)) return error;
    (stop ? session.setup.stop : session.setup.start) = event;
    return VYX_ERROR_NONE;
  });
}

LONG vyxSetMultiChannelTrigger(LONG handle, const LONG* sources, const LONG* gains, const LONG* ranges,
                               const LONG* senses, const float* levels, const float* variances, const LONG* channels,
                               DWORD count, const LONG* operators) {
  return withSession("vyxSetMultiChannelTrigger", handle, [&](Session& session) {
    if (sources == nullptr || gains == nullptr || ranges == nullptr || senses == nullptr || levels == nullptr ||
        variances == nullptr || channels == nullptr || operators == nullptr || count == 0) {
      return VYX_ERROR_BAD_ARGUMENT;
    }
    // Only the Tremolux units take the multi-channel form. One member the
    // unit's own trigger hardware serves is a start event like any other;
    // several channels, or one the hardware does not watch, make the unit's
    // complex trigger, which its program compares.
    if (session.family != &kTremoluxFamily) return session.family->notSupported;
    const TriggerEvent first{sources[0], senses[0], channels[0], gains[0], 0, 0, levels[0], variances[0]};
    if (count == 1 && session.family->checkTrigger(session.setup, first, false) == VYX_ERROR_NONE) {
      session.setup.start = first;
      return VYX_ERROR_NONE;
    }
    MultiChannelStart start;
    start.any = operators[0] == tremolux::kAnyMember;
    for (DWORD k = 0; k < count; ++k) {
      start.members.push_back({sources[k], senses[k], channels[k], gains[k], 0, 0, levels[k], variances[k]});
      if (const LONG error = tremolux::checkMember(start.members.back())) return error;
    }
    if (const LONG error = tremolux::checkMultiChannelStart(start)) return error;
    session.setup.multiStart = std::move(start);
    session.setup.start = TriggerEvent{kSourceMultiChannel};
    return VYX_ERROR_NONE;
  });
}

LONG vyxSetRate(LONG handle, LONG kind, LONG phase, float value, float* actual) {
  return withSession("vyxSetRate", handle, [&](Session& session) {
    if (actual == nullptr || (phase != 0 && phase != 1) || !(value > 0) || !std::isfinite(value)) {
      return VYX_ERROR_BAD_ARGUMENT;
    }
    if (kind == kDivisorKind) {
      if (value < 1 || value > 65535) return VYX_ERROR_BAD_ARGUMENT;
      session.setup.clockDivisor = static_cast<DWORD>(value);
      *actual = static_cast<float>(session.setup.clockDivisor);
      return VYX_ERROR_NONE;
    }
    if (kind != kRateKind) return VYX_ERROR_BAD_ARGUMENT;
    const std::uint64_t period = periodOf(value);
    (phase == 1 ? session.setup.periodNs : session.setup.prePeriodNs) = period;
    *actual = static_cast<float>(static_cast<double>(kNanosecondsPerSecond) / static_cast<double>(period));
    return VYX_ERROR_NONE;
  });
}

LONG vyxSetTransferBuffer(LONG handle, void* buffer, DWORD scans, DWORD mask) {
  return withSession("vyxSetTransferBuffer", handle, [&](Session& session) {
    if (buffer != nullptr || scans == 0) return VYX_ERROR_BAD_ARGUMENT;
    // The driver must be done with the old buffer before it goes.
    if (session.transfer.running) stopDriverTransfer(session);
    session.transfer.requestedScans = scans;
    session.transfer.mask = mask;
    const auto perScan = static_cast<DWORD>(session.setup.scanList.size());
    const DWORD held = transferBufferScans(session);
    // A buffer of the same shape serves again: each arm asks for one, and a
    // fresh one would cost its pages anew.
    if (session.buffer && session.buffer->scans() == held && session.buffer->samplesPerScan() == perScan) {
      return VYX_ERROR_NONE;
    }
    session.buffer.reset();
    if (perScan != 0) {
      // Made now so that a size the machine cannot give fails here.
      session.buffer = std::make_unique<TransferBuffer>(held, perScan);
      if (!session.buffer->registered()) {
        session.buffer.reset();
        return VYX_ERROR_BAD_ARGUMENT;
      }
    }
    return VYX_ERROR_NONE;
  });
}

LONG vyxStartTransfer(LONG handle) {
  return withSession("vyxStartTransfer", handle, [&](Session& session) {
    if (session.transfer.requestedScans == 0) return VYX_ERROR_NOT_SET_UP;
    session.transfer.wanted = true;
    if (session.family->transferAfterArm && !session.transfer.armed) return VYX_ERROR_NONE;  // vyxArm starts it
    return startDriverTransfer(session);
  });
}

LONG vyxStopTransfer(LONG handle) {
  return withSession("vyxStopTransfer", handle, [&](Session& session) {
    session.transfer.wanted = false;
    return stopDriverTransfer(session);
  });
}

// A Tremolux unit armed before any scan list was set takes up the settings
// its modules were sent (the driver programs every module bank at arm)
// without acquiring: its configuration is one scan of the unit's channel 1
// that waits for a software trigger, and the caller's settings stay as they
// were for the next arm.
LONG buildSettingsOnlyConfig(Session& session, ConfigBuffers& buffers, CommandRecord& config) {
  const AcquisitionSetup kept = session.setup;
  ScanEntry first;
  first.channel = 1;
  session.setup.scanList = {first};
  session.setup.mode = 0;
  session.setup.preScans = 0;
  session.setup.postScans = 1;
  session.setup.start = TriggerEvent{kSourceSoftware};
  session.setup.stop = TriggerEvent{kSourceScanCount};
  const LONG error = session.family->buildConfig(session, buffers, config);
  session.setup = kept;
  return error;
}

LONG vyxArm(LONG handle) {
  return withSession("vyxArm", handle, [&](Session& session) {
    const bool settingsOnly = session.setup.scanList.empty() && session.family == &kTremoluxFamily;
    if (session.setup.scanList.empty() && !settingsOnly) return VYX_ERROR_NOT_SET_UP;
    ConfigBuffers buffers;
    CommandRecord config;
    if (const LONG error = settingsOnly ? buildSettingsOnlyConfig(session, buffers, config)
                                        : session.family->buildConfig(session, buffers, config))
      return error;
    session.transfer.pacedPeriodNs = 0;
    if (const LONG error = sendCommand(session.host, Command::ADC_CONFIG, config)) return error;
    if (answersPeriod(session.family) && session.setup.clock == 0) {
      session.transfer.pacedPeriodNs =
          std::uint64_t{config[AdcConfig::periodMs]} * 1'000'000 + config[AdcConfig::periodNs];
    }
    session.transfer.keptError = VYX_ERROR_NONE;
    if (const LONG error = simpleCommand(session, Command::ADC_ARM)) return error;
    session.transfer.armed = true;
    if (session.family->transferAfterArm && session.transfer.wanted) {
      if (const LONG error = startDriverTransfer(session)) {
        simpleCommand(session, Command::ADC_DISARM);
        session.transfer.armed = false;
        return error;
      }
    }
    return VYX_ERROR_NONE;
  });
}

LONG vyxDisarm(LONG handle) {
  return withSession("vyxDisarm", handle, [&](Session& session) {
    session.transfer.armed = false;
    return simpleCommand(session, Command::ADC_DISARM);
  });
}

LONG vyxSoftwareTrigger(LONG handle) {
  return withSession("vyxSoftwareTrigger", handle,
                     [&](Session& session) { return simpleCommand(session, Command::ADC_SOFTTRIG); });
}

LONG vyxGetTransferStatus(LONG handle, DWORD* bits, DWORD* scansWaiting) {
  return withSession("vyxGetTransferStatus", handle, [&](Session& session) {
    if (bits == nullptr || scansWaiting == nullptr) return VYX_ERROR_BAD_ARGUMENT;
    const LONG error = refreshStatus(session, bits);
    *scansWaiting = static_cast<DWORD>(waitingScans(session));
    return error;
  });
}

LONG vyxReadBufferedData(LONG handle, SHORT* buffer, DWORD scans, LONG /*flag*/, DWORD* scansRead) {
  return withSession("vyxReadBufferedData", handle, [&](Session& session) {
    if (scansRead == nullptr || (buffer == nullptr && scans != 0)) return VYX_ERROR_BAD_ARGUMENT;
    *scansRead = 0;
    const LONG error = refreshStatus(session, nullptr);
    if (error == VYX_ERROR_DRIVER_CALL) return error;
    readScans(session, buffer, scans, scansRead);
    return error;
  });
}

}  // extern "C"
