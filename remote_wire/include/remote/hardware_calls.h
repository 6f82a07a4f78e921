// The hardware-API calls a remote model makes on the server's computer, and
// how each argument crosses. A device of another computer stays a local
// model object; only its hardware-API calls and their data travel.
//
// A request carries the call's arguments in order: a number as it is, an
// output pointer as a presence flag (the server answers into a variable of
// its own), a name as a text, an array as a presence flag and the count's
// worth of items. The reply carries the call's result, then each present
// output in order.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "remote/frame.h"
#include "vorq/vorq.h"

namespace remote {

enum class Op : std::uint8_t {
  kOpen = 1,
  kClose,
  kGetLastError,
  kGetDeviceList,
  kGetDeviceCount,
  kGetDeviceProperties,
  kGetInfo,
  kReadIO,
  kWriteIO,
  kBuildPortConfig,
  kSetScanList,
  kSoftwareTrigger,
  kSetClockSource,
  kSetAcquisitionMode,
  kArm,
  kDisarm,
  kSetTransferBuffer,
  kStartTransfer,
  kStopTransfer,
  kGetTransferStatus,
  kReadBufferedData,
  kSetRate,
  kSetMultiChannelTrigger,
  kSetTriggerEvent,
  kSelectExpansionBank,
  kSetOption,
  kSetOutputMode,
  kWriteOutput,
  kGetLastErrorReason,
};

// What a call answers when the connection to the other computer failed or
// was lost.
inline constexpr LONG kConnectionLost = VYX_ERROR_CONNECTION_LOST;

// Limits the server holds a request to.
inline constexpr std::uint32_t kMaxNameBytes = 255;
inline constexpr std::uint32_t kMaxReasonBytes = 1023;
inline constexpr std::uint32_t kMaxScanEntries = 4096;
inline constexpr std::uint32_t kMaxListedDevices = 1024;
// The most samples one reply of read data carries.
inline constexpr std::uint32_t kMaxSamplesPerReply = (kMaxPayloadBytes - 64) / sizeof(SHORT);

// How one argument type crosses. Request/Reply run on the client; Held
// is the server's copy that the call receives.
template <class T>
struct ArgCodec;

template <class T>
  requires std::is_arithmetic_v<T>
struct ArgCodec<T> {
  static void Request(FrameWriter& w, T value) { Put(w, value); }
  static void Reply(FrameReader&, T) {}
  struct Held {
    T value;
    explicit Held(FrameReader& r) : value(Take<T>(r)) {}
    T Get() { return value; }
    void Answer(FrameWriter&) const {}
  };
  static void Put(FrameWriter& w, T value) {
    if constexpr (std::is_floating_point_v<T>) {
      w.F32(static_cast<float>(value));
    } else {
      w.U32(static_cast<std::uint32_t>(value));
    }
  }
  template <class U>
  static U Take(FrameReader& r) {
    if constexpr (std::is_floating_point_v<U>) {
      return r.F32();
    } else {
      return static_cast<U>(r.U32());
    }
  }
};

// An output number.
template <class T>
  requires std::is_arithmetic_v<T>
struct ArgCodec<T*> {
  static void Request(FrameWriter& w, T* out) { w.U32(out != nullptr); }
  static void Reply(FrameReader& r, T* out) {
    if (out) *out = ArgCodec<T>::template Take<T>(r);
  }
  struct Held {
    bool present;
    T value{};
    explicit Held(FrameReader& r) : present(r.U32() != 0) {}
    T* Get() { return present ? &value : nullptr; }
    void Answer(FrameWriter& w) const {
      if (present) ArgCodec<T>::Put(w, value);
    }
  };
};

// A device name.
template <>
struct ArgCodec<const char*> {
  static void Request(FrameWriter& w, const char* name) {
    w.U32(name != nullptr);
    if (name) w.Text(name);
  }
  static void Reply(FrameReader&, const char*) {}
  struct Held {
    std::optional<std::string> name;
    explicit Held(FrameReader& r) {
      if (r.U32() != 0) name = r.Text(kMaxNameBytes);
    }
    const char* Get() { return name ? name->c_str() : nullptr; }
    void Answer(FrameWriter&) const {}
  };
};

// A device's configuration, answered whole.
template <>
struct ArgCodec<VyxDeviceProperties*> {
  static void Request(FrameWriter& w, VyxDeviceProperties* out) { w.U32(out != nullptr); }
  static void Reply(FrameReader& r, VyxDeviceProperties* out) {
    if (out) std::memcpy(out, r.Bytes(sizeof *out).data(), sizeof *out);
  }
  struct Held {
    bool present;
    VyxDeviceProperties value{};
    explicit Held(FrameReader& r) : present(r.U32() != 0) {}
    VyxDeviceProperties* Get() { return present ? &value : nullptr; }
    void Answer(FrameWriter& w) const {
      if (present) w.Bytes({reinterpret_cast<const std::uint8_t*>(&value), sizeof value});
    }
  };
};

// The transfer buffer of vyxSetTransferBuffer, which must be null: only
// whether one was given crosses, and the library refuses any.
template <>
struct ArgCodec<void*> {
  static void Request(FrameWriter& w, void* buffer) { w.U32(buffer != nullptr); }
  static void Reply(FrameReader&, void*) {}
  struct Held {
    bool present;
    unsigned char stand_in = 0;
    explicit Held(FrameReader& r) : present(r.U32() != 0) {}
    void* Get() { return present ? &stand_in : nullptr; }
    void Answer(FrameWriter&) const {}
  };
};

// An input array of `count` items.
template <class T>
struct ArrayCodec {
  static void Request(FrameWriter& w, const T* items, std::uint32_t count) {
    w.U32(items != nullptr);
    if (items) {
      for (std::uint32_t i = 0; i < count; ++i) ArgCodec<T>::Put(w, items[i]);
    }
  }
  struct Held {
    std::optional<std::vector<T>> items;
    Held(FrameReader& r, std::uint32_t count) {
      if (r.U32() == 0) return;
      items.emplace(count);
      for (T& item : *items) item = ArgCodec<T>::template Take<T>(r);
    }
    const T* Get() const { return items ? items->data() : nullptr; }
  };
};

}  // namespace remote
