// PortCore: the state and behaviour every digital port shares: its number
// and hardware arguments, direction, the values last read and written,
// reading and writing through the hardware API library, its hardware
// channel and persistence. The port class template (port.h) holds one.
#pragma once

#include <atomic>

#include "base/vyx_object.h"
#include "channels/scannable_core.h"
#include "digital_io/digital_io_kind.h"
#include "quendo/digital_io.h"

namespace quendo {

class PortCore {
 public:
  PortCore(VyxObject& self, ScannableCore& scannable, const DigitalIOKind& kind) noexcept
      : self_(self), scannable_(scannable), kind_(kind) {}
  PortCore(const PortCore&) = delete;
  PortCore& operator=(const PortCore&) = delete;

  // The steps of Init after the scannable base's: type, units, values, ID,
  // the conditions of the device family, then the kind's values.
  HRESULT Init() noexcept;

  LONG Number() const noexcept { return number_; }
  void SetNumber(LONG number) noexcept { number_ = number; }

  // ---- IPort ----
  HRESULT GetConfiguration(PortConfiguration* configuration) const noexcept;
  HRESULT PutConfiguration(PortConfiguration configuration) noexcept;
  HRESULT Read(LONG* value) noexcept;
  HRESULT Write(LONG value) noexcept;
  HRESULT GetReadValue(LONG* value) const noexcept;
  HRESULT GetWriteValue(LONG* value) const noexcept;
  HRESULT PutWriteValue(LONG value) noexcept;
  HRESULT Update() noexcept;
  HRESULT GetPortAddress(LONG* address) noexcept;

  // ---- _IIntPort ----
  HRESULT GetNeedSetConfiguration(VARIANT_BOOL* need) const noexcept;
  void SetNeedSetConfiguration(bool need) noexcept { needSet_ = need; }

  // ---- IPxm208Port: the jumper is stored as given and never sent ----
  void SetJumper(PortConfiguration configuration) noexcept { configuration_ = configuration; }

  // ---- for the device's engine ----
  LONG ScanFlags() const noexcept { return scanFlags_; }
  // The card's base channel plus the port's place in its bank of three.
  HRESULT FetchPortChannel(LONG* channel) noexcept;

  // The scannable element with ReadValue, WriteValue and PortConfiguration.
  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept;
  // The base's reading, then the three values stored as they stand.
  HRESULT ReadNode(IUnknown* node) noexcept;

 private:
  bool SixteenBit() const noexcept { return scanFlags_ == 1; }
  // E_NOINTERFACE for a P3 port of a device outside the /2000 series.
  HRESULT RefuseP3() noexcept;
  HRESULT RefuseOutOfRange(LONG value) noexcept;
  // Reads (write false) or writes the port through the library, after the
  // card's configuration write when the port is marked for it.
  HRESULT Access(bool write, LONG value) noexcept;
  // Access with the direction switched to `direction` for its duration.
  HRESULT AccessAs(PortConfiguration direction, bool write, LONG value) noexcept;

  VyxObject& self_;
  ScannableCore& scannable_;
  const DigitalIOKind& kind_;
  std::atomic<LONG> number_{0};
  std::atomic<LONG> portCode_{0};
  std::atomic<LONG> configuration_{pcInput};
  std::atomic<LONG> scanFlags_{0};
  std::atomic<LONG> writeValue_{0};
  std::atomic<LONG> readValue_{0};
  std::atomic<bool> needSet_{false};
};

}  // namespace quendo
