#include "registry/store.h"

#include <algorithm>

#include "connection_pool.h"
#include "names.h"
#include "registry/value_types.h"
#include "transaction.h"

namespace registry {
namespace {

using detail::Connection;
using detail::Sql;
using detail::Stmt;
using detail::Tx;

// Rows 1 and 2 of the schema.
constexpr KeyId kLocalMachine = 1;
constexpr KeyId kCurrentUser = 2;
// The dynamic-data root (registry/dyn_data.h), reached only by its handle.
constexpr KeyId kDynData = 3;

bool KeyExists(Connection& c, KeyId key) {
  return Stmt(c, Sql::KeyExists).Bind(1, key).Step();
}

bool FindChild(Connection& c, KeyId parent, std::string_view name, KeyId* child) {
  Stmt stmt(c, Sql::FindChild);
  if (!stmt.Bind(1, parent).Bind(2, name).Step()) return false;
  *child = stmt.Int(0);
  return true;
}

// The answer when a lookup under a key found nothing: the key itself may be
// what is missing.
Status MissingUnder(Connection& c, KeyId key, Status whenKeyExists) {
  return KeyExists(c, key) ? whenKeyExists : Status::KeyDeleted;
}

DWORD ToDword(std::int64_t n) { return static_cast<DWORD>(std::clamp<std::int64_t>(n, 0, 0xFFFFFFFF)); }

}  // namespace

Store::Store(std::string path)
    : path_(std::move(path)), pool_(std::make_unique<detail::ConnectionPool>(path_)) {}

Store::~Store() = default;

KeyId Store::RootKey(Root root) {
  return root == Root::LocalMachine ? kLocalMachine : kCurrentUser;
}

bool Store::IsRoot(KeyId key) { return key == kLocalMachine || key == kCurrentUser || key == kDynData; }

Status Store::OpenKey(KeyId base, std::string_view path, KeyId* key) {
  std::vector<std::string_view> names;
  if (Status s = detail::SplitKeyPath(path, &names); s != Status::Ok) return s;
  // One read transaction for the whole walk: each stand-alone statement would
  // take and drop the file locks again.
  const Tx tx = names.size() > 1 ? Tx::Read : Tx::SingleRead;
  return detail::Run(*pool_, tx, [&](Connection& c) {
    KeyId id = base;
    for (std::string_view name : names) {
      if (!FindChild(c, id, name, &id)) return MissingUnder(c, base, Status::NotFound);
    }
    if (names.empty() && !KeyExists(c, base)) return Status::KeyDeleted;
    *key = id;
    return Status::Ok;
  });
}

Status Store::CreateKey(KeyId base, std::string_view path, KeyId* key, bool* created) {
  std::vector<std::string_view> names;
  if (Status s = detail::SplitKeyPath(path, &names); s != Status::Ok) return s;
  return detail::Run(*pool_, Tx::Write, [&](Connection& c) {
    if (!KeyExists(c, base)) return Status::KeyDeleted;
    KeyId id = base;
    bool made = false;
    for (std::string_view name : names) {
      if (!made && FindChild(c, id, name, &id)) continue;
      Stmt(c, Sql::InsertKey).Bind(1, id).Bind(2, name).Step();
      id = c.LastInsertId();
      made = true;
    }
    *key = id;
    *created = made;
    return Status::Ok;
  });
}

Status Store::DeleteKey(KeyId key) {
  if (IsRoot(key)) return Status::AccessDenied;
  return detail::Run(*pool_, Tx::Write, [&](Connection& c) {
    if (!KeyExists(c, key)) return Status::KeyDeleted;
    Stmt children(c, Sql::HasChildren);
    if (children.Bind(1, key).Step() && children.Int(0) != 0) return Status::HasSubKeys;
    Stmt(c, Sql::DeleteTreeValues).Bind(1, key).Step();
    Stmt(c, Sql::DeleteTreeKeys).Bind(1, key).Bind(2, KeyId{0}).Step();
    return Status::Ok;
  });
}

Status Store::DeleteTree(KeyId key, bool keepKey) {
  if (IsRoot(key) && !keepKey) return Status::AccessDenied;
  return detail::Run(*pool_, Tx::Write, [&](Connection& c) {
    if (!KeyExists(c, key)) return Status::KeyDeleted;
    Stmt(c, Sql::DeleteTreeValues).Bind(1, key).Step();
    Stmt(c, Sql::DeleteTreeKeys).Bind(1, key).Bind(2, keepKey ? key : KeyId{0}).Step();
    return Status::Ok;
  });
}

Status Store::SetValue(KeyId key, std::string_view name, DWORD type, std::span<const BYTE> data) {
  if (Status s = detail::CheckValueName(name); s != Status::Ok) return s;
  return detail::Run(*pool_, Tx::SingleWrite, [&](Connection& c) {
    Stmt(c, Sql::UpsertValue)
        .Bind(1, key)
        .Bind(2, name)
        .Bind(3, std::int64_t{type})
        .Bind(4, data)
        .Step();
    return c.Changes() > 0 ? Status::Ok : Status::KeyDeleted;
  });
}

Status Store::QueryValue(KeyId key, std::string_view name, ValueData* value) {
  if (Status s = detail::CheckValueName(name); s != Status::Ok) return s;
  return detail::Run(*pool_, Tx::SingleRead, [&](Connection& c) {
    Stmt stmt(c, Sql::GetValue);
    if (!stmt.Bind(1, key).Bind(2, name).Step()) return MissingUnder(c, key, Status::NotFound);
    value->type = static_cast<DWORD>(stmt.Int(0));
    value->data = stmt.Blob(1);
    return Status::Ok;
  });
}

Status Store::DeleteValue(KeyId key, std::string_view name) {
  if (Status s = detail::CheckValueName(name); s != Status::Ok) return s;
  return detail::Run(*pool_, Tx::SingleWrite, [&](Connection& c) {
    Stmt(c, Sql::DeleteValue).Bind(1, key).Bind(2, name).Step();
    return c.Changes() > 0 ? Status::Ok : MissingUnder(c, key, Status::NotFound);
  });
}

Status Store::EnumKey(KeyId key, DWORD index, std::string* name) {
  return detail::Run(*pool_, Tx::SingleRead, [&](Connection& c) {
    Stmt stmt(c, Sql::ChildAt);
    if (!stmt.Bind(1, key).Bind(2, std::int64_t{index}).Step()) {
      return MissingUnder(c, key, Status::NoMoreItems);
    }
    *name = stmt.Text(0);
    return Status::Ok;
  });
}

Status Store::EnumValue(KeyId key, DWORD index, std::string* name, ValueData* value) {
  return detail::Run(*pool_, Tx::SingleRead, [&](Connection& c) {
    Stmt stmt(c, Sql::ValueAt);
    if (!stmt.Bind(1, key).Bind(2, std::int64_t{index}).Step()) {
      return MissingUnder(c, key, Status::NoMoreItems);
    }
    *name = stmt.Text(0);
    value->type = static_cast<DWORD>(stmt.Int(1));
    value->data = stmt.Blob(2);
    return Status::Ok;
  });
}

Status Store::QueryInfo(KeyId key, KeyInfo* info) {
  return detail::Run(*pool_, Tx::Read, [&](Connection& c) {
    if (!KeyExists(c, key)) return Status::KeyDeleted;
    KeyInfo found;
    Stmt children(c, Sql::ChildCounts);
    if (children.Bind(1, key).Step()) {
      found.subKeys = ToDword(children.Int(0));
      found.maxSubKeyNameLength = ToDword(children.Int(1));
    }
    Stmt values(c, Sql::ValueSizes);
    values.Bind(1, key);
    while (values.Step()) {
      const DWORD type = static_cast<DWORD>(values.Int(1));
      const DWORD size = ToDword(values.Int(2));
      const bool endsWithNul = values.Int(3) != 0;
      ++found.values;
      found.maxValueNameLength = std::max(found.maxValueNameLength, ToDword(values.Int(0)));
      found.maxDataLength = std::max(found.maxDataLength, size);
      found.maxReadBackLength = std::max(
          found.maxReadBackLength, ToDword(std::int64_t(ReadBackSize(type, size, endsWithNul))));
    }
    *info = found;
    return Status::Ok;
  });
}

Status Store::Transact(const std::function<Status()>& body) {
  detail::HeldTransaction& held = detail::ThisThreadsTransaction();
  if (held.pool == pool_.get()) return body();
  const detail::HeldTransaction outer = held;
  Status answer = Status::Ok;
  const Status begun = detail::Run(*pool_, Tx::SingleWrite, [&](Connection& c) {
    // Taken here, so that a busy database is waited for (and tried again)
    // before body runs, never while it runs.
    c.Run(Sql::BeginImmediate);
    held = {pool_.get(), &c};
    try {
      answer = body();
    } catch (...) {
      answer = Status::CantWrite;
    }
    held = outer;
    // Body has run: whatever happens now is answered, never tried again (a
    // transaction left open is undone when the connection goes back).
    try {
      c.Run(answer == Status::Ok ? Sql::Commit : Sql::Rollback);
    } catch (const detail::Failure& failure) {
      if (answer == Status::Ok) answer = detail::StatusFromSqlite(failure.rc, true);
    }
    return Status::Ok;
  });
  return begun != Status::Ok ? begun : answer;
}

}  // namespace registry
