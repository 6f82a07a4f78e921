// A small analog-input expansion for the device engine's tests: each listed
// channel takes one hardware sample, whose raw counts it converts to
// counts x scale. It records how often the device asked for its entries.
#pragma once

#include <vector>

#include "acquisition_fake_device.h"
#include "base/vyx_base.h"
#include "channels/device_expansion_ops.h"
#include "contract_stubs.h"
#include "quendo/errors.h"

namespace devices_test {

// The order of positions ties the methods together: AddToVector appends to it, and BuildScanArrays
// and ConvertScans both walk it, so the nth scan entry and the nth raw column belong to the same
// channel.
class FakeExpansion final
    : public contract_stubs::ExpansionStubs<quendo::VyxBase<IExpansion, _IIntExpansion, quendo::_IIntExpansionScans>> {
 public:
  FakeExpansion() {
    SetObjectType(otAI);
    SetId(1);
  }
  const CLSID& ClassId() const noexcept override { return acquisition_test::CLSID_FakeDevice; }
  HRESULT AddToScanList() override { return E_NOTIMPL; }
  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }
  HRESULT AddToVector(LONG, LONG position, IScannable*) override {
    positions.push_back(position);
    return S_OK;
  }
  HRESULT ClearVector() override {
    positions.clear();
    return S_OK;
  }
  // The count follows the listed channels, one per position, so it is zero after ClearVector.
  HRESULT FetchSamplingIntervals(LONG* five, LONG* ten) override {
    *five = 0;
    *ten = static_cast<LONG>(positions.size());
    return S_OK;
  }
  HRESULT SetVqxConfig(LONG) override { return S_OK; }

  // Appends without clearing, so entries already in the arrays stay ahead of these; position 2
  // becomes channel 18. A negative handle counts as a build but not as a send.
  HRESULT BuildScanArrays(LONG handle, bool, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                          std::vector<DWORD>& flags) override {
    ++builds;
    if (handle >= 0) ++sends;
    for (const LONG position : positions) {
      channels.push_back(static_cast<DWORD>(16 + position));
      gains.push_back(0);
      flags.push_back(0);
    }
    return S_OK;
  }
  // Raw samples are read by column but written by position. With positions {2, 0}, rawStride 2,
  // outStride 3 and *rawColumn 0, raw[0] and raw[2] go to out[2] and out[5].
  HRESULT ConvertScans(const quendo::ConversionBlock& block, LONG* rawColumn, LONG* column) override {
    // Fails before any output is written or either column advances.
    if (failConversion) return VYX_E_CONVERSION;
    for (const LONG position : positions) {
      for (LONG k = 0; k < block.scans; ++k) {
        block.out[position + k * block.outStride] = static_cast<float>(block.raw[*rawColumn + k * block.rawStride]) * scale;
      }
      ++*rawColumn;
      ++*column;
    }
    return S_OK;
  }
  HRESULT ConvertSimulatedScans(const quendo::ConversionBlock& block, LONG* rawColumn, LONG* column) override {
    return ConvertScans(block, rawColumn, column);
  }

  std::vector<LONG> positions;
  float scale = 0.001f;
  bool failConversion = false;
  int builds = 0;
  int sends = 0;
};

}  // namespace devices_test
