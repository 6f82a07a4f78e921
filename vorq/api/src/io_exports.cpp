// Options, digital I/O, counters and outputs: one command each, addressed
// through the family's table.
#include "driver_call.h"
#include "family.h"
#include "session_call.h"

namespace vorq::api {
namespace {

using driver_contract::Command;

// Values of vyxSetOption's target: the channel itself, or the module behind it.
constexpr LONG kChannelTarget = 0, kModuleTarget = 1;
constexpr LONG kCardOutputs = 1;  // output type of the expansion output cards
constexpr std::uint32_t kSet = 1;
constexpr std::uint32_t kAllBits = 0xFFFF;

// 8255 mode-0 control word: mode-set flag and one input bit per port.
constexpr DWORD kModeSet = 0x80;
// A set bit makes the port an input, a clear one an output.
constexpr DWORD kPortAInput = 0x10;
constexpr DWORD kPortCUpperInput = 0x08;
constexpr DWORD kPortBInput = 0x02;
constexpr DWORD kPortCLowerInput = 0x01;

}  // namespace
}  // namespace vorq::api

using namespace vorq::api;

extern "C" {

// The checks run from general to particular: argument ranges, then whether the family has module
// options, then the family's own card channels. Only what passes all three reaches the driver as
// ADC_CHAN_OPT.
LONG vyxSetOption(LONG handle, LONG channel, LONG target, LONG option, float value) {
  return withSession("vyxSetOption", handle, [&](Session& session) {
    // Module options belong to the Tremolux units' modules, whose driver
    // takes them as options of the module's channel; there a target above 1
    // selects an entry of a module's tables (a counter module's setpoints).
    const bool tremolux = session.family == &kTremoluxFamily;
    // Outside the Tremolux family, target 2 fails here as a bad argument, while target 1 passes
    // and gets the family's not-supported number from the next check.
    if (channel < 0 || target < 0 || (!tremolux && target > kModuleTarget)) return VYX_ERROR_BAD_ARGUMENT;
    if (target != kChannelTarget && !tremolux) return session.family->notSupported;
    // The pointer is null for families without such cards. An empty result sends the option on to
    // the driver; any number, 0 included, ends the call here.
    if (session.family->cardOption) {
      if (const std::optional<LONG> result = session.family->cardOption(session, channel, option, value)) return *result;
    }
    CommandRecord record;
    record[ChannelOption::set] = kSet;
    // The command takes a range of channels; equal ends make it a range of one.
    record[ChannelOption::first] = static_cast<std::uint32_t>(channel);
    record[ChannelOption::last] = static_cast<std::uint32_t>(channel);
    record[ChannelOption::entry] = static_cast<std::uint32_t>(target);
    record[ChannelOption::option] = static_cast<std::uint32_t>(option);
    // The fraction is dropped and negatives wrap: -1.5 becomes -1, then 0xFFFFFFFF. The step
    // through a signed 64-bit integer is needed because converting a negative float straight to
    // unsigned is undefined.
    record[ChannelOption::value] = static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
    return sendCommand(session.host, Command::ADC_CHAN_OPT, record);
  });
}

LONG vyxSelectExpansionBank(LONG handle, LONG channel, LONG bankType) {
  return withSession("vyxSelectExpansionBank", handle,
                     [&](Session& session) { return session.family->selectBank(session, channel, bankType); });
}

LONG vyxReadIO(LONG handle, LONG ioType, LONG port, LONG channel, LONG expansionPort, DWORD* value) {
  return withSession("vyxReadIO", handle, [&](Session& session) {
    if (value == nullptr) return VYX_ERROR_BAD_ARGUMENT;
    IoAddress address;
    // The address may be partly filled even when this fails, so it is used only after the check.
    if (const LONG error = session.family->ioAddress(ioType, port, channel, expansionPort, &address)) return error;
    CommandRecord record;
    if (address.kind == IoAddress::Kind::Counter) {
      record[CounterRead::group] = address.group;
      // For a counter the address's port word carries the counter's number.
      record[CounterRead::counter] = address.port;
      if (const LONG error = sendCommand(session.host, Command::CTR_READ, record)) return error;
      *value = record[CounterRead::count] & 0xFFFF;
      return VYX_ERROR_NONE;
    }
    record[DigitalIo::group] = address.group;
    record[DigitalIo::port] = address.port;
    record[DigitalIo::subKind] = address.subKind;
    // On a driver error the call returns before *value is written, so the caller's variable keeps
    // its old content.
    if (const LONG error = sendCommand(session.host, Command::DIO_READ, record)) return error;
    *value = record[DigitalIo::value] & 0xFFFF;
    return VYX_ERROR_NONE;
  });
}

LONG vyxWriteIO(LONG handle, LONG ioType, LONG port, LONG channel, LONG expansionPort, DWORD value) {
  return withSession("vyxWriteIO", handle, [&](Session& session) {
    IoAddress address;
    if (const LONG error = session.family->ioAddress(ioType, port, channel, expansionPort, &address)) return error;
    // Counters can only be read through this interface, so an I/O type that resolves to a counter
    // is refused before anything is sent.
    if (address.kind != IoAddress::Kind::Digital) return session.family->notSupported;
    CommandRecord record;
    record[DigitalIo::value] = value;
    record[DigitalIo::group] = address.group;
    record[DigitalIo::port] = address.port;
    record[DigitalIo::subKind] = address.subKind;
    // The mask spans bits 0 to 15, the same width vyxReadIO returns.
    record[DigitalIo::mask] = kAllBits;
    return sendCommand(session.host, Command::DIO_WRITE, record);
  });
}

// Computes the word without sending a command; the caller writes it to the control register
// itself. Any non-zero argument means input: ports A and C lower as inputs give 0x80 | 0x10 | 0x01
// = 0x91.
LONG vyxBuildPortConfig(LONG handle, LONG portA, LONG portB, LONG portCUpper, LONG portCLower, DWORD* word) {
  return withSession("vyxBuildPortConfig", handle, [&](Session&) {
    if (word == nullptr) return VYX_ERROR_BAD_ARGUMENT;
    *word = kModeSet | (portA != 0 ? kPortAInput : 0) | (portB != 0 ? kPortBInput : 0) |
            (portCUpper != 0 ? kPortCUpperInput : 0) | (portCLower != 0 ? kPortCLowerInput : 0);
    return VYX_ERROR_NONE;
  });
}

LONG vyxSetOutputMode(LONG handle, LONG outputType, LONG channel, LONG mode) {
  return withSession("vyxSetOutputMode", handle, [&](Session& session) {
    // Card outputs branch off before outputGroup, which only resolves the device's own outputs.
    if (outputType == kCardOutputs) return session.family->cardOutputMode(channel, mode);
    std::uint32_t group = 0;
    if (const LONG error = session.family->outputGroup(outputType, &group)) return error;
    CommandRecord record;
    record[DacMode::group] = group;
    record[DacMode::channel] = static_cast<std::uint32_t>(channel);
    record[DacMode::mode] = static_cast<std::uint32_t>(mode);
    return sendCommand(session.host, Command::DAC_MODE, record);
  });
}

LONG vyxWriteOutput(LONG handle, LONG outputType, LONG channel, LONG counts) {
  return withSession("vyxWriteOutput", handle, [&](Session& session) {
    if (outputType == kCardOutputs) return session.family->writeCardOutput(session, channel, counts);
    std::uint32_t group = 0;
    if (const LONG error = session.family->outputGroup(outputType, &group)) return error;
    // DAC_WRITE_MANY reads its groups, channels and values from caller arrays, so a single output
    // goes out as three arrays of one element.
    std::uint32_t groups[1] = {group};
    std::uint32_t channels[1] = {static_cast<std::uint32_t>(channel)};
    // Only the low 16 bits of counts are kept: 65535 stays as it is, 65536 becomes 0.
    std::uint16_t values[1] = {static_cast<std::uint16_t>(counts)};
    // The record carries only the tokens' addresses, so arrays and tokens must live until
    // sendCommand returns. Declared after the arrays, the tokens are destroyed before them.
    const kernel::ScopedCallerBuffer groupToken(groups, sizeof groups);
    const kernel::ScopedCallerBuffer channelToken(channels, sizeof channels);
    const kernel::ScopedCallerBuffer valueToken(values, sizeof values);
    // Address 0 means a buffer could not be registered, so the call stops before the driver is
    // handed an unusable address.
    if (groupToken.address() == 0 || channelToken.address() == 0 || valueToken.address() == 0) {
      return VYX_ERROR_INTERNAL;
    }
    CommandRecord record;
    record[DacWriteMany::groups] = groupToken.address();
    record[DacWriteMany::channels] = channelToken.address();
    record[DacWriteMany::values] = valueToken.address();
    record[DacWriteMany::count] = 1;
    return sendCommand(session.host, Command::DAC_WRITE_MANY, record);
  });
}

}  // extern "C"
