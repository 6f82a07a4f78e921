// The data store in a saved acquisition: its name, buffer mode, three flags
// and the data file's name. The event block size, SendDataWithEvent and the
// orientation are not saved.
#include <sys/stat.h>

#include <array>
#include <string>

#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "data/data_store.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/errors.h"

namespace quendo {

namespace {

// A saved flag: its attribute, its getter and the setter that reads it back.
struct SavedFlag {
  UINT key;
  HRESULT (DataStore::*get)(VARIANT_BOOL*);
  HRESULT (DataStore::*put)(VARIANT_BOOL);
};

// The flags in the order they are written.
constexpr std::array<SavedFlag, 3> kSavedFlags{{
    {pkPeekNewest, &DataStore::get_PeekNewest, &DataStore::put_PeekNewest},
    {pkIgnoreBufferOverruns, &DataStore::get_IgnoreBufferOverruns, &DataStore::put_IgnoreBufferOverruns},
    {pkWriteDataToFile, &DataStore::get_WriteDataToFile, &DataStore::put_WriteDataToFile},
}};

// A data file name from a file is only a name until a run creates the file:
// refused when empty, when it holds a NUL, or when it already names something
// that is not a regular file (a symbolic link, a folder, a FIFO, a device).
bool UsableDataFileName(std::u16string_view name) {
  if (name.empty() || name.find(u'\0') != std::u16string_view::npos) return false;
  struct stat info {};
  if (::lstat(com::Utf16ToUtf8(name).c_str(), &info) != 0) return true;  // created by the run
  return S_ISREG(info.st_mode);
}

}  // namespace

HRESULT DataStore::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(CLSID_DataStore, IQvnPersist::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkDataStore, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(Name())));
    DataBufferMode mode = dbmDataStore;
    RETURN_IF_FAILED(get_BufferMode(&mode));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkBufferMode, CComVariant(static_cast<LONG>(mode))));
    for (const SavedFlag& flag : kSavedFlags) {
      VARIANT_BOOL value = VARIANT_FALSE;
      RETURN_IF_FAILED((this->*flag.get)(&value));
      RETURN_IF_FAILED(WriteKeyProperty(own, flag.key, CComVariant(static_cast<SHORT>(value ? -1 : 0))));
    }
    CComBSTR fileName;
    RETURN_IF_FAILED(get_DataFileName(&fileName));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkDataFileName, CComVariant(fileName)));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT DataStore::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(CLSID_DataStore, IQvnPersist::iid, [&]() -> HRESULT {
    const CComPtr<IQvnPersistNode> own = CComPtr<IUnknown>(node).As<IQvnPersistNode>();
    if (!own) return VYX_E_NULL_POINTER;
    const SavedElement saved(own, CLSID_DataStore, IQvnPersist::iid);
    CComBSTR name;
    RETURN_IF_FAILED(saved.ReadText(pkName, &name));
    RETURN_IF_FAILED(SetName(name.View()));
    RETURN_IF_FAILED(saved.Apply<LONG>(pkBufferMode, SavedDomain::Any(),
                                       [&](LONG mode) { return put_BufferMode(static_cast<DataBufferMode>(mode)); }));
    for (const SavedFlag& flag : kSavedFlags) {
      bool value = false;
      RETURN_IF_FAILED(saved.ReadFlag(flag.key, kSavedBool, &value));
      RETURN_IF_FAILED((this->*flag.put)(value ? VARIANT_TRUE : VARIANT_FALSE));
    }
    // Only the name is taken: the file is created when a run starts, and then
    // only as a regular file. No name (which the setter refuses) this system
    // never wrote; a name that leads elsewhere keeps the default.
    CComBSTR fileName;
    RETURN_IF_FAILED(saved.ReadText(pkDataFileName, &fileName));
    if (fileName.View().empty()) return saved.Refuse(pkDataFileName);
    if (UsableDataFileName(fileName.View())) {
      const std::lock_guard lock(ObjectLock());
      fileName_ = std::u16string(fileName.View());
    }
    SetErrorInfo(0, nullptr);
    return S_OK;
  });
}

}  // namespace quendo
