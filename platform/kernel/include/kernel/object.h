// Object references and handles as drivers use them: a thread handle from
// PsCreateSystemThread turned into a waitable pointer, file objects from
// IoGetDeviceObjectPointer released, handles closed.
#pragma once

#include "kernel/ntstatus.h"

struct OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  UNICODE_STRING* ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor;
  PVOID SecurityQualityOfService;
};
using POBJECT_ATTRIBUTES = OBJECT_ATTRIBUTES*;

inline constexpr ULONG OBJ_INHERIT = 0x00000002;
inline constexpr ULONG OBJ_CASE_INSENSITIVE = 0x00000040;
inline constexpr ULONG OBJ_OPENIF = 0x00000080;
inline constexpr ULONG OBJ_KERNEL_HANDLE = 0x00000200;

inline void InitializeObjectAttributes(OBJECT_ATTRIBUTES* attributes, UNICODE_STRING* name, ULONG flags,
                                       HANDLE root, PVOID security) {
  attributes->Length = sizeof(OBJECT_ATTRIBUTES);
  attributes->RootDirectory = root;
  attributes->ObjectName = name;
  attributes->Attributes = flags;
  attributes->SecurityDescriptor = security;
  attributes->SecurityQualityOfService = nullptr;
}

// Which kind of object a caller expects from a handle.
struct OBJECT_TYPE;
using POBJECT_TYPE = const OBJECT_TYPE*;
extern const POBJECT_TYPE PsThreadType;
extern const POBJECT_TYPE IoFileObjectType;

// The object behind the handle with a reference the caller releases with
// ObDereferenceObject. STATUS_INVALID_HANDLE for a handle not open,
// STATUS_OBJECT_TYPE_MISMATCH for one of another type (nullptr type: any).
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type,
                                   KPROCESSOR_MODE mode, PVOID* object, PVOID handleInformation);
void ObReferenceObject(PVOID object);
// The last reference frees the object (for a file object: after its close
// request has reached the driver).
void ObDereferenceObject(PVOID object);
#define ObfDereferenceObject ObDereferenceObject

// Closes a thread or registry-key handle.
NTSTATUS ZwClose(HANDLE handle);
