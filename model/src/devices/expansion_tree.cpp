// The expansion tree of a Tremolux unit, read from the unit: its digital
// port, its counter (the /516 family), its eight direct inputs, the option
// card it reports, and one module input per module found on the expansion
// port, in module-position order up to the first empty position.
#include <array>

#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "devices/device.h"
#include "errors/device_types.h"
#include "devices/device_text.h"
#include "errors/report.h"
#include "quendo/modules_tqm.h"

namespace quendo {
namespace {

constexpr LONG kInfoModuleCode = 2;
constexpr LONG kInfoOptionCode = 3;
constexpr LONG kUnitChannel = 1;
constexpr LONG kModulePositions = 8;

// The option card by the code the unit reports; other codes set nothing.
struct OptionCode {
  DWORD code;
  TremoluxOption option;
};
constexpr OptionCode kOptionCodes[] = {
    {6, trxoTqm11}, {7, trxoTqm12}, {23, trxoTqm12}, {8, trxoTqm13}, {24, trxoTqm13},
};

// The module class by the code the unit reports at a module position.
struct ModuleCode {
  DWORD code;
  AnalogInputType type;
  bool carriesOption;  // the module reports an option card of its own
};
constexpr ModuleCode kModuleCodes[] = {
    {10, aitTqm10, true},   {11, aitTqm14, false}, {12, aitTqm15, false},  {14, aitTqm16, false},
    {21, aitTqm16, false},  {20, aitTqm10H, true}, {22, aitTqm10A, true},  {25, aitTqm17, false},
    {28, aitTqm18, false},
};

// The code a unit reports; a failed read counts as 0 (nothing there).
DWORD ReadCode(LONG handle, LONG channel, LONG info) noexcept {
  DWORD code = 0;
  if (Hardware().vyxGetInfo(handle, channel, info, &code) != VYX_ERROR_NONE) return 0;
  return code;
}

// The option of a reported code; false when the code names none.
bool OptionOf(DWORD code, TremoluxOption* option) noexcept {
  for (const OptionCode& row : kOptionCodes) {
    if (row.code != code) continue;
    *option = row.option;
    return true;
  }
  return false;
}

}  // namespace

HRESULT Device::GenerateExpansionTree() {
  if (!IsTremoluxModel()) return E_NOTIMPL;
  LONG handle = VYX_INVALID_HANDLE;
  RETURN_IF_FAILED(GetVqxHandle(&handle));
  const HRESULT result = com::Guarded(ClassId(), ITremolux::iid, [&]() -> HRESULT {
    const CComVariant first(static_cast<LONG>(dmpPosition0));
    CComPtr<IDigitalIO> port;
    RETURN_IF_FAILED(digitalIOs_->Add(diotTrxDirect, dbaTrxAddress0, first, &port));
    if (IsTremolux516Family(model_.type)) {
      CComPtr<ICounter> counter;
      RETURN_IF_FAILED(counters_->Add(dctDirect32bit, dcpCounter0, &counter));
    }
    for (LONG base = dbcTremoluxChannel1; base <= dbcTremoluxChannel8; ++base) {
      CComPtr<IAnalogInput> direct;
      RETURN_IF_FAILED(analogInputs_->Add(aitDirect, static_cast<DeviceBaseChannel>(base), first, &direct));
    }
    TremoluxOption option = trxoNone;
    if (OptionOf(ReadCode(handle, kUnitChannel, kInfoOptionCode), &option)) RETURN_IF_FAILED(put_Option(option));

    for (LONG position = 0; position < kModulePositions; ++position) {
      const LONG channel = 9 + 8 * position;
      const DWORD code = ReadCode(handle, channel, kInfoModuleCode);
      if (code == 0) break;
      const ModuleCode* module = nullptr;
      for (const ModuleCode& row : kModuleCodes)
        if (row.code == code) module = &row;
      if (!module) {
        return ReportFormattedError(VYX_E_INVALID_VALUE, ClassId(), ITremolux::iid,
                                    "The unit reports an unknown module (code %u) on ModulePosition%d.",
                                    static_cast<unsigned>(code), static_cast<int>(position));
      }
      CComPtr<IAnalogInput> added;
      RETURN_IF_FAILED(
          analogInputs_->Add(module->type, dbcTremoluxExpansionPort, CComVariant(position), &added));
      if (!module->carriesOption) continue;
      if (!OptionOf(ReadCode(handle, channel, kInfoOptionCode), &option)) continue;
      CComPtr<ITremoOption> card;
      RETURN_IF_FAILED(added.QueryInterface(&card));
      RETURN_IF_FAILED(card->put_Option(option));
    }
    return S_OK;
  });
  ReleaseVqxHandle();
  return result;
}

}  // namespace quendo
