// InputChannelCore: what every input channel adds to the scannable base:
// its ranges and selected range, the common part of its Init (name, units,
// the starts and stops of its device family), the default scan flags, the
// conversion to its output units and the selected range in its saved form.
// The channel template (input_channel.h) holds one.
#pragma once

#include <mutex>

#include "base/vyx_object.h"
#include "channels/scannable_core.h"
#include "com/com_ptr.h"
#include "quendo/channels.h"
#include "quendo/range_types.h"
#include "quendo/ranges_units.h"
#include "ranges/ranges.h"

namespace quendo {

class SavedElement;

class InputChannelCore {
 public:
  InputChannelCore(VyxObject& self, ScannableCore& scannable) noexcept : self_(self), scannable_(scannable) {}
  InputChannelCore(const InputChannelCore&) = delete;
  InputChannelCore& operator=(const InputChannelCore&) = delete;

  // The steps of Init after the scannable base's: object type, volts, name
  // from the channel number, ID, Ranges, units, starts and stops by family.
  HRESULT Init() noexcept;
  void Release() noexcept;

  HRESULT GetSelectedRange(IRange** range) const noexcept;
  // Anything that is not a range of the model: "not a range", selection kept.
  HRESULT SetSelectedRange(IRange* range) noexcept;
  HRESULT GetRanges(IRanges** ranges) const noexcept;
  // Forgets the selected range (before the ranges are replaced).
  void ClearSelectedRange() noexcept;
  Ranges* RangeList() const noexcept { return ranges_.Get(); }

  // The selected range's type and minimum; rtUnknown and 0 without one.
  RangeType SelectedType() const noexcept;
  FLOAT SelectedMinimum() const noexcept;

  // 4 unipolar, 6 bipolar, plus the sampling-interval bits of the /2000 boards.
  LONG DefaultScanFlags() const noexcept;

  HRESULT ConvertToOutputUnits(FLOAT value, FLOAT* result) const noexcept;
  HRESULT ConvertFromOutputUnits(FLOAT value, FLOAT* result) const noexcept;

  // The scannable element with the selected range's position added.
  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept;
  // The selected range first, then the scannable element: the units a
  // range brings (temperatures) must be there before EngrUnits is put.
  // `channel` is the class's own IInputChannel, so its own put runs.
  HRESULT ReadNode(IUnknown* node) noexcept;
  // The saved SelectedRange (a position in `ranges`) selected again; one
  // that names no range refuses the load, save a position the channel's
  // list once had (see KeepFormerRangePositions).
  HRESULT ReadSelectedRange(const SavedElement& saved, Ranges* ranges) noexcept;
  // The channel's range list once had `count` positions, more than it
  // offers now: a file naming one past the list loads, the selection left
  // as it was (a position with no range is passed over).
  void KeepFormerRangePositions(LONG count) noexcept { formerRangeCount_ = count; }

 private:
  VyxObject& self_;
  ScannableCore& scannable_;
  mutable std::mutex mutex_;  // guards selected_ only; never held across a call out
  CComPtr<IRange> selected_;
  CComPtr<Ranges> ranges_;
  LONG formerRangeCount_ = 0;
};

}  // namespace quendo
