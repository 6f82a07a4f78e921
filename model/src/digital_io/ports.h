// The port collections of the digital I/O cards: every one holds its card's
// ports in port-number order, answers IPorts and its kind's typed interface
// with the named getters of fixed items. The card (their parent) creates
// them and adds the ports; clients cannot add or remove.
#pragma once

#include "base/collection.h"
#include "channels/fixed_collection_persist.h"
#include "digital_io/digital_io_kind.h"
#include "persist/persist_keys.h"

namespace quendo {

template <class OwnColl>
class Ports : public Collection<IPorts, OwnColl> {
 public:
  explicit Ports(const DigitalIOKind& kind) : kind_(kind) {}

  HRESULT Init() override {
    this->SetCollectionType(ctPorts);
    this->SetObjectType(otPorts);
    RETURN_IF_FAILED(this->SetName(u"Digital IO Ports Collection"));
    return this->SetName(kind_.portsName);
  }

  // IQvnPersist: element Ports; the reader restores the existing ports in order.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return this->WriteNamedNode(document, PersistKeyText(pkPorts), node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return ConsumeFixedCollectionNode(node, this->Items(), pkScannable); }

  // Port `number` of the kind, its parent the card; appended after its Init,
  // whose result is returned.
  HRESULT AddPort(LONG number, IPort** port) {
    if (!port) return VYX_E_NULL_POINTER;
    *port = nullptr;
    CComPtr<IPort> made;
    RETURN_IF_FAILED(kind_.makePort(kind_, number, &made));
    CComPtr<_IIntBase> inner;
    RETURN_IF_FAILED(made.QueryInterface(&inner));
    RETURN_IF_FAILED(inner->put_Parent(this->GetParent()));
    const HRESULT initialised = inner->Init();
    // Appended whatever Init answered, as the cards' channels are.
    RETURN_IF_FAILED(this->AppendItem(made));
    *port = made.Detach();
    return initialised;
  }

 protected:
  template <class Item>
  HRESULT NamedItem(LONG position, Item** out) {
    if (!out) return VYX_E_NULL_POINTER;
    return this->LookupItem(position, Item::iid, reinterpret_cast<void**>(out));
  }

 private:
  const DigitalIOKind& kind_;
};

// Named getters of fixed items, one line each.
#define QUENDO_PORT_GETTER(name, position) \
  HRESULT get_##name(typename OwnColl::ItemType** out) override { return this->NamedItem(position, out); }

template <class OwnColl>
class LetteredPorts final : public Ports<OwnColl> {  // DirectP2
 public:
  using Ports<OwnColl>::Ports;
  QUENDO_PORT_GETTER(PortA, 1)
  QUENDO_PORT_GETTER(PortB, 2)
  QUENDO_PORT_GETTER(PortC, 3)
};

template <class OwnColl>
class P3Ports final : public Ports<OwnColl> {  // DirectP3
 public:
  using Ports<OwnColl>::Ports;
  QUENDO_PORT_GETTER(P3Digital, 1)
};

template <class OwnColl>
class OneBankPorts : public Ports<OwnColl> {  // Pxm23, Pxm24
 public:
  using Ports<OwnColl>::Ports;
  QUENDO_PORT_GETTER(Port0A, 1)
  QUENDO_PORT_GETTER(Port0B, 2)
  QUENDO_PORT_GETTER(Port0C, 3)
};

template <class OwnColl>
class TwoBankPorts final : public OneBankPorts<OwnColl> {  // Pxm20, Pxm21
 public:
  using OneBankPorts<OwnColl>::OneBankPorts;
  QUENDO_PORT_GETTER(Port1A, 4)
  QUENDO_PORT_GETTER(Port1B, 5)
  QUENDO_PORT_GETTER(Port1C, 6)
};

template <class OwnColl>
class NumberedPorts : public Ports<OwnColl> {  // Pxm25, TrxDirectDIO
 public:
  using Ports<OwnColl>::Ports;
  QUENDO_PORT_GETTER(Port0, 1)
};

template <class OwnColl>
class TwoNumberedPorts final : public NumberedPorts<OwnColl> {  // Pxm208
 public:
  using NumberedPorts<OwnColl>::NumberedPorts;
  QUENDO_PORT_GETTER(Port1, 2)
};

#undef QUENDO_PORT_GETTER

}  // namespace quendo
