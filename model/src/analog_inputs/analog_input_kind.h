// What tells the analog-input expansion classes apart: one row per class
// (identity, AnalogInputType, module limit, channel count, channel
// collection) and, for the cards, the ways their scan entries, conversion
// and card settings differ from the defaults. A new card is a row here and
// its channel class.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "com/guid.h"
#include "quendo/analog_io.h"

namespace quendo {

// How a card's listed channels become hardware scan entries.
enum class ScanForm : unsigned char {
  Default,       // one entry per channel, each channel's options sent
  NoOptions,     // one entry per channel, no options
  LeadingAlways, // a leading entry when the card starts the list; options sent
  LeadingOnSsh,  // a leading entry when the card starts the list and its first
                 // channel samples and holds; no options
  FourGains,     // four entries per channel at four consecutive gain codes
  Thermocouple,  // voltage channels, then thermocouple channels regrouped by
                 // type behind a cold-junction reading (ThermocoupleScheme)
};

// How a card's raw columns become values.
enum class ConversionForm : unsigned char {
  Default,         // sample x full scale / (gain x 32767), offset by the scan flags
  Frequency,       // the span MinFreq .. MaxFreq over -5 .. 5 V
  UnipolarByCode,  // offset by the gain code's range kind instead of the flags
  FiveB,           // the selected 5B module's (offset, scale)
  Rtd,             // four readings into a temperature by the library
  Thermocouple,    // each group in tenths of a degree by the library
  FiveVolt,        // as Default, with a full scale of 5 V on every device
};

// How a thermocouple card lays out its cold-junction sensors: the channel
// numbers are split into lists of `listSpan`, each list's groups read the
// sensor at `coldJunctionOffsets[list]` from the card's first hardware channel.
struct ThermocoupleScheme {
  LONG listSpan;
  std::span<const LONG> coldJunctionOffsets;
  // Card field 0 is the Compensation: at ctShortedChannel the shorted input
  // (the next hardware channel after the first) is read as a zero reference.
  bool zeroReference;
  // A listed cold-junction channel reads its sensor word itself (no sensor
  // entry ahead of it, no library call); else it is a group of its own.
  bool sensorReadDirectly;
  // The flags of a sensor reading and of the shorted input at its gain, and
  // what a group's shorted reading adds to its type's flags.
  DWORD sensorFlags = 0x502;
  DWORD groupZeroFlags = 2;
  // A listed cold-junction channel reads the sensor at the block's first
  // hardware channel rather than at its own number.
  bool sensorAtBase = false;
  // The sensor's hardware channel when the block's is fixed (-1: from the
  // base channel and module position).
  LONG fixedBase = -1;
};

// A setting of the card itself: stored, checked, persisted under `key`.
struct CardField {
  UINT key;
  bool flag;            // a 16-bit boolean (stores 1 or 0), else a 32-bit value
  LONG initial;
  LONG low;             // the accepted values when `invalid` is set
  LONG high;
  const char* invalid;  // the refusal's text; null: any value is stored
  // A value answered E_NOTIMPL (no text, nothing stored); every other value
  // goes through the check above.
  std::optional<LONG> notImplemented = std::nullopt;
  bool saved = true;  // false: kept while the expansion lives, never written or read
};

struct ExpansionKind {
  AnalogInputType type;
  LONG moduleLimit;
  LONG channelCount;  // channel numbers 0 .. count - 1
  // The class's channel collection, with `expansion` as its parent and
  // `name` (empty: the common one).
  HRESULT (*createChannels)(IUnknown* expansion, std::u16string_view name, IInputChannels** channels) noexcept;
  // Channel `number` of the expansion's kind appended to `channels`.
  HRESULT (*addChannel)(IInputChannels* channels, LONG number, AnalogInputType type, DeviceType device) noexcept;
  std::u16string_view channelsName = {};
  LONG bank = -1;                    // the expansion bank selected at arm; -1: none
  const char* bankFailure = nullptr;  // its refusal's text
  ScanForm scans = ScanForm::Default;
  ConversionForm conversion = ConversionForm::Default;
  std::span<const CardField> fields = {};
  const ThermocoupleScheme* thermocouple = nullptr;  // with ScanForm::Thermocouple
  LONG missingNumber = -1;  // a channel number below the count the card does not offer
  std::u16string_view ownName = {};  // the expansion's Name after Init (empty: its type's name)
  LONG firstNumber = 0;  // the first channel's number (the Tremolux modules count from 1)
  // The code the unit reports for a module of this kind at its position,
  // checked at arm time (0: nothing to check).
  DWORD moduleCode = 0;
};

}  // namespace quendo
