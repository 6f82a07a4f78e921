// A recording stand-in for the hardware API library: the devices it lists,
// what opening them answers, and every call the model makes. Installed in
// place of libvorq for the life of a FakeHardwareScope.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>


#include "devices/hardware_api.h"
#include "testing/wait_until.h"

namespace devices_test {

// A test's hook the code under test may reach on any of its threads (the
// caller's, the transfer thread, the release thread). It is set and cleared
// under its own lock and called outside it; Clear waits until no call is
// running, so a hook's captures outlive every call that uses them.
class Hook {
 public:
  void Set(std::function<void()> hook) {
    std::unique_lock guard(lock_);
    WaitIdle(guard);
    hook_ = std::move(hook);
  }
  void Clear() { Set(nullptr); }
  void operator()() {
    std::function<void()> hook;
    {
      const std::lock_guard guard(lock_);
      if (!hook_) return;
      hook = hook_;
      ++running_;
    }
    hook();
    const std::lock_guard guard(lock_);
    if (--running_ == 0) idle_.notify_all();
  }

 private:
  void WaitIdle(std::unique_lock<std::mutex>& guard) {
    if (!idle_.wait_for(guard, test_support::kWaitBound, [this] { return running_ == 0; })) {
      ADD_FAILURE() << "a hook call did not return";
    }
  }

  std::mutex lock_;
  std::condition_variable idle_;
  std::function<void()> hook_;
  int running_ = 0;
};

struct FakeDevice {
  std::string name;
  LONG code;                // the device-type code of its properties
  bool propertiesFail = false;
};

struct FakeHardware {
  std::vector<FakeDevice> devices;
  // What vyxGetDeviceCount reports; the list's own size when unset.
  std::optional<DWORD> reportedCount;
  // A device-list failure, and how many slots the list's reply needs.
  LONG listError = VYX_ERROR_NONE;
  bool countFails = false;
  LONG countFailure = VYX_ERROR_INTERNAL;  // what a failing count answers
  // Names that vyxOpen refuses, with the error vyxGetLastError then gives.
  std::vector<std::string> refused;
  LONG refusalError = VYX_ERROR_LOCKED;
  LONG fifoSize = 4096;
  std::vector<std::string> calls;  // "open Bench1", "close 7", ...
  LONG nextHandle = 7;
  LONG lastError = 0;
  LONG handlerError = VYX_ERROR_NONE;  // what switching the default error handler answers
  // What vyxGetInfo answers for (channel, info) besides the scan counter;
  // any other pair answers fifoSize.
  std::map<std::pair<LONG, LONG>, DWORD> infos;

  // ---- a run: the transfer thread reaches the fake from its own thread ----
  mutable std::recursive_mutex lock;
  LONG samplesPerScan = 0;        // from vyxSetScanList
  std::deque<SHORT> waiting;      // transferred samples not yet read
  bool running = false;           // armed and not yet at its end
  DWORD scanCounter = 0;          // what info 66 answers
  LONG statusError = 0;           // what the status and reads answer (5, 44)
  // A cycling buffer its reader fell behind: 44 while scans wait, as the
  // library answers until the next read.
  bool lapped = false;
  int statusReads = 0;            // vyxGetTransferStatus calls
  std::string failCall;           // the run call that answers failCallError
  LONG failCallError = 7;

  void Record(std::string call) {
    const std::lock_guard guard(lock);
    calls.push_back(std::move(call));
  }
  int Count(const std::string& call) const {
    const std::lock_guard guard(lock);
    int n = 0;
    for (const std::string& c : calls) n += c == call ? 1 : 0;
    return n;
  }
  // The index of the last recorded call equal to `call`, or -1.
  int FindLast(const std::string& call) const {
    const std::lock_guard guard(lock);
    for (std::size_t i = calls.size(); i-- > 0;) {
      if (calls[i] == call) return static_cast<int>(i);
    }
    return -1;
  }
  // Forgets the calls so far; a release still under way may record more.
  void ClearCalls() {
    const std::lock_guard guard(lock);
    calls.clear();
  }
  // The index of the first recorded call starting with `prefix`, or -1.
  int Find(const std::string& prefix) const {
    const std::lock_guard guard(lock);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  }
  // The hardware acquires `scans` scans whose column c holds levels[c].
  void Acquire(int scans, const std::vector<SHORT>& levels) {
    const std::lock_guard guard(lock);
    for (int k = 0; k < scans; ++k) {
      for (LONG c = 0; c < samplesPerScan; ++c) waiting.push_back(levels[static_cast<std::size_t>(c) % levels.size()]);
    }
    scanCounter += static_cast<DWORD>(scans);
  }
  void Finish() {
    const std::lock_guard guard(lock);
    running = false;
  }
  // Run once a disarm has ended the run, before the library call returns,
  // on whichever thread disarmed (the caller's, or the release thread's once
  // the run has ended): what a caller meets when the transfer thread is
  // quicker than its own return.
  Hook afterDisarm;
  // Run on the closing thread before a close is recorded: a unit whose
  // teardown takes its time.
  Hook onClose;
  // A unit one handle at a time: an open while another handle is open is
  // refused as locked.
  bool exclusive = false;
  std::vector<LONG> openHandles;
};

inline FakeHardware* fake = nullptr;

namespace calls {

inline LONG Open(const char* name) {
  fake->Record(std::string("open ") + name);
  for (const std::string& refused : fake->refused) {
    if (refused == name) {
      fake->lastError = fake->refusalError;
      return VYX_INVALID_HANDLE;
    }
  }
  for (const FakeDevice& device : fake->devices) {
    if (device.name != name) continue;
    const std::lock_guard guard(fake->lock);
    if (fake->exclusive && !fake->openHandles.empty()) {
      fake->lastError = VYX_ERROR_LOCKED;
      return VYX_INVALID_HANDLE;
    }
    fake->openHandles.push_back(fake->nextHandle);
    return fake->nextHandle++;
  }
  fake->lastError = VYX_ERROR_NO_SUCH_DEVICE;
  return VYX_INVALID_HANDLE;
}

inline LONG Close(LONG handle) {
  fake->onClose();
  const std::lock_guard guard(fake->lock);
  std::erase(fake->openHandles, handle);
  fake->Record("close " + std::to_string(handle));
  return VYX_ERROR_NONE;
}

inline LONG SetDefaultErrorHandler(VyxErrorHandler handler) {
  fake->Record(handler ? "handler" : "handler off");
  return fake->handlerError;
}

inline LONG GetLastError(LONG, LONG* number) {
  *number = fake->lastError;
  return VYX_ERROR_NONE;
}

inline LONG GetDeviceCount(DWORD* count) {
  fake->Record("count");
  if (fake->countFails) return fake->countFailure;
  *count = fake->reportedCount.value_or(static_cast<DWORD>(fake->devices.size()));
  return VYX_ERROR_NONE;
}

// As libvorq: too few slots answer VYX_ERROR_BAD_ARGUMENT with the slots needed.
inline LONG GetDeviceList(char* names, DWORD* count) {
  fake->Record("list " + std::to_string(*count));
  if (fake->listError != VYX_ERROR_NONE) return fake->listError;
  const DWORD needed = static_cast<DWORD>(fake->devices.size());
  if (*count < needed) {
    *count = needed;
    return VYX_ERROR_BAD_ARGUMENT;
  }
  std::memset(names, 0, static_cast<std::size_t>(*count) * VYX_NAME_BYTES);
  for (DWORD i = 0; i < needed; ++i) {
    std::strncpy(names + i * VYX_NAME_BYTES, fake->devices[i].name.c_str(), VYX_NAME_BYTES - 1);
  }
  *count = needed;
  return VYX_ERROR_NONE;
}

inline LONG GetDeviceProperties(const char* name, VyxDeviceProperties* properties) {
  for (const FakeDevice& device : fake->devices) {
    if (device.name == name) {
      if (device.propertiesFail) return VYX_ERROR_INTERNAL;
      *properties = VyxDeviceProperties{};
      properties->deviceType = device.code;
      return VYX_ERROR_NONE;
    }
  }
  return VYX_ERROR_NO_SUCH_DEVICE;
}

inline LONG GetInfo(LONG handle, LONG channel, LONG info, DWORD* value) {
  constexpr LONG kScanCounter = 66;
  if (info == kScanCounter) {
    const std::lock_guard guard(fake->lock);
    *value = fake->scanCounter;
    return VYX_ERROR_NONE;
  }
  fake->Record("info " + std::to_string(handle) + " " + std::to_string(channel) + " " +
                        std::to_string(info));
  const auto answer = fake->infos.find({channel, info});
  *value = answer != fake->infos.end() ? answer->second : static_cast<DWORD>(fake->fifoSize);
  return VYX_ERROR_NONE;
}

inline LONG Fails(const std::string& name) { return fake->failCall == name ? fake->failCallError : VYX_ERROR_NONE; }

inline LONG SetAcquisitionMode(LONG, LONG mode, DWORD pre, DWORD post) {
  fake->Record("mode " + std::to_string(mode) + " " + std::to_string(pre) + " " + std::to_string(post));
  return Fails("mode");
}
inline LONG SetClockSource(LONG, DWORD clock) {
  fake->Record("clock " + std::to_string(clock));
  return Fails("clock");
}
inline LONG SetScanList(LONG, const DWORD*, const DWORD*, const DWORD*, DWORD count) {
  fake->Record("scanlist " + std::to_string(count));
  const std::lock_guard guard(fake->lock);
  fake->samplesPerScan = static_cast<LONG>(count);
  return Fails("scanlist");
}
inline LONG SetTriggerEvent(LONG, LONG source, LONG, LONG, LONG, LONG, LONG, float, float, LONG which) {
  fake->Record(std::string(which ? "stop " : "start ") + std::to_string(source));
  return Fails(which ? "stop" : "start");
}
inline LONG SetMultiChannelTrigger(LONG, const LONG*, const LONG*, const LONG*, const LONG*, const float*,
                                   const float*, const LONG*, DWORD count, const LONG*) {
  fake->Record("multi-channel start " + std::to_string(count));
  return Fails("multi-channel start");
}
inline LONG SetRate(LONG, LONG kind, LONG phase, float value, float* actual) {
  fake->Record("rate " + std::to_string(kind) + " " + std::to_string(phase));
  *actual = value;
  return Fails("rate");
}
inline LONG SetTransferBuffer(LONG, void*, DWORD scans, DWORD mask) {
  fake->Record("buffer " + std::to_string(scans) + " " + std::to_string(mask));
  return Fails("buffer");
}
inline LONG SelectExpansionBank(LONG, LONG channel, LONG bank) {
  fake->Record("bank " + std::to_string(channel) + " " + std::to_string(bank));
  return Fails("bank");
}
// "option <channel> <target> <code> <value>"; failCall "option <code>" refuses that code.
inline LONG SetOption(LONG, LONG channel, LONG target, LONG option, float value) {
  std::ostringstream call;
  call << "option " << channel << ' ' << target << ' ' << option << ' ' << value;
  fake->Record(call.str());
  return Fails("option " + std::to_string(option));
}
// "writeio <ioType> <port> <channel> <expansionPort> <value>"
inline LONG WriteIO(LONG, LONG ioType, LONG port, LONG channel, LONG expansionPort, DWORD value) {
  fake->Record("writeio " + std::to_string(ioType) + " " + std::to_string(port) + " " + std::to_string(channel) +
               " " + std::to_string(expansionPort) + " " + std::to_string(value));
  return Fails("writeio");
}
inline LONG StartTransfer(LONG) {
  fake->Record("starttransfer");
  return Fails("starttransfer");
}
inline LONG StopTransfer(LONG handle) {
  fake->Record("stoptransfer " + std::to_string(handle));
  return VYX_ERROR_NONE;
}
inline LONG Arm(LONG) {
  fake->Record("arm");
  const std::lock_guard guard(fake->lock);
  const LONG e = Fails("arm");
  fake->running = e == VYX_ERROR_NONE;
  return e;
}
inline LONG Disarm(LONG handle) {
  fake->Record("disarm " + std::to_string(handle));
  fake->Finish();
  fake->afterDisarm();
  return VYX_ERROR_NONE;
}
inline LONG SoftwareTrigger(LONG) {
  fake->Record("trigger");
  return VYX_ERROR_NONE;
}
inline LONG GetTransferStatus(LONG, DWORD* bits, DWORD* scans) {
  const std::lock_guard guard(fake->lock);
  ++fake->statusReads;
  *bits = fake->running ? (VYX_STATUS_ACTIVE | VYX_STATUS_TRIGGERED | VYX_STATUS_TRANSFERRING) : 0;
  *scans = fake->samplesPerScan > 0 ? static_cast<DWORD>(fake->waiting.size() / fake->samplesPerScan) : 0;
  if (fake->lapped && !fake->waiting.empty()) return VYX_ERROR_TRANSFER_BUFFER_FULL;
  return fake->statusError;
}
inline LONG ReadBufferedData(LONG, SHORT* buffer, DWORD scans, LONG, DWORD* read) {
  const std::lock_guard guard(fake->lock);
  const bool lapped = fake->lapped && !fake->waiting.empty();
  const std::size_t samples = std::min<std::size_t>(fake->waiting.size(), std::size_t{scans} * fake->samplesPerScan);
  std::copy_n(fake->waiting.begin(), samples, buffer);
  fake->waiting.erase(fake->waiting.begin(), fake->waiting.begin() + static_cast<std::ptrdiff_t>(samples));
  *read = fake->samplesPerScan > 0 ? static_cast<DWORD>(samples / fake->samplesPerScan) : 0;
  return lapped ? VYX_ERROR_TRANSFER_BUFFER_FULL : fake->statusError;
}

}  // namespace calls

// The fake's table. The functions these tests never reach stay null, so a
// call the model should not make fails loudly instead of reaching libvorq.
inline quendo::HardwareApi FakeTable() {
  quendo::HardwareApi api{};
  api.vyxOpen = &calls::Open;
  api.vyxClose = &calls::Close;
  api.vyxSetDefaultErrorHandler = &calls::SetDefaultErrorHandler;
  api.vyxGetLastError = &calls::GetLastError;
  api.vyxGetDeviceList = &calls::GetDeviceList;
  api.vyxGetDeviceCount = &calls::GetDeviceCount;
  api.vyxGetDeviceProperties = &calls::GetDeviceProperties;
  api.vyxGetInfo = &calls::GetInfo;
  api.vyxSetAcquisitionMode = &calls::SetAcquisitionMode;
  api.vyxSetClockSource = &calls::SetClockSource;
  api.vyxSetScanList = &calls::SetScanList;
  api.vyxSetTriggerEvent = &calls::SetTriggerEvent;
  api.vyxSetMultiChannelTrigger = &calls::SetMultiChannelTrigger;
  api.vyxSetRate = &calls::SetRate;
  api.vyxSetTransferBuffer = &calls::SetTransferBuffer;
  api.vyxSelectExpansionBank = &calls::SelectExpansionBank;
  api.vyxSetOption = &calls::SetOption;
  api.vyxWriteIO = &calls::WriteIO;
  api.vyxStartTransfer = &calls::StartTransfer;
  api.vyxStopTransfer = &calls::StopTransfer;
  api.vyxArm = &calls::Arm;
  api.vyxDisarm = &calls::Disarm;
  api.vyxSoftwareTrigger = &calls::SoftwareTrigger;
  api.vyxGetTransferStatus = &calls::GetTransferStatus;
  api.vyxReadBufferedData = &calls::ReadBufferedData;
  // The library's conversions are pure arithmetic: the real ones serve.
  api.vyxConvertRtd = &::vyxConvertRtd;
  api.vyxConvertThermocouple = &::vyxConvertThermocouple;
  api.vyxCompensateZero = &::vyxCompensateZero;
  return api;
}

class FakeHardwareScope {
 public:
  explicit FakeHardwareScope(FakeHardware& hardware) : table_(FakeTable()) {
    fake = &hardware;
    quendo::UseHardwareApi(&table_);
  }
  ~FakeHardwareScope() {
    quendo::UseHardwareApi(nullptr);
    fake = nullptr;
  }
  FakeHardwareScope(const FakeHardwareScope&) = delete;
  FakeHardwareScope& operator=(const FakeHardwareScope&) = delete;

 private:
  quendo::HardwareApi table_;
};

}  // namespace devices_test
