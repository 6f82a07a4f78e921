#include "auto_range.h"

#include <chrono>

#include "com/ccomvariant.h"
#include "com/message_queue.h"
#include "error_display.h"
#include "message_box.h"
#include "com/model_call.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/ranges_units.h"
#include "range_kinds.h"

namespace scanlist_util {
using com::Query;
using com::Use;
namespace {

using Clock = std::chrono::steady_clock;

// The acquisition above a scan list: its configuration's parent.
CComPtr<IAcq> AcquisitionOf(const CComPtr<IScanList>& scanList) {
  CComPtr<IVyxBase> config;
  MODEL_CALL(scanList, get_Parent(&config));
  CComPtr<IVyxBase> acquisition;
  MODEL_CALL(config, get_Parent(&acquisition));
  return Query<IAcq>(acquisition);
}

// Each entry of the run: every one for position 0, else the one given.
template <class Body>
void ForEntries(LONG position, LONG count, Body body) {
  if (position != 0) {
    body(position);
    return;
  }
  for (LONG p = 1; p <= count; ++p) body(p);
}

// The first range, so that the test sees the whole signal (a Pxm8's
// attenuation jumper stays as the card is set: its first range is the widest
// the jumper allows). A failure is the entry's alone: a port or counter
// fails on its empty channel reference without an error object, so nothing
// is shown for it.
void PrepareEntry(const CComPtr<IScanList>& scanList, LONG position) {
  try {
    CComPtr<IScannable> entry;
    MODEL_CALL(scanList, get_Item(position, &entry));
    const CComPtr<IInputChannel> channel = Query<IInputChannel>(entry);
    CComPtr<IRanges> ranges;
    MODEL_CALL(channel, get_Ranges(&ranges));
    CComPtr<IRange> first;
    MODEL_CALL(ranges, get_Item(1, &first));
    MODEL_CALL(first, UseAsSelectedRange());
  } catch (const com::ComError& error) {
    dump_error_object(error);
  }
}

// Waits, serving the thread's messages, until the test acquisition is
// complete or the time-out has passed (then with a box). Each turn takes one
// message, so the wait looks again whenever one arrives.
void WaitForCompletion(const AutoRangeContext& context, Clock::time_point started) {
  for (;;) {
    AcqCompletionStatus status = acsPending;
    MODEL_CALL(context.acquisition, get_CompletionStatus(&status));
    if (status == acsComplete) return;
    if (Clock::now() - started > std::chrono::milliseconds(context.timeoutMs)) {
      ShowMessageBox("Function: AutoRangeItem Timeout", "QvnHelper");
      return;
    }
    if (!com::DoEvents()) {
      // The program is quitting: stop waiting, and leave the quit for the
      // caller's own loop.
      PostQuitMessage(0);
      return;
    }
  }
}

LONG Run(AutoRangeContext& context, LONG position) {
  context.acquisition = AcquisitionOf(context.scanList);
  BOOL active = FALSE;
  MODEL_CALL(context.acquisition, get_Active(&active));
  if (active) return kRunActive;

  CComPtr<IConfig> config;
  MODEL_CALL(context.acquisition, get_Config(&config));
  CComPtr<IStop> savedStop;
  MODEL_CALL(config, get_SelectedStop(&savedStop));
  CComPtr<IStart> savedStart;
  MODEL_CALL(config, get_SelectedStart(&savedStart));
  MODEL_CALL(config, get_ScanRate(&context.savedScanRate));
  MODEL_CALL(config, get_ScanCount(&context.savedScanCount));

  CComPtr<IStarts> starts;
  MODEL_CALL(context.acquisition, get_Starts(&starts));
  CComPtr<IStart> manual;
  MODEL_CALL(starts, get_ItemByType(sttManual, &manual));
  MODEL_CALL(manual, UseAsAcqStart());
  CComPtr<IStops> stops;
  MODEL_CALL(context.acquisition, get_Stops(&stops));
  CComPtr<IStop> scanCount;
  MODEL_CALL(stops, get_ItemByType(sptScanCount, &scanCount));
  MODEL_CALL(scanCount, UseAsAcqStop());

  LONG count = 0;
  if (position == 0) MODEL_CALL(context.scanList, get_Count(&count));
  ForEntries(position, count, [&](LONG p) { PrepareEntry(context.scanList, p); });

  MODEL_CALL(config, put_ScanRate(context.rate));
  MODEL_CALL(config, put_ScanCount(context.scans));
  MODEL_CALL(context.acquisition, Arm());
  MODEL_CALL(context.acquisition, Start());
  WaitForCompletion(context, Clock::now());

  CComPtr<IDataStore> store;
  MODEL_CALL(context.acquisition, get_DataStore(&store));
  MODEL_CALL(store, FetchData(&context.dataBuffer, CComVariant(context.scans), &context.returnedScans));
  const com::SafeArrayAccess<const float> access(context.dataBuffer.Get());
  if (!access) {
    ShowMessageBox("SafeArrayAccessData failed", "Whoops!");
    return kRunDone;
  }
  context.samples = access.Span();
  MODEL_CALL(context.scanList, get_Count(&context.entryCount));
  ForEntries(position, context.entryCount, [&](LONG p) {
    float minimum = 0.0f;
    float maximum = 0.0f;
    GetItemMinMax(context, p, minimum, maximum);
    SelectItemRange(context.scanList, p, minimum, maximum);
  });

  MODEL_CALL(savedStop, UseAsAcqStop());
  MODEL_CALL(savedStart, UseAsAcqStart());
  MODEL_CALL(config, put_ScanCount(context.savedScanCount));
  MODEL_CALL(config, put_ScanRate(context.savedScanRate));
  context.samples = {};
  return kRunDone;
}

}  // namespace

LONG RunAutoRange(AutoRangeContext& context, LONG position) {
  if (position < 0) return kRunFailed;
  if (!context.scanList) return kRunNoScanList;
  try {
    const LONG status = Run(context, position);
    context.dataBuffer.Attach(nullptr);
    return status;
  } catch (const com::ComError& error) {
    context.samples = {};
    dump_quendo_error(error);
    return kRunFailed;
  }
}

void GetItemMinMax(const AutoRangeContext& context, LONG position, float& minimum, float& maximum) {
  minimum = 0.0f;
  maximum = 0.0f;
  if (position < 1 || position > context.entryCount) return;
  const auto stride = static_cast<std::size_t>(context.entryCount);
  for (LONG scan = 0; scan < context.returnedScans; ++scan) {
    const std::size_t index = static_cast<std::size_t>(scan) * stride + static_cast<std::size_t>(position - 1);
    if (index >= context.samples.size()) break;
    const float sample = context.samples[index];
    if (sample <= minimum) minimum = sample;
    if (sample >= maximum) maximum = sample;
  }
}

}  // namespace scanlist_util
