// The data store of an acquisition: where clients read the converted scans
// (FetchData, PeekData), how blocks are announced (_IDataStoreEvents,
// events.h) and whether they are written to a data file. Also the layout of
// the data file's descriptor (".dsc"), which other programs read.
//
// Scan arrays are one-dimensional SAFEARRAYs of VT_R4 that the caller
// destroys: by scan (item p of scan s at s x N + p, N the scan-list items),
// or by channel when DataOrientation asks for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/enums.h"

struct IDataStore : IVyxBase {
  static constexpr IID iid = com::Guid("3D555686-E690-4DF2-8450-FBCC0EBBEF0A");
  using Base = IVyxBase;

  // Up to `desiredScans` (optional; 0 or missing: all) of the oldest unread
  // scans, removed from the buffer. None available: VYX_E_NO_SCANS; a
  // negative count: VYX_E_OUT_OF_RANGE.
  virtual HRESULT FetchData(SAFEARRAY** data, VARIANT desiredScans, LONG* returnedScans) = 0;
  // As FetchData, leaving the scans in place (the newest with PeekNewest).
  virtual HRESULT PeekData(SAFEARRAY** data, VARIANT desiredScans, LONG* returnedScans) = 0;
  // Discards scans as FetchData would return them.
  virtual HRESULT FlushData(VARIANT desiredScans, LONG* returnedScans) = 0;
  // -1 or 0; a put stores -1 for any non-zero value.
  virtual HRESULT get_WriteDataToFile(VARIANT_BOOL* write) = 0;
  virtual HRESULT put_WriteDataToFile(VARIANT_BOOL write) = 0;
  virtual HRESULT get_DataFileName(BSTR* fileName) = 0;
  // The file must open (created empty when missing); else VYX_E_FILE_OPEN
  // and the name stays.
  virtual HRESULT put_DataFileName(BSTR fileName) = 0;
  virtual HRESULT get_PeekNewest(VARIANT_BOOL* newest) = 0;
  virtual HRESULT put_PeekNewest(VARIANT_BOOL newest) = 0;
  virtual HRESULT get_IgnoreBufferOverruns(VARIANT_BOOL* ignore) = 0;
  virtual HRESULT put_IgnoreBufferOverruns(VARIANT_BOOL ignore) = 0;
  virtual HRESULT get_BufferMode(DataBufferMode* mode) = 0;
  virtual HRESULT put_BufferMode(DataBufferMode mode) = 0;
  // Scans per AcquiredData event; above 0.
  virtual HRESULT get_DataEventBlockSize(LONG* scans) = 0;
  virtual HRESULT put_DataEventBlockSize(LONG scans) = 0;
  virtual HRESULT get_SendDataWithEvent(VARIANT_BOOL* send) = 0;
  virtual HRESULT put_SendDataWithEvent(VARIANT_BOOL send) = 0;
  virtual HRESULT get_DataOrientation(DataOrientation* orientation) = 0;
  virtual HRESULT put_DataOrientation(DataOrientation orientation) = 0;
  // Writes the descriptor file now, with these two counts.
  virtual HRESULT WriteFileHeader(LONG preStartScanCount, LONG totalScanCount) = 0;
  virtual HRESULT get_AvailablePreStartScans(DOUBLE* scans) = 0;
  // Unread post-start scans (the smallest count over the devices).
  virtual HRESULT get_AvailableScans(DOUBLE* scans) = 0;

 protected:
  ~IDataStore() = default;
};

// Internal: what the acquisition asks of the data store it lets go.
struct _IIntDataStore : IDispatch {
  static constexpr IID iid = com::Guid("828C8A3B-54F1-48D0-9CD6-E49E2F90A835");
  using Base = IDispatch;

  // Stops listening to the scan list's data events.
  virtual HRESULT Unsubscribe() = 0;

 protected:
  ~_IIntDataStore() = default;
};

inline constexpr CLSID CLSID_DataStore = com::Guid("333BEBAD-2001-4F31-9F25-BD441E6AD5FE");

// ---- the descriptor file ----
// The data file itself has no header: 32-bit floats, block after block. Its
// descriptor (the data file's name with the extension "dsc") holds one
// DataFileHeader, then one ChannelHeader per scan-list item in list order;
// little-endian, no padding.

namespace quendo {

#pragma pack(push, 1)
struct DataFileHeader {
  double version;             // always 1.0
  double scanRate;            // Hz
  std::int32_t channelCount;  // scan-list items
  std::int32_t preStartScanCount;
  std::int32_t totalScanCount;
  std::uint8_t reserved1[12];
  std::int32_t blockSize;  // always 4096
  std::uint8_t reserved2[12];
};

struct ChannelHeader {
  std::int32_t position;  // 0-based scan-list position
  char label[16];         // the item's Name, cut, padded with zero bytes
  char units[16];         // its UnitsLabel, the same way
  std::uint8_t reserved1[4];
  std::int32_t zero;     // always 0
  std::int32_t bipolar;  // 1 or 0
  std::uint8_t reserved2[8];
  double userM;
  double userB;
  double lowLimit;
  double highLimit;
  std::uint8_t reserved3[24];
};
#pragma pack(pop)

static_assert(sizeof(DataFileHeader) == 56);
static_assert(sizeof(ChannelHeader) == 112);
static_assert(offsetof(DataFileHeader, blockSize) == 40);
static_assert(offsetof(ChannelHeader, userM) == 56);

}  // namespace quendo
