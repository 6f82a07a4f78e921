// The Tqm16 calibration file of a Tremolux unit: a 16-byte header (block
// size, version) and one fixed-size record per Tqm16 channel, applied to the
// unit's Tqm16 channels in the order of its analog inputs and their channels.
//
// The whole file is read and checked first, every record the channels will
// take included: a record cut short (fewer bytes than the fields it
// carries), a code outside its table or a value the channel would refuse
// leaves every channel as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "analog_inputs/inputs_of_type.h"
#include "com/guarded.h"
#include "devices/device.h"
#include "errors/report.h"
#include "modules/module_channels.h"
#include "ranges/ranges.h"
#include "quendo/modules_tqm.h"

namespace quendo {
namespace {

constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kRecordFieldBytes = 46;  // what a record carries before its unread tail
constexpr std::size_t kLabelBytes = 6;

HRESULT ReportCalFile(HRESULT code, std::string_view text) noexcept {
  return ReportModelError(code, CLSID_Tqm16Channel, ITqm16Channel::iid, text);
}

// The file's bytes; false when it cannot be opened as a regular file.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  unsigned char buffer[4096];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) ok = false;
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  ::close(fd);
  return ok;
}

template <class T>
T At(const std::vector<unsigned char>& bytes, std::size_t offset) noexcept {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

struct CalRecord {
  LONG bridge;
  FLOAT offset;
  LONG excitation;
  LONG iag;
  LONG pga;
  FLOAT m;
  FLOAT b;
  std::u16string label;
};

CalRecord ParseRecord(const std::vector<unsigned char>& bytes, std::size_t at) {
  CalRecord r{At<int32_t>(bytes, at + 4), At<float>(bytes, at + 8),  At<int32_t>(bytes, at + 12),
              At<int32_t>(bytes, at + 16), At<int32_t>(bytes, at + 20), At<float>(bytes, at + 24),
              At<float>(bytes, at + 28), {}};
  for (std::size_t i = 0; i < kLabelBytes; ++i) {
    const unsigned char c = bytes[at + 40 + i];
    if (c == 0) break;
    r.label += static_cast<char16_t>(c);
  }
  return r;
}

// What the channel's own puts and the tables would refuse, found before
// anything is applied.
HRESULT CheckRecord(const CalRecord& r) {
  if (r.bridge < wbtFullBridge || r.bridge > wbtQuarterBridge)
    return ReportCalFile(VYX_E_INVALID_VALUE,
                         "Invalid BridgeTypeSetting: please select FullBridge, HalfBridge, or QuarterBridge.");
  if (r.excitation < wev0V || r.excitation > wev10V)
    return ReportCalFile(VYX_E_INVALID_VALUE, "Invalid setting of ExcitationVoltage in Tqm16Channel.");
  if (r.iag < 0 || r.iag > 3) return ReportCalFile(VYX_E_INVALID_VALUE, "Invalid value of IAG in Tqm16 cal file...");
  if (r.pga < 0 || r.pga > 12) return ReportCalFile(VYX_E_INVALID_VALUE, "Invalid value of PGA in Tqm16 cal file...");
  if (r.m == 0.0f)
    return ReportModelError(VYX_E_OUT_OF_RANGE, CLSID_Scannable, IScannable::iid,
                            "M cannot be zero -- disable UserScaling if this is desired.");
  return S_OK;
}

HRESULT ApplyRecord(ITqm16Channel* channel, const CalRecord& r) {
  RETURN_IF_FAILED(channel->put_BridgeTypeSetting(static_cast<Tqm16BridgeType>(r.bridge)));
  RETURN_IF_FAILED(channel->put_OffsetVoltageSetting(r.offset));
  RETURN_IF_FAILED(channel->put_ExcitationVoltageSetting(static_cast<Tqm16ExcitationVoltage>(r.excitation)));
  // The range whose maximum is nearest full scale at the record's gain.
  const FLOAT wanted = 5.0f / (Tqm16PgaGain(r.pga) * Tqm16IagGain(r.iag));
  CComPtr<IRanges> ranges;
  RETURN_IF_FAILED(channel->get_Ranges(&ranges));
  // A Tqm16 channel's ranges are the model's own collection.
  CComPtr<IRange> nearest;
  RETURN_IF_FAILED(static_cast<Ranges*>(ranges.Get())->get_ItemByMax(wanted, &nearest));
  RETURN_IF_FAILED(channel->put_SelectedRange(nearest));
  VARIANT_BOOL scaling = 0;
  RETURN_IF_FAILED(channel->get_EnableUserScaling(&scaling));
  if (!scaling) RETURN_IF_FAILED(channel->put_EnableUserScaling(VARIANT_TRUE));
  const bool keepScaling = scaling || r.m != 1.0f || r.b != 0.0f;
  RETURN_IF_FAILED(channel->put_UnitsLabel(CComBSTR(std::u16string_view(r.label))));
  // The offset as the channel holds it, divided by the gain ahead of it.
  CComPtr<IRange> selected;
  RETURN_IF_FAILED(channel->get_SelectedRange(&selected));
  RangeType type = rtUnknown;
  RETURN_IF_FAILED(selected->get_RangeType(&type));
  LONG pga = 0;
  LONG iag = 0;
  if (!Tqm16Codes(type, &pga, &iag)) iag = 0;
  FLOAT offset = 0.0f;
  RETURN_IF_FAILED(channel->get_OffsetVoltageSetting(&offset));
  RETURN_IF_FAILED(channel->put_OffsetVoltageSetting(offset / Tqm16IagGain(iag)));
  RETURN_IF_FAILED(channel->put_UserM(r.m));
  RETURN_IF_FAILED(channel->put_UserB(r.m * r.offset + r.b));
  if (!keepScaling) RETURN_IF_FAILED(channel->put_EnableUserScaling(VARIANT_FALSE));
  return S_OK;
}

}  // namespace

HRESULT Device::ReadCalFile(BSTR fileName) {
  if (!IsTremoluxModel()) return E_NOTIMPL;
  return com::Guarded(CLSID_Tremolux, ITremolux::iid, [&]() -> HRESULT {
    std::vector<unsigned char> bytes;
    const std::u16string_view name = fileName ? std::u16string_view(fileName, SysStringLen(fileName)) : u"";
    if (name.empty() || !ReadWholeFile(com::Utf16ToUtf8(name), bytes))
      return ReportModelError(VYX_E_FILE_INVALID, CLSID_Tremolux, ITremolux::iid);
    if (bytes.size() < kHeaderBytes) return ReportCalFile(VYX_E_FILE_INVALID, "Cannot open cal file (file too short)...");
    const LONG blockSize = At<int16_t>(bytes, 4);
    const LONG version = At<int16_t>(bytes, 6);
    if (version < 0 || version > 100) return ReportCalFile(VYX_E_FILE_INVALID, "Cannot open cal file (invalid version number)...");
    LONG block = blockSize;
    if (version == 0 && block == 165) block = 170;
    if (block < 170 || block > 1000) return ReportCalFile(VYX_E_FILE_INVALID, "Cannot open cal file (invalid block size)...");

    // The unit's Tqm16 channels in order.
    std::vector<CComPtr<ITqm16Channel>> channels;
    RETURN_IF_FAILED(ForEachInputOfType(analogInputs_, aitTqm16, [&](IAnalogInput* input) -> HRESULT {
      CComPtr<IInputChannels> list;
      RETURN_IF_FAILED(input->get_Channels(&list));
      LONG n = 0;
      RETURN_IF_FAILED(list->get_Count(&n));
      for (LONG c = 1; c <= n; ++c) {
        CComPtr<IInputChannel> channel;
        RETURN_IF_FAILED(list->get_Item(c, &channel));
        CComPtr<ITqm16Channel> typed;
        RETURN_IF_FAILED(channel.QueryInterface(&typed));
        channels.push_back(typed);
      }
      return S_OK;
    }));
    // Every record a channel will take, whole and valid, before any is applied.
    std::vector<CalRecord> records;
    for (std::size_t k = 0; k < channels.size(); ++k) {
      const std::size_t at = kHeaderBytes + k * static_cast<std::size_t>(block);
      if (at >= bytes.size()) break;  // the file ends before this record
      // A record must hold every field the reader takes; only its unread tail may be missing.
      if (at + kRecordFieldBytes > bytes.size())
        return ReportCalFile(VYX_E_FILE_INVALID, "Cannot open cal file (a channel record is cut short)...");
      records.push_back(ParseRecord(bytes, at));
      RETURN_IF_FAILED(CheckRecord(records.back()));
    }
    for (std::size_t k = 0; k < records.size(); ++k) RETURN_IF_FAILED(ApplyRecord(channels[k], records[k]));
    return S_OK;
  });
}

}  // namespace quendo
