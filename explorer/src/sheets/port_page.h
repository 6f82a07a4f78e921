// The I/O page of a digital port: the port's value as a decimal number and
// as a row of bit boxes kept in step, Read and Write that reach the port at
// once (through its Update), and the port's direction, which waits for
// Apply. The kinds of port differ only by the interface they are reached
// through, their width and which directions they have: one row each.
#pragma once

#include <array>

#include "com/com_ptr.h"
#include "sheets/model_page.h"
#include "wintypes/wintypes.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace explorer::sheets {

// What a kind of port offers; a null call is one the kind does not have.
struct PortCalls {
  LONG (*readValue)(const CComPtr<IUnknown>& port);
  LONG (*writeValue)(const CComPtr<IUnknown>& port);
  void (*putWriteValue)(const CComPtr<IUnknown>& port, LONG value);
  void (*update)(const CComPtr<IUnknown>& port);
  // The direction (1 output, 0 input); null for a port of one direction.
  LONG (*direction)(IUnknown* port);
  void (*putDirection)(IUnknown* port, LONG output);
};

struct PortKind {
  int code;  // the page's type code
  int bits;
  PortCalls calls;
  const char* help;  // null: no help
};

// The code of the Tqm17's digital-output channel, written as a port of one byte.
inline constexpr int kTqm17DigitalOutput = 17;

// The row of a type code; null for a code that selects no port.
const PortKind* PortKindOf(int code);

class PortPage : public ModelPage {
 public:
  PortPage();

  void SetObject(CComPtr<IUnknown> port) { port_ = std::move(port); }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;
  std::optional<std::string> HelpTopic() const override;

 private:
  // Write and Read are available for a port of this direction.
  void ShowDirection(bool output);
  // Reads the port now, off the window's thread: previous value, Update,
  // the new value. False when the user gave it up (nothing changed).
  bool ReadPort(const PortKind& kind);
  std::string PortName() const;
  void SetBitsFromValue();
  void OnRead();
  void OnWrite();
  void OnValueEdited();
  void OnBitClicked(int bit, bool checked);

  CComPtr<IUnknown> port_;
  LONG previous_ = 0;
  LONG value_ = 0;
  int output_ = 0;
  QLineEdit* valueEdit_;
  QLineEdit* previousEdit_;
  QCheckBox* outputBox_;
  QPushButton* read_;
  QPushButton* write_;
  std::array<QCheckBox*, 16> bits_{};  // by bit number
  std::array<QLabel*, 2> highLabels_{};  // "D15" and "D8"
};

}  // namespace explorer::sheets
