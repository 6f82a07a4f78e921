/*
 * Shows a digital port's value as a number and as bit boxes, and reads, writes or turns the port
 * round. A table maps the page's type code to a width, a help topic and a set of function
 * pointers, and a null pointer there means the port lacks that ability. Read and Write act on the
 * port at once, while the Output box waits for WriteObject on apply. The members value_, previous_
 * and output_ are the shared state: UpdateData moves them to and from the fields, but the bit
 * boxes need SetBitsFromValue.
 */
#include "sheets/port_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>

#include "com/com_error.h"
#include "com/model_call.h"
#include "quendo/digital_io.h"
#include "quendo/modules_tqm.h"
#include "sheets/model_property.h"
#include "model_calls.h"
#include "ui/display_com_error.h"
#include "unit_call.h"

namespace explorer::sheets {

namespace {

constexpr const char* kNotes = "For more information regarding this interface press the Help Button.";
// The largest value that sixteen bits can hold, matching the widest port in the table.
constexpr LONG kLargestPrevious = 65535;

// The calls of a port interface, each present when the interface has it.
template <class I>
struct Calls {
  static LONG ReadValue(const CComPtr<IUnknown>& port) {
    LONG value = 0;
    MODEL_CALL(com::Query<I>(port), get_ReadValue(&value));
    return value;
  }
  static LONG WriteValue(const CComPtr<IUnknown>& port) {
    LONG value = 0;
    MODEL_CALL(com::Query<I>(port), get_WriteValue(&value));
    return value;
  }
  static void PutWriteValue(const CComPtr<IUnknown>& port, LONG value) {
    MODEL_CALL(com::Query<I>(port), put_WriteValue(value));
  }
  static void Update(const CComPtr<IUnknown>& port) { MODEL_CALL(com::Query<I>(port), Update()); }

  static constexpr PortCalls Of() {
    PortCalls calls{};
    if constexpr (requires(I& p, LONG* v) { p.get_ReadValue(v); }) calls.readValue = &ReadValue;
    if constexpr (requires(I& p, LONG* v) { p.get_WriteValue(v); }) {
      calls.writeValue = &WriteValue;
      calls.putWriteValue = &PutWriteValue;
    }
    calls.update = &Update;
    // Configuration is preferred, with ConfigurationJumper as the second choice. An interface with
    // neither leaves both direction pointers null, and the page then disables the Output box.
    if constexpr (requires(I& p, PortConfiguration* c) { p.get_Configuration(c); }) {
      using Direction = Property<I, &I::get_Configuration, &I::put_Configuration>;
      calls.direction = &Direction::Read;
      calls.putDirection = &Direction::Write;
    } else if constexpr (requires(I& p, PortConfiguration* c) { p.get_ConfigurationJumper(c); }) {
      using Direction = Property<I, &I::get_ConfigurationJumper, &I::put_ConfigurationJumper>;
      calls.direction = &Direction::Read;
      calls.putDirection = &Direction::Write;
    }
    return calls;
  }
};

// The Tqm17's digital output: one byte, written only (the low eight bits of the value).
struct DigitalOutCalls {
  static LONG WriteValue(const CComPtr<IUnknown>& port) {
    BYTE value = 0;
    MODEL_CALL(com::Query<ITqm17ChannelDigitalOut>(port), get_WriteValue(&value));
    return value;
  }
  static void PutWriteValue(const CComPtr<IUnknown>& port, LONG value) {
    // A value of 300 (0x12C), for example, is sent as 44 (0x2C).
    MODEL_CALL(com::Query<ITqm17ChannelDigitalOut>(port), put_WriteValue(static_cast<BYTE>(value & 0xFF)));
  }
  static void Update(const CComPtr<IUnknown>& port) {
    MODEL_CALL(com::Query<ITqm17ChannelDigitalOut>(port), Update());
  }
  static constexpr PortCalls Of() {
    PortCalls calls{};
    // With readValue and direction left null, ReadObject takes this port for an output and never
    // tries to read it.
    calls.writeValue = &WriteValue;
    calls.putWriteValue = &PutWriteValue;
    calls.update = &Update;
    return calls;
  }
};

constexpr const char* kPortHelp = "/Reference/Objects/Port.htm";

// The second column is the width in bits; above 8, the page shows the upper row of boxes. The
// codes are the ones that the sheet rows hand to SetType.
const PortKind kKinds[] = {
    {20, 8, Calls<IPort>::Of(), "/Reference/Objects/Specific_Channels/Pxm_Channels/Pxm20Port.htm"},
    {21, 8, Calls<IPort>::Of(), "/Reference/Objects/Specific_Channels/Pxm_Channels/Pxm21Port.htm"},
    {23, 8, Calls<IPxm23Port>::Of(), "/Reference/Objects/Specific_Channels/Pxm_Channels/Pxm23Port.htm"},
    {24, 8, Calls<IPxm24Port>::Of(), "/Reference/Objects/Specific_Channels/Pxm_Channels/Pxm24Port.htm"},
    {25, 8, Calls<IPxm25Port>::Of(), "/Reference/Objects/Specific_Channels/Pxm_Channels/Pxm25Port.htm"},
    {104, 8, Calls<IPort>::Of(), "/Reference/Objects/Specific_Channels/Direct_Channels/Digital_IO/P2LocalPort.htm"},
    {105, 16, Calls<IPort>::Of(), "/Reference/Objects/Specific_Channels/Direct_Channels/Digital_IO/P3LocalPort.htm"},
    {107, 8, Calls<IPxm208Port>::Of(), "/Reference/Objects/Specific_Channels/Pxm_Channels/Pxm208Port.htm"},
    {kTqm17DigitalOutput, 8, DigitalOutCalls::Of(), nullptr},
};

}  // namespace

const PortKind* PortKindOf(int code) {
  for (const PortKind& kind : kKinds) {
    if (kind.code == code) return &kind;
  }
  return nullptr;
}

PortPage::PortPage() : ModelPage("I/O", kNotes) {
  Place(new QGroupBox(QStringLiteral("Port Value")), QRect(7, 91, 210, 101));
  Place(new QLabel(QStringLiteral("Decimal Value")), QRect(14, 104, 56, 8));
  valueEdit_ = Place(new QLineEdit, QRect(72, 102, 44, 12));
  valueEdit_->setObjectName(QStringLiteral("Decimal Value"));
  Place(new QLabel(QStringLiteral("Previous Value")), QRect(14, 120, 56, 8));
  previousEdit_ = Place(new QLineEdit, QRect(72, 118, 44, 12));
  previousEdit_->setReadOnly(true);
  previousEdit_->setObjectName(QStringLiteral("Previous Value"));
  outputBox_ = Place(new QCheckBox(QStringLiteral("Output")), QRect(119, 102, 50, 10));
  Place(new QLabel(QStringLiteral("(Changes modes on Apply)")), QRect(119, 112, 96, 17))->setWordWrap(true);
  read_ = Place(new QPushButton(QStringLiteral("Read")), QRect(124, 131, 40, 13));
  write_ = Place(new QPushButton(QStringLiteral("Write")), QRect(170, 131, 40, 13));
  // Stays off until ReadObject has learned the direction.
  write_->setEnabled(false);
  // Bits 15 .. 8 above bits 7 .. 0, the highest on the left.
  for (int bit = 0; bit < 16; ++bit) {
    // Bit 10, for example, gives column 5 and so x = 86 in the upper row; bit 0 gives column 7 and
    // x = 114 in the lower one.
    const int column = 7 - bit % 8;
    const int row = bit < 8 ? 172 : 150;
    bits_[static_cast<std::size_t>(bit)] = Place(new QCheckBox, QRect(16 + 14 * column, row, 10, 10));
    bits_[static_cast<std::size_t>(bit)]->setObjectName(QStringLiteral("D%1").arg(bit));
    // The signal is clicked, which setChecked does not emit. With toggled, SetBitsFromValue would
    // call OnBitClicked for the boxes it changes and alter value_ a second time.
    QObject::connect(bits_[static_cast<std::size_t>(bit)], &QCheckBox::clicked, this,
                     [this, bit](bool checked) { OnBitClicked(bit, checked); });
  }
  Place(new QLabel(QStringLiteral("D7")), QRect(14, 163, 14, 8));
  Place(new QLabel(QStringLiteral("D0")), QRect(112, 163, 14, 8));
  highLabels_ = {Place(new QLabel(QStringLiteral("D15")), QRect(14, 141, 14, 8)),
                 Place(new QLabel(QStringLiteral("D8")), QRect(112, 141, 14, 8))};
  // The upper half stays hidden until ReadObject finds a port wider than 8 bits.
  for (int bit = 8; bit < 16; ++bit) bits_[static_cast<std::size_t>(bit)]->hide();
  for (QLabel* label : highLabels_) label->hide();
  QObject::connect(outputBox_, &QCheckBox::clicked, this, [this](bool checked) {
    // Only the member and the buttons change here; the port itself is turned by WriteObject.
    output_ = checked ? 1 : 0;
    UserChanged();
    ShowDirection(checked);
  });
  QObject::connect(read_, &QPushButton::clicked, this, [this] { OnRead(); });
  QObject::connect(write_, &QPushButton::clicked, this, [this] { OnWrite(); });
  QObject::connect(valueEdit_, &QLineEdit::textEdited, this, [this] { OnValueEdited(); });
}

void PortPage::DoDataExchange(ui::DataExchange& exchange) {
  ModelPage::DoDataExchange(exchange);
  exchange.Text(*valueEdit_, value_);
  exchange.Text(*previousEdit_, previous_);
  exchange.MinMax(previous_, 0, kLargestPrevious);
  exchange.Check(*outputBox_, output_);
}

void PortPage::ShowDirection(bool output) {
  write_->setEnabled(output);
  read_->setEnabled(!output);
}

void PortPage::SetBitsFromValue() {
  // A value of 5, for example, checks D0 and D2 and clears the rest, including boxes that are
  // hidden.
  for (int bit = 0; bit < 16; ++bit) bits_[static_cast<std::size_t>(bit)]->setChecked((value_ >> bit) & 1);
}

bool PortPage::ReadPort(const PortKind& kind) {
  // The update reads the port on the unit: a late unit takes seconds.
  const std::string name = PortName();
  LONG previous = 0;
  LONG value = 0;
  // The first read takes the value from before the update, the second the one the update fetched.
  // Both go into locals, so a read that fails or is given up leaves the page's members as they
  // were.
  const auto read = [&] {
    previous = kind.calls.readValue(port_);
    kind.calls.update(port_);
    value = kind.calls.readValue(port_);
  };
  if (!CallUnit("Reading " + name, {{"Reading " + name + " on its device...", read}})) return false;
  previous_ = previous;
  value_ = value;
  return true;
}

std::string PortPage::PortName() const { return NameOf(com::Query<IVyxBase>(port_)); }

void PortPage::ReadObject() {
  const PortKind* kind = PortKindOf(m_nType);
  if (!kind) return;
  const bool wide = kind->bits > 8;
  for (int bit = 8; bit < 16; ++bit) bits_[static_cast<std::size_t>(bit)]->setVisible(wide);
  for (QLabel* label : highLabels_) label->setVisible(wide);
  const PortCalls& calls = kind->calls;
  // A port of one direction shows it and cannot change it.
  const bool output = calls.direction ? calls.direction(port_) != 0 : calls.readValue == nullptr;
  outputBox_->setEnabled(calls.direction != nullptr);
  output_ = output ? 1 : 0;
  ShowDirection(output);
  if (output) {
    // An output is not updated here: both fields start from the value last set for writing.
    previous_ = calls.writeValue(port_);
    value_ = calls.writeValue(port_);
  } else {
    try {
      ReadPort(*kind);
    } catch (const com::ComError& refused) {
      // A port the device reads only in its scans (the P3 port outside the
      // Series 2000) refuses every call of its own: the page shows the last
      // value read and offers nothing the port would refuse.
      if (refused.Error() != E_NOINTERFACE) throw;
      // Reached only for the refusal tested above; other errors have already been passed on to the
      // caller.
      value_ = previous_;
      outputBox_->setEnabled(false);
      read_->setEnabled(false);
      write_->setEnabled(false);
    }
  }
  // The data exchange does not cover the bit boxes, so they are set here for both directions.
  SetBitsFromValue();
}

void PortPage::OnRead() {
  ui::GuardSlot([this] {
    const PortKind* kind = PortKindOf(m_nType);
    // The order matters: ReadPort calls readValue without testing it, so the null check has to
    // come first.
    if (!kind || !kind->calls.readValue || !ReadPort(*kind)) return;
    UpdateData(false);
    SetBitsFromValue();
  });
}

void PortPage::OnWrite() {
  // Fetches the typed number into value_ and stops if the fields do not pass the exchange.
  if (!UpdateData(true)) return;
  ui::GuardSlot([this] {
    const PortKind* kind = PortKindOf(m_nType);
    if (!kind || !kind->calls.writeValue) return;
    const std::string name = PortName();
    const LONG value = value_;
    LONG previous = previous_;
    // Set between the put and the update, so that a refused put leaves it false while a failure
    // during the update still counts as written.
    std::atomic<bool> written{false};
    // The update writes the port on the unit: a late unit takes seconds.
    const auto write = [&] {
      // Has to be read before the put, because writeBack restores this value and the page later
      // shows it as the previous one.
      previous = kind->calls.writeValue(port_);
      kind->calls.putWriteValue(port_, value);
      written = true;
      kind->calls.update(port_);
    };
    // Given up once written, the port gets its value from before back.
    const auto writeBack = [&] {
      kind->calls.putWriteValue(port_, previous);
      kind->calls.update(port_);
    };
    bool done = false;
    try {
      done = CallUnit("Writing " + name, {{"Writing " + name + " on its device...", write, writeBack}});
    } catch (...) {
      // The port was changed even though the call failed, so this is recorded before the error
      // goes on to GuardSlot.
      if (written) WroteAtOnce();
      throw;
    }
    if (written) WroteAtOnce();
    // A write that was given up has still been recorded above, but the Previous Value field stays
    // unchanged.
    if (!done) return;
    previous_ = previous;
    UpdateData(false);
  });
}

void PortPage::OnValueEdited() {
  // Text that does not pass leaves the boxes at the last good value. The number reaches the port
  // through the Write button; applying the page sets just the direction.
  if (!UpdateData(true)) return;
  SetBitsFromValue();
}

void PortPage::OnBitClicked(int bit, bool checked) {
  const LONG weight = LONG{1} << bit;
  // Adding and subtracting works because the boxes mirror value_: with 5 shown, checking D3 adds 8
  // and gives 13, and clearing it returns to 5. A box out of step with its bit would corrupt the
  // others.
  value_ += checked ? weight : -weight;
  UpdateData(false);
}

void PortPage::WriteObject() {
  const PortKind* kind = PortKindOf(m_nType);
  if (!kind || !kind->calls.putDirection) return;
  const std::string name = PortName();
  const LONG output = output_;
  LONG previous = previous_;
  // The direction is set on the unit: a late unit takes seconds.
  const auto write = [&] {
    kind->calls.putDirection(port_, output);
    // The port is asked again after the turn, from its write side or its read side, so the
    // Previous Value field matches the new direction.
    previous = output ? kind->calls.writeValue(port_) : kind->calls.readValue(port_);
  };
  if (!CallUnit("Applying " + name, {{"Setting the direction of " + name + "...", write}})) return;
  previous_ = previous;
  UpdateData(false);
}

std::optional<std::string> PortPage::HelpTopic() const {
  const PortKind* kind = PortKindOf(m_nType);
  // An unknown code falls back to the general port topic, while a known kind without a topic
  // offers no help.
  if (!kind) return kPortHelp;
  if (!kind->help) return std::nullopt;
  return kind->help;
}

}  // namespace explorer::sheets
