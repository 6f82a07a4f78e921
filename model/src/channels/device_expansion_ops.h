// What the device's engine asks of each expansion in its list while it arms
// and runs: the hardware scan entries of the expansion's listed channels and
// the conversion of one block of raw samples. Every analog-input expansion
// answers it; the device walks its list in order, each expansion taking the
// next raw columns and writing its channels' floats at their list positions.
#pragma once

#include <cstdint>
#include <vector>

#include "com/guid.h"
#include "com/unknown.h"
#include "wintypes/wintypes.h"

namespace quendo {

// One block of raw scans and the float scans they become.
struct ConversionBlock {
  float* out;                 // scans x outStride floats; scan k of position p at out[p + k * outStride]
  const std::int16_t* raw;    // scans x rawStride samples, one raw scan after the other
  LONG outStride;             // the device's listed channels (N)
  LONG rawStride;             // the device's samples per scan (S)
  LONG scans;
};

struct _IIntExpansionScans : IUnknown {
  static constexpr IID iid = com::Guid("3A71E6ED-3E21-442E-9DC8-D0D4677E8F9B");
  using Base = IUnknown;

  // Appends one entry (hardware channel, gain code, scan flags) per hardware
  // sample of a scan. With `handle` >= 0 each channel's options are sent too;
  // the device passes -1 when it only counts. `run`: the entries are those of
  // a run (armed or simulated), whose conversion must follow them; a count
  // (`run` false) leaves the expansion as it was.
  virtual HRESULT BuildScanArrays(LONG handle, bool run, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                                  std::vector<DWORD>& flags) = 0;
  // Converts the expansion's raw columns from *rawColumn on and writes its
  // channels' values; both columns come back advanced past the expansion.
  virtual HRESULT ConvertScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) = 0;
  // The same for samples a simulated run generated.
  virtual HRESULT ConvertSimulatedScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) = 0;

 protected:
  ~_IIntExpansionScans() = default;
};

// One raw column that converts as raw x a + b into float position `position`.
struct LinearColumn {
  LONG rawColumn;
  LONG position;
  float a;
  float b;
};

// Answered by expansions whose conversion can be handed to the device as
// per-column tables, so that the device converts a whole block in one pass.
struct _IIntLinearScans : IUnknown {
  static constexpr IID iid = com::Guid("6503ABAA-D1CE-4B25-8567-586D912194CB");
  using Base = IUnknown;

  // Appends the columns ConvertScans (and ConvertSimulatedScans) would
  // convert for this block, advancing both columns the same way. S_FALSE
  // (columns left as they are) when some channel does not convert as
  // raw x a + b giving exactly ConvertScans' floats.
  virtual HRESULT FetchLinearColumns(const ConversionBlock& block, LONG* rawColumn, LONG* column,
                                     std::vector<LinearColumn>& columns) = 0;

 protected:
  ~_IIntLinearScans() = default;
};

}  // namespace quendo
