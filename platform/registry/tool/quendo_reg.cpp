// quendo-reg: the registry editor on the command line, in the shape of the
// familiar reg tool. It reads, sets and deletes keys and values of the
// database VORQ_REGISTRY names (by default the user's), through the registry's
// Win32 front end. Every argument is checked before anything is written, so a
// refused command changes nothing; errors go to standard error with exit 1.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ownership/shown_value.h"
#include "registry/database.h"
#include "registry/reg_helpers.h"
#include "registry/win32_registry.h"

namespace {

constexpr char kUsage[] =
    "Usage:\n"
    "  quendo-reg query  KEY [/v NAME | /ve]\n"
    "  quendo-reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "  quendo-reg delete KEY [/v NAME | /ve] [/f]\n"
    "\n"
    "  KEY   ROOT\\SubKey, ROOT being HKLM (HKEY_LOCAL_MACHINE) or HKCU (HKEY_CURRENT_USER)\n"
    "  /v    the value NAME; /ve the key's default (unnamed) value; neither: the key itself\n"
    "  /t    REG_SZ (the default), REG_DWORD, REG_BINARY or REG_MULTI_SZ\n"
    "  /d    the data: text; a number (600 or 0x258); pairs of hex digits (0a1b);\n"
    "        strings separated by \\0 (first\\0second)\n"
    "  /f    replace or delete without asking\n"
    "\n"
    "The registry is the database file VORQ_REGISTRY names, by default\n"
    "$XDG_DATA_HOME/quendo/registry.db (~/.local/share/quendo/registry.db).\n";
constexpr char kNotFound[] = "The system was unable to find the specified registry key or value.";

// A refused command: its message, printed after "ERROR: ".
struct Refusal {
  std::string text;
};

// A value of the user's in a refusal: however long, it makes a short line.
std::string Shown(std::string_view value) { return ownership::ShownValue(value); }

struct Root {
  const char* shortName;
  const char* longName;
  HKEY key;
};
const Root kRoots[] = {{"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                       {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER}};

struct TypeName {
  const char* name;
  DWORD type;
};
// The types a value can be set to; query names the others too.
const TypeName kSettableTypes[] = {
    {"REG_SZ", REG_SZ}, {"REG_DWORD", REG_DWORD}, {"REG_BINARY", REG_BINARY}, {"REG_MULTI_SZ", REG_MULTI_SZ}};
const TypeName kOtherTypes[] = {{"REG_NONE", REG_NONE}, {"REG_EXPAND_SZ", REG_EXPAND_SZ}};

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string TypeText(DWORD type) {
  for (const auto& table : {std::span<const TypeName>(kSettableTypes), std::span<const TypeName>(kOtherTypes)}) {
    for (const TypeName& known : table) {
      if (known.type == type) return known.name;
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(type));
  return text;
}

struct Key {
  const Root* root = nullptr;
  std::string path;  // below the root; empty: the root itself

  std::string Text() const { return path.empty() ? root->longName : std::string(root->longName) + "\\" + path; }
};

Key ParseKey(std::string_view text) {
  const std::string_view rootName = text.substr(0, text.find('\\'));
  for (const Root& root : kRoots) {
    if (SameText(rootName, root.shortName) || SameText(rootName, root.longName)) {
      std::string path(text.substr(rootName.size()));
      if (!path.empty()) path.erase(0, 1);
      return {&root, path};
    }
  }
  throw Refusal{"Invalid key name '" + Shown(text) + "': its root must be HKLM or HKCU."};
}

using Data = std::variant<std::string, DWORD, std::vector<BYTE>, std::vector<std::string>>;

Data ParseDword(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  DWORD value = 0;
  const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
  if (text.empty() || error != std::errc() || end != last) {
    throw Refusal{"Invalid value for REG_DWORD: '" + Shown(text) +
                  "' (a number from 0 to 4294967295, in decimal or as 0x and hex digits)."};
  }
  return value;
}

Data ParseBinary(const std::string& text) {
  std::vector<BYTE> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    unsigned byte = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
    if (error != std::errc() || end != text.data() + i + 2) break;
    bytes.push_back(static_cast<BYTE>(byte));
  }
  if (bytes.size() * 2 != text.size()) {
    throw Refusal{"Invalid value for REG_BINARY: '" + Shown(text) + "' (pairs of hex digits, such as 0a1b)."};
  }
  return bytes;
}

Data ParseMultiSz(const std::string& text) {
  std::vector<std::string> strings;
  if (text.empty()) return strings;
  for (std::size_t start = 0;;) {
    const std::size_t separator = text.find("\\0", start);
    strings.push_back(text.substr(start, separator - start));
    if (strings.back().empty()) {
      throw Refusal{"Invalid value for REG_MULTI_SZ: '" + Shown(text) + "' (an empty string cannot be in the list)."};
    }
    if (separator == std::string::npos) return strings;
    start = separator + 2;
  }
}

Data ParseData(DWORD type, const std::optional<std::string>& text) {
  switch (type) {
    case REG_DWORD:
      if (!text) throw Refusal{"REG_DWORD needs its number: /d NUMBER."};
      return ParseDword(*text);
    case REG_BINARY:
      return ParseBinary(text.value_or(""));
    case REG_MULTI_SZ:
      return ParseMultiSz(text.value_or(""));
    default:
      return text.value_or("");
  }
}

struct Command {
  enum class Operation { Query, Add, Delete } operation = Operation::Query;
  Key key;
  std::optional<std::string> value;  // the value's name ("" for /ve); none: the key itself
  Data data;
  bool force = false;
};

// Options are written /x or -x, in any order and any letter case.
bool IsOption(std::string_view argument, std::string_view name) {
  return argument.size() == name.size() + 1 && (argument[0] == '/' || argument[0] == '-') &&
         SameText(argument.substr(1), name);
}

Command ParseCommand(int argc, char** argv) {
  if (argc < 3) throw Refusal{"Invalid syntax: an operation and a key are needed."};
  Command command;
  const std::string_view operation = argv[1];
  if (SameText(operation, "query")) {
    command.operation = Command::Operation::Query;
  } else if (SameText(operation, "add")) {
    command.operation = Command::Operation::Add;
  } else if (SameText(operation, "delete")) {
    command.operation = Command::Operation::Delete;
  } else {
    throw Refusal{"Invalid syntax: unknown operation '" + Shown(operation) + "' (query, add or delete)."};
  }
  command.key = ParseKey(argv[2]);
  std::optional<std::string> typeName, text;
  auto once = [](std::optional<std::string>& slot, std::string_view option, std::string value) {
    if (slot) throw Refusal{"Invalid syntax: " + std::string(option) + " is given twice."};
    slot = std::move(value);
  };
  const bool adding = command.operation == Command::Operation::Add;
  for (int i = 3; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (IsOption(argument, "ve")) {
      once(command.value, "/v or /ve", "");
    } else if (IsOption(argument, "f") && command.operation != Command::Operation::Query) {
      command.force = true;
    } else if (IsOption(argument, "v") || (adding && (IsOption(argument, "t") || IsOption(argument, "d")))) {
      if (i + 1 == argc) throw Refusal{"Invalid syntax: " + Shown(argument) + " needs a value."};
      const char option = static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1])));
      once(option == 'v' ? command.value : option == 't' ? typeName : text,
           option == 'v' ? std::string_view("/v or /ve") : argument, argv[++i]);
      if (option == 'v' && command.value->empty()) {
        throw Refusal{"Invalid syntax: /v needs a name (/ve is the default value)."};
      }
    } else {
      throw Refusal{"Invalid syntax: '" + Shown(argument) + "' is not an option of " + Shown(operation) + "."};
    }
  }
  if ((typeName || text) && !command.value) throw Refusal{"Invalid syntax: /t and /d need /v NAME or /ve."};
  DWORD type = REG_SZ;
  if (typeName) {
    const TypeName* known = nullptr;
    for (const TypeName& candidate : kSettableTypes) {
      if (SameText(*typeName, candidate.name)) known = &candidate;
    }
    if (!known) {
      throw Refusal{"Unsupported type '" + Shown(*typeName) + "' (REG_SZ, REG_DWORD, REG_BINARY or REG_MULTI_SZ)."};
    }
    type = known->type;
  }
  if (adding) command.data = ParseData(type, text);
  return command;
}

std::string ErrorText(LONG error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kNotFound;
    case ERROR_INVALID_PARAMETER:
      return "Invalid key or value name (an empty part of the path, or a name too long).";
    case ERROR_ACCESS_DENIED:
      return "Access is denied.";
    case ERROR_BADDB:
      return "The registry database is corrupt.";
    case ERROR_CANTOPEN:
    case ERROR_CANTREAD:
    case ERROR_CANTWRITE:
      return "The registry database '" + Shown(registry::DefaultDatabasePath()) +
             "' cannot be opened, read or written.";
    default:
      return "The registry answered error " + std::to_string(error) + ".";
  }
}

void Check(LONG error) {
  if (error != ERROR_SUCCESS) throw Refusal{ErrorText(error)};
}

// An open key, closed at the end of the scope.
class OpenKey {
 public:
  OpenKey(const Key& key, REGSAM access) {
    Check(RegOpenKeyExA(key.root->key, key.path.c_str(), 0, access, &handle_));
  }
  ~OpenKey() { RegCloseKey(handle_); }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

// Reading and deleting never make a database that is not there yet; one
// that cannot be used is refused with its reason, as a write is.
void RequireDatabase() {
  switch (registry::FindDatabase()) {
    case registry::Status::Ok:
      return;
    case registry::Status::NotFound:
      throw Refusal{kNotFound};
    case registry::Status::OutOfMemory:
      throw std::bad_alloc();
    default:
      Check(ERROR_CANTOPEN);
  }
}

std::string DataText(DWORD type, const std::vector<BYTE>& data) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (type == REG_SZ || type == REG_EXPAND_SZ) return std::string(bytes.substr(0, bytes.find('\0')));
  if (type == REG_MULTI_SZ) {
    std::string text;
    for (std::string_view rest = bytes; !rest.empty() && rest.front() != '\0';) {
      const std::string_view item = rest.substr(0, rest.find('\0'));
      text += (text.empty() ? "" : "\\0") + std::string(item);
      rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    }
    return text;
  }
  if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
    DWORD value = 0;
    std::memcpy(&value, data.data(), sizeof value);
    char text[32];
    std::snprintf(text, sizeof text, "0x%x (%u)", static_cast<unsigned>(value), static_cast<unsigned>(value));
    return text;
  }
  std::string text;
  for (const BYTE byte : data) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(byte));
    text += pair;
  }
  return text;
}

void PrintValue(const std::string& name, DWORD type, const std::vector<BYTE>& data) {
  std::cout << "    " << (name.empty() ? "(Default)" : name) << "    " << TypeText(type) << "    "
            << DataText(type, data) << "\n";
}

void Query(const Command& command) {
  RequireDatabase();
  const OpenKey key(command.key, KEY_READ);
  DWORD subKeys = 0, values = 0, longestSubKey = 0, longestName = 0, longestData = 0;
  Check(RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subKeys, &longestSubKey, nullptr, &values,
                         &longestName, &longestData, nullptr, nullptr));
  std::cout << command.key.Text() << "\n";
  if (command.value) {
    DWORD type = 0, size = 0;
    Check(RegQueryValueExA(key.get(), command.value->c_str(), nullptr, &type, nullptr, &size));
    std::vector<BYTE> data(size);
    Check(RegQueryValueExA(key.get(), command.value->c_str(), nullptr, &type, data.data(), &size));
    data.resize(size);
    PrintValue(*command.value, type, data);
    return;
  }
  std::vector<char> name(std::max(longestName, longestSubKey) + 1);
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size()), type = 0, size = longestData;
    std::vector<BYTE> data(longestData);
    Check(RegEnumValueA(key.get(), i, name.data(), &nameLength, nullptr, &type, data.data(), &size));
    data.resize(size);
    PrintValue(std::string(name.data(), nameLength), type, data);
  }
  if (subKeys > 0) std::cout << "\n";
  for (DWORD i = 0; i < subKeys; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    Check(RegEnumKeyExA(key.get(), i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr));
    std::cout << command.key.Text() << "\\" << std::string(name.data(), nameLength) << "\n";
  }
}

// Without /f, a question on standard input; anything but yes keeps it all.
void Confirm(const Command& command, const std::string& question) {
  if (command.force) return;
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) std::cout << "\n";  // nothing typed: end the question's line
  if (!SameText(answer, "y") && !SameText(answer, "yes")) throw Refusal{"The operation was cancelled."};
}

bool ValueExists(const Command& command) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(command.key.root->key, command.key.path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  const bool exists = RegQueryValueExA(key, command.value->c_str(), nullptr, nullptr, nullptr, nullptr) ==
                      ERROR_SUCCESS;
  RegCloseKey(key);
  return exists;
}

template <class... Ways>
struct Overloaded : Ways... {
  using Ways::operator()...;
};
// Clang 14 does not deduce an aggregate's template arguments by itself.
template <class... Ways>
Overloaded(Ways...) -> Overloaded<Ways...>;

void Add(const Command& command) {
  const Key& key = command.key;
  if (!command.value) {
    HKEY created = nullptr;
    Check(RegCreateKeyExA(key.root->key, key.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                          &created, nullptr));
    RegCloseKey(created);
    return;
  }
  const std::string& name = *command.value;
  if (ValueExists(command)) Confirm(command, "Value " + (name.empty() ? "(Default)" : name) + " exists, overwrite");
  HKEY root = key.root->key;
  Check(std::visit(Overloaded{
                       [&](const std::string& text) { return registry::WriteString(root, key.path, name, text); },
                       [&](DWORD number) { return registry::WriteDword(root, key.path, name, number); },
                       [&](const std::vector<BYTE>& bytes) { return registry::WriteBinary(root, key.path, name, bytes); },
                       [&](const std::vector<std::string>& strings) {
                         return registry::WriteMultiSz(root, key.path, name, strings);
                       }},
                   command.data));
}

void Delete(const Command& command) {
  const Key& key = command.key;
  RequireDatabase();
  if (!command.value) {
    if (key.path.empty()) throw Refusal{"A root key cannot be deleted."};
    { const OpenKey exists(key, KEY_READ); }
    Confirm(command, "Permanently delete the registry key " + key.Text());
    Check(RegDeleteTreeA(key.root->key, key.path.c_str()));
    return;
  }
  const OpenKey open(key, KEY_SET_VALUE | KEY_QUERY_VALUE);
  Check(RegQueryValueExA(open.get(), command.value->c_str(), nullptr, nullptr, nullptr, nullptr));
  Confirm(command, "Permanently delete the registry value " + (command.value->empty() ? "(Default)" : *command.value));
  Check(RegDeleteValueA(open.get(), command.value->c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (IsOption(argv[1], "?") || IsOption(argv[1], "h") || std::strcmp(argv[1], "--help") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  try {
    const Command command = ParseCommand(argc, argv);
    switch (command.operation) {
      case Command::Operation::Query:
        Query(command);
        return 0;
      case Command::Operation::Add:
        Add(command);
        break;
      case Command::Operation::Delete:
        Delete(command);
        break;
    }
    std::cout << "The operation completed successfully.\n";
    return 0;
  } catch (const Refusal& refusal) {
    std::cerr << "ERROR: " << refusal.text << "\n";
    if (refusal.text.starts_with("Invalid syntax")) std::cerr << "Type \"quendo-reg /?\" for usage.\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
}
