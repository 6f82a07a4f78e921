/*
 * Writes the binary descriptor of a data file: one header, then a record per scan-list item in
 * list order. WriteDescriptorFile fills the header, which carries the item count and so needs the
 * list first, then has DescribeItem turn the items into records one at a time. Header and records
 * go out as raw bytes.
 */
#include "data/descriptor_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "com/ccombstr.h"
#include "com/com_ptr.h"
#include "com/guarded.h"
#include "data/data_file.h"
#include "errors/report.h"
#include "quendo/channels.h"
#include "quendo/errors.h"

namespace quendo {

namespace {

// Limits of the kinds that have no range.
struct FixedLimits {
  ObjectType type;
  double low;
  double high;
  std::int32_t bipolar;
};
constexpr auto kFixedLimits = std::to_array<FixedLimits>({
    {otPort, 0.0, 65535.0, 0},
    {otCounterChannel, 0.0, 34.0, 0},
});
// Taken for a kind that is neither an input channel nor in the table; its otUnknown is never
// compared.
constexpr FixedLimits kOtherKinds{otUnknown, -10.0, 10.0, 1};

// A 16-byte text field: the text in the ANSI code page (Latin-1 here, '?'
// for what it lacks), cut, padded with zero bytes, no terminator when full.
void FillText(char (&field)[16], BSTR text) {
  std::memset(field, 0, sizeof field);
  const std::u16string_view view = text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
  for (std::size_t i = 0; i < sizeof field && i < view.size(); ++i) {
    // A text of 20 characters keeps its first 16. Each UTF-16 unit is judged alone, so a character
    // stored as a surrogate pair becomes two question marks.
    field[i] = static_cast<char>(view[i] < 0x100 ? view[i] : u'?');
  }
}

template <class T>
std::span<const std::byte> BytesOf(const T& record) {
  // The record goes out exactly as it lies in memory, so changing its struct's layout changes the
  // file format.
  return std::as_bytes(std::span<const T, 1>(&record, 1));
}

HRESULT WriteFailed() { return ReportModelError(VYX_E_FILE_WRITE, CLSID_DataStore, IDataStore::iid); }

}  // namespace

HRESULT DescribeItem(IScannable* item, LONG position, ChannelHeader* header) noexcept {
  if (!item || !header) return VYX_E_NULL_POINTER;
  *header = ChannelHeader{};
  header->position = position;
  CComBSTR name;
  RETURN_IF_FAILED(item->get_Name(&name));
  FillText(header->label, name);
  CComBSTR units;
  RETURN_IF_FAILED(item->get_UnitsLabel(&units));
  FillText(header->units, units);
  FLOAT m = 1.0f;
  // A scale of 1 leaves values as they are; m is set again because the failed call may have
  // written to it. This failure does not end the record.
  if (FAILED(item->get_UserM(&m))) m = 1.0f;
  FLOAT b = 0.0f;
  RETURN_IF_FAILED(item->get_UserB(&b));
  header->userM = m;
  header->userB = b;
  ObjectType type = otUnknown;
  RETURN_IF_FAILED(item->get_ObjectType(&type));
  if (type == otInputChannel) {
    CComPtr<IInputChannel> input;
    RETURN_IF_FAILED(item->QueryInterface(IInputChannel::iid, reinterpret_cast<void**>(&input)));
    CComPtr<IRange> range;
    RETURN_IF_FAILED(input->get_SelectedRange(&range));
    if (!range) return VYX_E_NULL_POINTER;
    FLOAT minimum = 0.0f;
    FLOAT maximum = 0.0f;
    RETURN_IF_FAILED(range->get_Minimum(&minimum));
    RETURN_IF_FAILED(range->get_Maximum(&maximum));
    // Scaled whether or not user scaling is on: the reader applies M and B itself.
    header->lowLimit = static_cast<double>(minimum) * header->userM + header->userB;
    // With a range of -10 to 10, M = 2 and B = 1 the limits are -19 and 21.
    header->highLimit = static_cast<double>(maximum) * header->userM + header->userB;
    // Judged by the unscaled range: 0 to 5 with B = -3 still counts as not bipolar.
    header->bipolar = minimum < 0 ? 1 : 0;
    return S_OK;
  }
  const auto fixed = std::ranges::find(kFixedLimits, type, &FixedLimits::type);
  const FixedLimits& limits = fixed == kFixedLimits.end() ? kOtherKinds : *fixed;
  header->lowLimit = limits.low;
  header->highLimit = limits.high;
  header->bipolar = limits.bipolar;
  return S_OK;
}

HRESULT WriteDescriptorFile(const std::string& dataFile, IConfig* config, IScanList* list, LONG preStartScans,
                            LONG totalScans) noexcept {
  return com::Guarded(CLSID_DataStore, IDataStore::iid, [&] {
    RegularFile file;
    const std::string path = DescriptorPath(dataFile);
    if (!file.Open(path, RegularFile::Mode::Replace)) {
      return ReportModelError(VYX_E_FILE_CREATE, CLSID_DataStore, IDataStore::iid,
                              FileFailureText(ModelErrorText(VYX_E_FILE_CREATE), path, file));
    }
    DataFileHeader header{};
    header.version = 1.0;
    FLOAT rate = 0.0f;
    header.scanRate = config && SUCCEEDED(config->get_ScanRate(&rate)) ? rate : 100.0;
    LONG count = 0;
    header.channelCount = list && SUCCEEDED(list->get_Count(&count)) ? count : 1;
    header.preStartScanCount = preStartScans;
    header.totalScanCount = totalScans;
    header.blockSize = 4096;
    if (!file.Append(BytesOf(header))) return WriteFailed();
    for (LONG i = 0; list && i < header.channelCount; ++i) {
      CComPtr<IScannable> item;
      // get_Item counts from 1, the record's position from 0: the first item is fetched as 1 and
      // recorded as 0.
      RETURN_IF_FAILED(list->get_Item(i + 1, &item));
      ChannelHeader record{};
      RETURN_IF_FAILED(DescribeItem(item, i, &record));
      if (!file.Append(BytesOf(record))) return WriteFailed();
    }
    return file.Close() ? S_OK : WriteFailed();
  });
}

}  // namespace quendo
