// The I/O manager's private parts: the host's side of devices, file objects
// and packets, shared by devices, requests, the client and the services.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/irp.h"

struct HostDevice {
  std::u16string name;    // as the driver gave it; empty when unnamed
  std::u16string folded;  // the key in the name table
  std::atomic<long> references{1};  // the device's existence + one per file object
  std::atomic<long> openFiles{0};
  std::atomic<bool> deleted{false};
  bool exclusive = false;
  PIO_DPC_ROUTINE dpcRoutine = nullptr;
  std::mutex queueLock;  // the start-I/O queue
  std::deque<IRP*> queue;
  bool busy = false;
};

enum class IrpOrigin { Client, DriverBuilt, Allocated };

struct IrpHost {
  IrpOrigin origin;
  std::atomic<int> owners{1};  // client packets: the issuer and the completion
  std::atomic<bool> completed{false};
  KEVENT done;  // client packets: set at completion
  // Driver-built packets complete into these.
  PVOID userOutput = nullptr;
  ULONG userOutputLength = 0;
  bool copyBack = false;
  KEVENT* userEvent = nullptr;
  IO_STATUS_BLOCK* userStatus = nullptr;
  MDL* hostMdl = nullptr;  // an MDL the host made for the packet
  KEVENT* cancelWait = nullptr;  // set when the packet is cancelled during IoWaitWithinRequest
};

// A file object with what the host keeps beside it; FILE_OBJECT first, so
// the object's address is the FILE_OBJECT's.
struct FileObjectBody {
  FILE_OBJECT file{};
  bool opened = false;  // the create request succeeded: a close is owed
  // The callers' packets of this file still being issued, for CancelIoEx.
  std::mutex runningLock;
  std::vector<IRP*> running;
  ~FileObjectBody();
};
// A FILE_OBJECT the host made is its body's first member: the one converts to the other.
static_assert(std::is_standard_layout_v<FileObjectBody>);

namespace kernel::detail {

// Packets: one block for the packet, its stack, the host's part and a system
// buffer of systemBufferBytes (nullptr SystemBuffer when 0).
IRP* AllocatePacket(CCHAR stackSize, std::size_t systemBufferBytes, IrpOrigin origin);
void FreePacket(IRP* irp);
// One owner of a client packet is done with it; the last frees it.
void ReleasePacketOwner(IRP* irp);

// Device references, for opens.
void ReferenceDevice(DEVICE_OBJECT* device);
void DereferenceDevice(DEVICE_OBJECT* device);
// The device a "\??\NAME" link or a device name leads to, referenced; nullptr
// when there is none.
DEVICE_OBJECT* ReferenceDeviceByLink(std::u16string_view linkName);
DEVICE_OBJECT* ReferenceDeviceByName(std::u16string_view deviceName);
// The folded key of a link name ("\DosDevices\X", "\??\X", "\GLOBAL??\X").
std::u16string LinkKey(std::u16string_view linkName);

// Opens the device: a file object with its create request answered.
NTSTATUS OpenDevice(DEVICE_OBJECT* device, ACCESS_MASK access, ULONG createOptions, FILE_OBJECT** file);

// A request from a caller, issued and waited for on the caller's thread. The
// buffers are the caller's; the host copies through its own.
struct CallerRequest {
  UCHAR majorFunction = 0;
  ULONG ioControlCode = 0;
  const void* input = nullptr;
  ULONG inputLength = 0;
  void* output = nullptr;
  ULONG outputLength = 0;
};
NTSTATUS SendCallerRequest(FILE_OBJECT* file, const CallerRequest& request, ULONG_PTR* information);

// How long a caller waits for a pending request before cancelling it.
std::chrono::milliseconds PendingRequestTimeout();

// IoCancelIrp for every packet of the file still being issued; false when
// there was none.
bool CancelRunningRequests(FILE_OBJECT* file);

// Devices of a driver still open; and deleting all that are left.
bool DriverHasOpenDevices(DRIVER_OBJECT* driver);
void DeleteRemainingDevices(DRIVER_OBJECT* driver);

// The dispatch entry of majors a driver leaves alone.
NTSTATUS InvalidDeviceRequest(DEVICE_OBJECT* device, IRP* irp);

}  // namespace kernel::detail
