#include "kernel/object.h"

#include "object_manager.h"

using namespace kernel::detail;

struct OBJECT_TYPE {
  ObjectKind kind;
};

namespace {
constexpr OBJECT_TYPE kThreadType{ObjectKind::Thread};
constexpr OBJECT_TYPE kFileType{ObjectKind::File};
}  // namespace

const POBJECT_TYPE PsThreadType = &kThreadType;
const POBJECT_TYPE IoFileObjectType = &kFileType;

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK, POBJECT_TYPE type, KPROCESSOR_MODE,
                                   PVOID* object, PVOID) {
  if (!object) return STATUS_INVALID_PARAMETER;
  *object = nullptr;
  for (ObjectKind kind : {ObjectKind::Thread, ObjectKind::File, ObjectKind::RegistryKey}) {
    if (void* body = ReferenceHandle(handle, kind)) {
      if (type && type->kind != kind) {
        DereferenceObject(body);
        return STATUS_OBJECT_TYPE_MISMATCH;
      }
      *object = body;
      return STATUS_SUCCESS;
    }
  }
  return STATUS_INVALID_HANDLE;
}

void ObReferenceObject(PVOID object) {
  if (IsObject(object)) ReferenceObject(object);
}

void ObDereferenceObject(PVOID object) {
  if (IsObject(object)) DereferenceObject(object);
}

NTSTATUS ZwClose(HANDLE handle) { return CloseHandleEntry(handle, nullptr) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE; }
