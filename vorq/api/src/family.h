// One row per driver family: how the library's calls become that family's
// command records. The generic part (arm, disarm, status, transfer, tests,
// options) follows the shared record layouts; each family supplies what
// differs: its configuration record, its trigger rules, its I/O and output
// addressing and its own information items. A family without a row answers
// VYX_ERROR_NO_DRIVER at vyxOpen.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/event_record.h"
#include "session.h"

namespace vorq::api {

using driver_contract::CommandRecord;
// The record's words, by the name of the command that reads them.
using namespace driver_contract::record_views;

// Caller buffers a configuration record points at; they must outlive the
// request (registered while the object lives).
struct ConfigBuffers {
  std::vector<ScanEntry> scanEntries;
  std::array<driver_contract::EventRecord, driver_contract::EventRecord::kMaxInBlock> triggerBlock{};
  std::unique_ptr<kernel::ScopedCallerBuffer> scanToken;
  std::unique_ptr<kernel::ScopedCallerBuffer> triggerToken;
  // Further arrays a family's record points at, each with its token (a
  // deque: adding one moves none of the others).
  std::deque<std::vector<std::uint8_t>> arrays;
  std::vector<std::unique_ptr<kernel::ScopedCallerBuffer>> arrayTokens;
};

// Where vyxReadIO/vyxWriteIO go: the DIO or counter command and its words.
struct IoAddress {
  enum class Kind { Digital, Counter } kind = Kind::Digital;
  std::uint32_t group = 0;
  std::uint32_t port = 0;
  std::uint32_t subKind = 0;
};

struct FamilyTraits {
  const char* name;                 // for the mapping table and messages
  LONG notSupported;                // the driver's not-supported number
  DWORD maxScanEntries;
  bool transferAfterArm;            // the driver takes ADC_START only once armed
  // ADC_CONFIG from the gathered settings; 0 or an error number.
  LONG (*buildConfig)(const Session& session, ConfigBuffers& buffers, CommandRecord& record);
  // The early check of vyxSetTriggerEvent (stop: the stop event).
  LONG (*checkTrigger)(const AcquisitionSetup& setup, const TriggerEvent& event, bool stop);
  // vyxReadIO/vyxWriteIO addressing; 0 or an error number.
  LONG (*ioAddress)(LONG ioType, LONG port, LONG channel, LONG expansionPort, IoAddress* address);
  // The output group of vyxSetOutputMode/vyxWriteOutput's output type 0
  // (the device's own outputs).
  LONG (*outputGroup)(LONG outputType, std::uint32_t* group);
  // VYX_TEST's result as vyxTest reports it.
  DWORD (*testResult)(DWORD test, DWORD result);
  // vyxSelectExpansionBank; 0 or an error number.
  LONG (*selectBank)(Session& session, LONG channel, LONG bankType);
  // Items of vyxGetInfo that are the family's own; 0 or an error number.
  LONG (*info)(Session& session, LONG channel, LONG item, DWORD* value);
  // Output type 1, the expansion output cards: vyxSetOutputMode's check
  // (nothing is sent) and vyxWriteOutput; 0 or an error number.
  LONG (*cardOutputMode)(LONG channel, LONG mode);
  LONG (*writeCardOutput)(Session& session, LONG channel, LONG counts);
  // vyxSetOption of a channel: the signal-conditioning cards' channels are
  // the family's own (0 or an error number); nothing for a channel that the
  // driver's option command takes.
  std::optional<LONG> (*cardOption)(Session& session, LONG channel, LONG option, float value);
  // ADC_START flags every transfer of the family carries besides the cycle bit.
  std::uint32_t transferFlags = 0;
  // The VYX_TEST numbers (bit n for test n) that the driver runs without
  // setting the record's "ran" word; vyxTest reports them as run.
  std::uint32_t testsRunUnmarked = 0;
};

extern const FamilyTraits kOstrane2000Family;
extern const FamilyTraits kPelmora2000Family;
extern const FamilyTraits kTremoluxFamily;
extern const FamilyTraits kPelmoraFamily;
extern const FamilyTraits kKelthornFamily;
extern const FamilyTraits kOstraneIsaFamily;
extern const FamilyTraits kPcCardFamily;

}  // namespace vorq::api
