// The system's texts for the codes this system meets, worded as the
// platform's error boxes show them.
#include <array>
#include <cstdio>
#include <string_view>

#include "com/hresult.h"

namespace com {
namespace {

struct MessageRow {
  HRESULT code;
  std::string_view text;
};

constexpr HRESULT Win32(DWORD error) { return HRESULT_FROM_WIN32(error); }

constexpr std::array kMessages{
    MessageRow{S_OK, "The operation completed successfully."},
    MessageRow{S_FALSE, "Incorrect function."},
    MessageRow{E_NOTIMPL, "Not implemented"},
    MessageRow{E_NOINTERFACE, "No such interface supported"},
    MessageRow{E_POINTER, "Invalid pointer"},
    MessageRow{E_ABORT, "Operation aborted"},
    MessageRow{E_FAIL, "Unspecified error"},
    MessageRow{E_UNEXPECTED, "Catastrophic failure"},
    MessageRow{E_ACCESSDENIED, "Access is denied."},
    MessageRow{E_HANDLE, "The handle is invalid."},
    MessageRow{E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    MessageRow{E_INVALIDARG, "The parameter is incorrect."},
    MessageRow{CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
    MessageRow{CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    MessageRow{REGDB_E_READREGDB, "Could not read key from registry"},
    MessageRow{REGDB_E_WRITEREGDB, "Could not write key to registry"},
    MessageRow{REGDB_E_CLASSNOTREG, "Class not registered"},
    // The system has no text of its own for these two connection codes.
    MessageRow{CONNECT_E_NOCONNECTION, "Connection does not exist"},
    MessageRow{CONNECT_E_CANNOTCONNECT, "Cannot connect to the object"},
    // SELFREG_E_CLASS and CONNECT_E_ADVISELIMIT share this value; the
    // system's text for it is the event-subscriber one.
    MessageRow{CONNECT_E_ADVISELIMIT, "An event was unable to invoke any of the subscribers"},
    MessageRow{CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    MessageRow{CO_E_CLASSSTRING, "Invalid class string"},
    MessageRow{CO_E_DLLNOTFOUND, "DLL for class not found"},
    MessageRow{CO_E_ERRORINDLL, "Error in the DLL"},
    MessageRow{RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set."},
    MessageRow{RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients."},
    MessageRow{RPC_E_WRONG_THREAD, "The application called an interface that was marshalled for a different thread."},
    MessageRow{RPC_E_TIMEOUT, "This operation returned because the timeout period expired."},
    MessageRow{DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
    MessageRow{DISP_E_MEMBERNOTFOUND, "Member not found."},
    MessageRow{DISP_E_PARAMNOTFOUND, "Parameter not found."},
    MessageRow{DISP_E_TYPEMISMATCH, "Type mismatch."},
    MessageRow{DISP_E_UNKNOWNNAME, "Unknown name."},
    MessageRow{DISP_E_NONAMEDARGS, "No named arguments."},
    MessageRow{DISP_E_BADVARTYPE, "Bad variable type."},
    MessageRow{DISP_E_EXCEPTION, "Exception occurred."},
    MessageRow{DISP_E_OVERFLOW, "Out of present range."},
    MessageRow{DISP_E_BADINDEX, "Invalid index."},
    MessageRow{DISP_E_UNKNOWNLCID, "Unknown language."},
    MessageRow{DISP_E_ARRAYISLOCKED, "Memory is locked."},
    MessageRow{DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    MessageRow{DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
    MessageRow{DISP_E_BADCALLEE, "Invalid callee."},
    MessageRow{DISP_E_NOTACOLLECTION, "Does not support a collection."},
    MessageRow{DISP_E_DIVBYZERO, "Division by zero."},
    // Win32 errors as HRESULTs (5, 6, 14 and 87 are the E_ codes above).
    MessageRow{Win32(1), "Incorrect function."},
    MessageRow{Win32(2), "The system cannot find the file specified."},
    MessageRow{Win32(3), "The system cannot find the path specified."},
    MessageRow{Win32(4), "The system cannot open the file."},
    MessageRow{Win32(8), "Not enough memory resources are available to process this command."},
    MessageRow{Win32(11), "An attempt was made to load a program with an incorrect format."},
    MessageRow{Win32(13), "The data is invalid."},
    MessageRow{Win32(15), "The system cannot find the drive specified."},
    MessageRow{Win32(19), "The media is write protected."},
    MessageRow{Win32(21), "The device is not ready."},
    MessageRow{Win32(31), "A device attached to the system is not functioning."},
    MessageRow{Win32(32), "The process cannot access the file because it is being used by another process."},
    MessageRow{Win32(38), "Reached the end of the file."},
    MessageRow{Win32(50), "The request is not supported."},
    MessageRow{Win32(55), "The specified network resource or device is no longer available."},
    MessageRow{Win32(80), "The file exists."},
    MessageRow{Win32(109), "The pipe has been ended."},
    MessageRow{Win32(110), "The system cannot open the device or file specified."},
    MessageRow{Win32(120), "This function is not supported on this system."},
    MessageRow{Win32(121), "The semaphore timeout period has expired."},
    MessageRow{Win32(122), "The data area passed to a system call is too small."},
    MessageRow{Win32(126), "The specified module could not be found."},
    MessageRow{Win32(127), "The specified procedure could not be found."},
    MessageRow{Win32(161), "The specified path is invalid."},
    MessageRow{Win32(170), "The requested resource is in use."},
    MessageRow{Win32(183), "Cannot create a file when that file already exists."},
    MessageRow{Win32(234), "More data is available."},
    MessageRow{Win32(258), "The wait operation timed out."},
    MessageRow{Win32(259), "No more data is available."},
    MessageRow{Win32(995), "The I/O operation has been aborted because of either a thread exit or an application request."},
    MessageRow{Win32(1117), "The request could not be performed because of an I/O device error."},
    MessageRow{Win32(1167), "The device is not connected."},
    MessageRow{Win32(1223), "The operation was canceled by the user."},
    MessageRow{Win32(1460), "This operation returned because the timeout period expired."},
};

const MessageRow* Find(HRESULT hr) {
  for (const MessageRow& row : kMessages) {
    if (row.code == hr) return &row;
  }
  return nullptr;
}

}  // namespace

std::string SystemMessage(HRESULT hr) {
  const MessageRow* row = Find(hr);
  // A bare Win32 error number reads as its HRESULT form, as the platform's
  // message lookup treats both alike.
  if (!row && hr > 0 && hr <= 0xFFFF) row = Find(HRESULT_FROM_WIN32(static_cast<DWORD>(hr)));
  if (row) return std::string(row->text);
  char text[32];
  std::snprintf(text, sizeof text, "Unknown error 0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace com
