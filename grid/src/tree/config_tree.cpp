/*
 * Walks the device collection depth first and adds a node for each shown device, its collections,
 * their members and the channels. AddDeviceNodes picks the devices, AddDeviceNode handles one of
 * them, and the small helpers create, label and bind the nodes. The caller's counter passes by
 * reference through the whole walk and only AddLeaf advances it, so leaves are numbered in the
 * order they are added.
 */
#include "tree/config_tree.h"

#include <QTreeWidget>

#include <limits>
#include <stdexcept>

#include "model/model_get.h"
#include "names/display_names.h"
#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"

namespace lumetra {

// A null node and a node that was never tagged both give 0, because an unset role converts to 0.
int TagOf(const QTreeWidgetItem* node) { return node ? node->data(0, kTagRole).toInt() : 0; }

void BindNode(RowBindings& bindings, CComPtr<IVyxBase> object, QTreeWidgetItem* node, std::int16_t row) {
  const int position = bindings.Add(std::move(object), row);
  node->setData(0, kTagRole, position);
}

namespace {

// The constructor appends the node to the parent, which then owns it, so the plain pointer needs
// no delete.
QTreeWidgetItem* AddChild(QTreeWidgetItem* parent) {
  auto* node = new QTreeWidgetItem(parent);
  return node;
}

// Bindings hold one interface type, so each model object is queried for it before it is bound.
template <class I>
CComPtr<IVyxBase> Base(const CComPtr<I>& object) {
  return com::Query<IVyxBase>(object);
}

}  // namespace

void ConfigTreeBuilder::AddDeviceNodes(const CComPtr<IDevices>& devices, QTreeWidgetItem* node,
                                       std::int16_t& counter) {
  node->setExpanded(true);
  // Row -1 marks a node without a spreadsheet row; leaves get their number in AddLeaf.
  BindNode(bindings_, Base(devices), node, -1);
  node->setText(0, NameOf(devices));
  for (long i = 1, n = CountOf(devices); i <= n; ++i) {
    const CComPtr<IDevice> device = ItemOf(devices, i);
    // The filter is a 1-based position and 0 shows every device. With 2 and three devices, only
    // the second is added, and the skipped ones use up no row numbers, so its first leaf gets the
    // next number after the counter's starting value.
    if (displayDevice_ == i || displayDevice_ == 0) AddDeviceNode(device, node, counter);
  }
}

void ConfigTreeBuilder::AddDeviceNode(const CComPtr<IDevice>& device, QTreeWidgetItem* parent,
                                      std::int16_t& counter) {
  QTreeWidgetItem* node = AddChild(parent);
  parent->setExpanded(true);
  BindNode(bindings_, Base(device), node, -1);
  node->setText(0, GetDeviceTypeName(Get<DeviceType>(device, &IDevice::get_DeviceType)));

  // The order of the five blocks from here on decides the row numbers, so moving one renumbers the
  // leaves. With the counter at 0, 16 input channels and 2 output channels take rows 1 to 16 and
  // 17 to 18, and the digital ports go on from 19.
  const CComPtr<IAnalogInputs> inputs = Get<CComPtr<IAnalogInputs>>(device, &IDevice::get_AnalogInputs);
  QTreeWidgetItem* inputsNode = AddCollectionNode<IAnalogInputs, IAnalogInput>(inputs, node);
  for (long i = 1, n = CountOf(inputs); i <= n; ++i) {
    const CComPtr<IAnalogInput> input = ItemOf(inputs, i);
    QTreeWidgetItem* member = AddMemberNode(
        Base(input), GetAnalogInputTypeName(Get<AnalogInputType>(input, &IAnalogInput::get_AnalogInputType)),
        inputsNode);
    AddLeaves(Get<CComPtr<IInputChannels>>(input, &IAnalogInput::get_Channels), member, counter);
  }
  const CComPtr<IAnalogOutputs> outputs = Get<CComPtr<IAnalogOutputs>>(device, &IDevice::get_AnalogOutputs);
  QTreeWidgetItem* outputsNode = AddCollectionNode<IAnalogOutputs, IAnalogOutput>(outputs, node);
  for (long i = 1, n = CountOf(outputs); i <= n; ++i) {
    const CComPtr<IAnalogOutput> output = ItemOf(outputs, i);
    QTreeWidgetItem* member = AddMemberNode(Base(output), NameOf(output), outputsNode);
    AddLeaves(Get<CComPtr<IOutputChannels>>(output, &IAnalogOutput::get_Channels), member, counter);
  }
  const CComPtr<IDigitalIOs> digital = Get<CComPtr<IDigitalIOs>>(device, &IDevice::get_DigitalIOs);
  QTreeWidgetItem* digitalNode = AddCollectionNode<IDigitalIOs, IDigitalIO>(digital, node);
  for (long i = 1, n = CountOf(digital); i <= n; ++i) {
    const CComPtr<IDigitalIO> object = ItemOf(digital, i);
    QTreeWidgetItem* member = AddMemberNode(Base(object), NameOf(object), digitalNode);
    AddLeaves(Get<CComPtr<IPorts>>(object, &IDigitalIO::get_Ports), member, counter);
  }
  const CComPtr<ICounters> counters = Get<CComPtr<ICounters>>(device, &IDevice::get_Counters);
  QTreeWidgetItem* countersNode = AddCollectionNode<ICounters, ICounter>(counters, node);
  for (long i = 1, n = CountOf(counters); i <= n; ++i) {
    const CComPtr<ICounter> counterObject = ItemOf(counters, i);
    QTreeWidgetItem* member = AddMemberNode(Base(counterObject), NameOf(counterObject), countersNode);
    AddLeaves(Get<CComPtr<ICounterChannels>>(counterObject, &ICounter::get_Channels), member, counter);
  }
  // Timer outputs are leaves themselves, shown at once.
  const CComPtr<ITimerOutputs> timers = Get<CComPtr<ITimerOutputs>>(device, &IDevice::get_TimerOutputs);
  QTreeWidgetItem* timersNode = AddCollectionNode<ITimerOutputs, ITimerOutput>(timers, node);
  for (long i = 1, n = CountOf(timers); i <= n; ++i) {
    // Expanding inside the loop leaves a collection without timers untouched.
    timersNode->setExpanded(true);
    AddLeaf(Base(ItemOf(timers, i)), timersNode, counter);
  }
}

template <class Coll, class Member>
QTreeWidgetItem* ConfigTreeBuilder::AddCollectionNode(const CComPtr<Coll>& collection, QTreeWidgetItem* parent) {
  QTreeWidgetItem* node = AddChild(parent);
  parent->setExpanded(true);
  BindNode(bindings_, Base(collection), node, -1);
  node->setText(0, NameOf(collection));
  return node;
}

QTreeWidgetItem* ConfigTreeBuilder::AddMemberNode(CComPtr<IVyxBase> member, const QString& text,
                                                  QTreeWidgetItem* parent) {
  QTreeWidgetItem* node = AddChild(parent);
  parent->setExpanded(true);
  BindNode(bindings_, std::move(member), node, -1);
  node->setText(0, text);
  return node;
}

// Unlike the other helpers this one does not expand the parent, so it leaves the channels folded
// under their member.
template <class Channels>
void ConfigTreeBuilder::AddLeaves(const CComPtr<Channels>& channels, QTreeWidgetItem* parent,
                                  std::int16_t& counter) {
  for (long i = 1, n = CountOf(channels); i <= n; ++i) AddLeaf(Base(ItemOf(channels, i)), parent, counter);
}

void ConfigTreeBuilder::AddLeaf(CComPtr<IVyxBase> channel, QTreeWidgetItem* parent, std::int16_t& counter) {
  QTreeWidgetItem* node = AddChild(parent);
  // The name has to be read before the pointer is moved into the binding below.
  node->setText(0, NameOf(channel));
  // The check comes before the increment: 32767 is the last row the type can hold, and one more
  // would wrap to -32768.
  if (counter == std::numeric_limits<std::int16_t>::max()) throw std::overflow_error("Overflow");
  // The counter holds the last row given out, so it is raised first: starting from 0, the first
  // leaf gets row 1.
  ++counter;
  BindNode(bindings_, std::move(channel), node, counter);
}

}  // namespace lumetra
