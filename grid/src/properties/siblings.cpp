/*
 * Finds an object's index and its siblings under analog inputs, analog outputs and digital I/O.
 * SiblingsOf picks the parent's collection by the interface the parent answers to, and
 * SiblingCount and SiblingAt fetch that collection afresh on each call.
 */
#include "siblings.h"

#include "com/ccombstr.h"
#include "com/model_call.h"
#include "model_access.h"
#include "quendo/analog_io.h"
#include "quendo/channels.h"
#include "quendo/digital_io.h"

namespace lumetra::properties {

LONG IndexOf(IVyxBase* object) {
  const CComPtr<IUnknown> unknown(object);
  LONG index = 0;
  if (const auto scannable = com::Query<IScannable>(unknown)) {
    MODEL_CALL(scannable, get_Index(&index));
  } else {
    // An object without IScannable is taken for an output channel, whose own interface supplies
    // the index.
    MODEL_CALL(com::Require<IOutputChannel>(object), get_Index(&index));
  }
  return index;
}

CComPtr<IVyxColl> SiblingsOf(IVyxBase* parent) {
  const CComPtr<IUnknown> unknown(parent);
  if (const auto input = com::Query<IAnalogInput>(unknown)) {
    CComPtr<IInputChannels> channels;
    MODEL_CALL(input, get_Channels(&channels));
    return CComPtr<IVyxColl>(channels.Get());
  }
  if (const auto output = com::Query<IAnalogOutput>(unknown)) {
    CComPtr<IOutputChannels> channels;
    MODEL_CALL(output, get_Channels(&channels));
    return CComPtr<IVyxColl>(channels.Get());
  }
  // A parent that is neither analog input nor analog output has to be digital I/O, so this
  // interface is required, not queried.
  CComPtr<IPorts> ports;
  MODEL_CALL(com::Require<IDigitalIO>(parent), get_Ports(&ports));
  return CComPtr<IVyxColl>(ports.Get());
}

LONG SiblingCount(IVyxBase* parent) {
  LONG count = 0;
  MODEL_CALL(SiblingsOf(parent), get_Count(&count));
  return count;
}

CComPtr<IVyxBase> SiblingAt(IVyxBase* parent, LONG index) {
  CComPtr<IDispatch> item;
  MODEL_CALL(SiblingsOf(parent), FetchItem(index, &item));
  return com::Require<IVyxBase>(item.Get());
}

}  // namespace lumetra::properties
