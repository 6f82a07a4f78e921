/*
 * Builds an output expansion from its type. Each kind has a constant row with its settings and
 * channel collection, an alias that fixes its interfaces, and an entry in kOutputClasses that
 * joins the two. CreateAnalogOutput looks the type up and calls the entry's make function, so a
 * new kind needs all three.
 */
#include <new>
#include <string_view>

#include "analog_outputs/analog_output.h"
#include "analog_outputs/analog_output_kind.h"
#include "analog_outputs/output_channels.h"
#include "base/create.h"

namespace quendo {
namespace {

// Named arrays, because a string literal can't be a template argument.
constexpr char16_t kDirectAOChannelsName[] = u"DirectAO Channels Collection";
constexpr char16_t kPxm2ChannelsName[] = u"Pxm2 Channels Collection";
constexpr char16_t kPxm5ChannelsName[] = u"Pxm5 Channels Collection";

template <class Collection, const char16_t* name>
HRESULT CreateChannels(IUnknown* expansion, IOutputChannels** channels) noexcept {
  return CreateChild<Collection>(expansion, channels, std::u16string_view(name));
}

// The rows need static storage, since each expansion keeps a reference to its row for life.
constexpr AnalogOutputKind kDirectAO = {aotDirect, u"DirectAO", 1, 1, octDirect,
                                        CreateChannels<DirectAOChannels, kDirectAOChannelsName>};
constexpr AnalogOutputKind kPxm2 = {aotPxm2, u"Pxm2", 4, 4, octPxm2,
                                    CreateChannels<Pxm2Channels, kPxm2ChannelsName>};
constexpr AnalogOutputKind kPxm5 = {aotPxm5, u"Pxm5", 4, 4, octPxm5,
                                    CreateChannels<Pxm5Channels, kPxm5ChannelsName>};

using DirectAO = AnalogOutput<IDirectAO, IDirectAOChannels, CLSID_DirectAO>;
using Pxm2 = AnalogOutput<IPxm2, IPxm2Channels, CLSID_Pxm2, _IIntPxm2>;
using Pxm5 = AnalogOutput<IPxm5, IPxm5Channels, CLSID_Pxm5, _IIntPxm5>;

template <class T, const AnalogOutputKind& kind>
HRESULT Make(IAnalogOutput** output) {
  // The smart pointer holds the object, so a failing FinalConstruct lets it go, and the query
  // hands the caller a reference of its own.
  CComPtr<T> object(new T(kind));
  RETURN_IF_FAILED(object->FinalConstruct());
  return object->QueryInterface(IAnalogOutput::iid, reinterpret_cast<void**>(output));
}

struct OutputClass {
  AnalogOutputType type;
  HRESULT (*make)(IAnalogOutput** output);
};
const OutputClass kOutputClasses[] = {
    {aotDirect, Make<DirectAO, kDirectAO>},
    {aotPxm2, Make<Pxm2, kPxm2>},
    {aotPxm5, Make<Pxm5, kPxm5>},
};

}  // namespace

HRESULT CreateAnalogOutput(AnalogOutputType type, IAnalogOutput** output) noexcept {
  if (!output) return VYX_E_NULL_POINTER;
  *output = nullptr;
  for (const OutputClass& row : kOutputClasses) {
    if (row.type != type) continue;
    try {
      // Make can throw from new, and this function is noexcept: an exception that left it would
      // end the program.
      return row.make(output);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return VYX_E_INVALID_VALUE;
}

}  // namespace quendo
